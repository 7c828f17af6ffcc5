#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "gui/DesktopPrompts.h"
#include "gui/MessageBoxes.h"

using namespace sorvain;

namespace {

std::vector<QMessageBox*> OpenBoxes() {
    std::vector<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            boxes.push_back(box);
    return boxes;
}

}  // namespace

class MessageBoxTest : public QObject {
    Q_OBJECT

  private slots:
    // Four boxes of one exchange would stack exactly on top of each other: one shows at a time,
    // the next when it is closed, each with its own text and button.
    void boxesOfOneWindowShowOneAfterTheOther() {
        QWidget window;
        window.show();
        DesktopPrompts prompts;
        const char* texts[] = {"Packet parity error!", "Packet parity error!", "Other", "Last"};
        for (const char* text : texts)
            prompts.Inform(&window, MessageBox::Plain(text));
        for (const char* text : texts) {
            QTRY_COMPARE(OpenBoxes().size(), size_t(1));
            QMessageBox* box = OpenBoxes().front();
            QCOMPARE(box->text(), QString(text));
            QCOMPARE(box->buttons().size(), 1);
            QCOMPARE(box->standardButton(box->buttons().front()), QMessageBox::Ok);
            box->buttons().front()->click();
            QTRY_VERIFY(!box->isVisible());
        }
        QTest::qWait(50);
        QVERIFY(OpenBoxes().empty());
        // Once all are closed, the next box shows at once.
        prompts.Inform(&window, MessageBox::Plain("Again"));
        QTRY_COMPARE(OpenBoxes().size(), size_t(1));
        OpenBoxes().front()->buttons().front()->click();
    }

    // A box of another window, such as a dialog's, does not wait behind the main window's.
    void aDialogsBoxDoesNotWaitBehindTheWindows() {
        QWidget window, dialog;
        window.show();
        dialog.show();
        DesktopPrompts prompts;
        prompts.Inform(&window, MessageBox::Plain("Packet parity error!"));
        prompts.Inform(&dialog, MessageBox::Plain("Enter an integer."));
        QTRY_COMPARE(OpenBoxes().size(), size_t(2));
        for (QMessageBox* box : OpenBoxes())
            box->buttons().front()->click();
    }

    // The title bar shows the whole title beside its buttons, however short the text.
    void aBoxIsWideEnoughForItsTitle_data() {
        QTest::addColumn<QString>("caption");
        QTest::newRow("default caption") << QString();
        QTest::newRow("long caption")
            << QString("Sorvain by Merovan Systems, simulated instrument");
    }
    void aBoxIsWideEnoughForItsTitle() {
        QFETCH(QString, caption);
        MessageBox message = MessageBox::Plain("Enter an integer.");
        message.caption = caption.toStdString();
        std::unique_ptr<QMessageBox> box(MakeMessageBox(nullptr, message));
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        QCOMPARE(box->text(), QString("Enter an integer."));
        const QString title = caption.isEmpty() ? QString("Sorvain") : caption;
        QCOMPARE(box->windowTitle(), title);
        QVERIFY2(box->width() >= box->fontMetrics().horizontalAdvance(title) + 150,
                 qPrintable(QString::number(box->width())));
    }
};

QTEST_MAIN(MessageBoxTest)
#include "MessageBoxTest.moc"
