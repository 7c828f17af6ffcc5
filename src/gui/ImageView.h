#pragma once

#include <QImage>
#include <QWidget>

namespace sorvain {

// The chips' picture, painted at the top-left corner; empty until the first capture.
class ImageView : public QWidget {
    Q_OBJECT
  public:
    explicit ImageView(QWidget* parent);

    void SetImage(const QImage& image);
    const QImage& Image() const { return m_image; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage m_image;
};

}  // namespace sorvain
