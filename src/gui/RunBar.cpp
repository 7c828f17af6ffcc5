/*
 * Steps through the captures of an opened run and paints the chosen one as a greyscale picture.
 * The worker's snapshots bring the run, the flips and the contrast. The slider's value is the one
 * record of the capture shown, whether it is moved by hand, by the play timer or by ShowCapture,
 * and a change of it leads to Draw, which builds the picture from the run's frames and hands it to
 * the picture panel.
 */
#include "gui/RunBar.h"

#include <cstring>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "acquisition/ChipImage.h"
#include "gui/PicturePanel.h"
#include "gui/Prompts.h"
#include "gui/SessionWorker.h"

namespace sorvain {
namespace {

constexpr int kPlayStepMs = 250;
const QStringList kRunFilters = {"Runs (*.csv *.tif *.tiff)", "All files (*)"};

}  // namespace

RunBar::RunBar(SessionWorker& worker, Prompts& prompts, PicturePanel& picture, QWidget* parent)
    : QWidget(parent),
      m_worker(worker),
      m_prompts(prompts),
      m_picture(picture),
      m_name(new QLabel(this)),
      m_slider(new QSlider(Qt::Horizontal, this)),
      m_position(new QLabel(this)),
      m_play(new QPushButton("Play", this)) {
    setObjectName("runBar");
    m_name->setObjectName("runName");
    m_slider->setObjectName("runFrame");
    m_slider->setToolTip("The capture of the run the picture shows");
    m_position->setObjectName("runPosition");
    m_play->setObjectName("runPlay");
    m_play->setToolTip("Step through the run's captures");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_name);
    layout->addWidget(m_play);
    layout->addWidget(m_slider, 1);
    layout->addWidget(m_position);
    hide();

    m_timer.setInterval(kPlayStepMs);
    // The end is tested before stepping, so the last capture stays up a full interval before the
    // button returns to Play: with 3 captures, started at 1, the ticks show 2, show 3, then stop.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_slider->value() >= m_slider->maximum())
            SetPlaying(false);
        else
            m_slider->setValue(m_slider->value() + 1);
    });
    connect(m_play, &QPushButton::clicked, this, [this] {
        // Played from its end, a run starts over.
        if (!Playing() && m_slider->value() >= m_slider->maximum())
            m_slider->setValue(m_slider->minimum());
        SetPlaying(!Playing());
    });
    connect(m_slider, &QSlider::valueChanged, this, &RunBar::Draw);
    connect(&worker, &SessionWorker::snapshotPublished, this, &RunBar::OnSnapshot);
}

void RunBar::Open() {
    const QString path = m_prompts.OpenPath(this, "Open run", kRunFilters);
    if (path.isEmpty())
        return;
    m_worker.OpenRun(path.toStdString());
}

int RunBar::Capture() const {
    return m_slider->value();
}

// The slider clamps capture to its range and redraws through valueChanged; a value it already has
// emits nothing, so nothing is drawn again.
void RunBar::ShowCapture(int capture) {
    m_slider->setValue(capture);
}

void RunBar::SetPlaying(bool on) {
    if (on)
        m_timer.start();
    else
        m_timer.stop();
    m_play->setText(on ? "Pause" : "Play");
}

void RunBar::OnSnapshot(const SessionSnapshot& snapshot) {
    m_flips = snapshot.settings.m_options.m_bVFlip;
    m_contrast = snapshot.settings.m_nContrastPos;
    // The pointers are compared, so another run object counts as new even when its path is the
    // same.
    if (snapshot.openRun != m_run) {
        m_run = snapshot.openRun;
        SetPlaying(false);
        setVisible(m_run != nullptr);
        const QString file = m_run ? QString::fromStdString(m_run->path.string()) : QString();
        if (m_run) {
            m_name->setText(QString("Run %1 (%2, %3 captures)")
                                .arg(file, QString::fromStdString(m_run->kind))
                                .arg(m_run->captures));
            // Range and value could each set off Draw through valueChanged; with the signals
            // blocked, the new run is drawn once, by the call at the end.
            const QSignalBlocker quiet(m_slider);
            // A run without captures still gets a valid range, 1 to 1.
            m_slider->setRange(1, std::max(1, m_run->captures));
            m_slider->setValue(1);
        }
        emit runChanged(file);
    }
    // Whatever the session drew meanwhile, the picture shows the run's capture.
    Draw();
}

void RunBar::Draw() {
    if (!m_run)
        return;
    const int capture = m_slider->value();
    m_position->setText(QString("Frame %1 of %2").arg(capture).arg(m_run->captures));
    const int chips = m_run->settings.chipsInstalled;
    const CellSizes cells = CellSizesFor(chips, logicalDpiX());
    MemoryImage image = CreateMemoryImage(chips, cells);
    PictureContent shown{ChipGrid{cells, chips, m_flips}, {}};
    for (const RecordedFrame& f : m_run->frames) {
        if (f.capture != capture || f.value.chip < 1 || f.value.chip > 4)
            continue;
        // Chips count from 1, the arrays from 0. Should a capture hold two frames of one chip, the
        // later one stays in shown.
        shown.chips[static_cast<size_t>(f.value.chip - 1)] = ShownChip{f.value};
        // Starts zeroed, so entries past the frame's width stay 0.
        ChipFrame store{};
        for (int r = 0; r < f.value.width; ++r)
            store[r] = f.value.values[r];
        DrawChipImage(image, cells, f.value.chip - 1, store, f.value.width == 12 ? 0 : 1,
                      ContrastDivisor(m_contrast), m_flips[f.value.chip - 1]);
    }
    const ImageSize area = PaintArea(image, cells, chips);
    QImage picture(area.width, area.height, QImage::Format_Grayscale8);
    // Copied row by row because the strides differ: QImage pads its scan lines to 4 bytes, and the
    // source rows lie image.width apart while area.width bytes of each are wanted.
    for (int y = 0; y < area.height; ++y)
        std::memcpy(picture.scanLine(y), &image.pixels[static_cast<size_t>(y) * image.width],
                    static_cast<size_t>(area.width));
    m_picture.ShowPicture(picture, shown);
}

}  // namespace sorvain
