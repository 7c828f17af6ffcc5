/*
 * Builds the page that drives the session's captures and shows what comes of them. User actions
 * travel one way: a click is turned into a small action posted to the worker, which runs it with
 * the Session. Results travel back by signals of the worker, its sink and its progress object, and
 * the widgets take their state from those. Since the widgets are set by calls that do not fire the
 * signals wired to user input, showing a state never posts it again. Notes about logs, series and
 * data files come from comparing each snapshot with the one kept before it.
 */
#include "gui/ImageWindowPage.h"

#include <algorithm>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSlider>
#include <QVBoxLayout>

#include "gui/CaptureProgress.h"
#include "gui/DisplayPropertiesDialog.h"
#include "gui/ImageView.h"
#include "gui/OutputBox.h"
#include "gui/PicturePanel.h"
#include "gui/Prompts.h"
#include "gui/SessionWorker.h"

namespace sorvain {
namespace {

// The parent owns the button. The object name lets other code find it with findChild, so it is
// more than decoration.
QPushButton* Button(const char* text, const char* name, QWidget* parent, const char* tip) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    return button;
}

}  // namespace

// The widgets made in this list start as children of the page; adding them to a group box's layout
// later hands them to that box. m_startKinetic starts as null because the box it belongs to is
// made only in the body.
ImageWindowPage::ImageWindowPage(SessionWorker& worker, Prompts& prompts, QWidget* parent)
    : QWidget(parent),
      m_worker(worker),
      m_prompts(prompts),
      m_lowGain(new QRadioButton("Low gain", this)),
      m_highGain(new QRadioButton("High gain", this)),
      m_frame12(new QRadioButton("12x12 Frame", this)),
      m_frame24(new QRadioButton("24X24 Frame", this)),
      m_pipeline(new QCheckBox("Pipeline Mode", this)),
      m_contrast(new QSlider(Qt::Horizontal, this)),
      m_log(new QCheckBox("Log enable", this)),
      m_capture(
          Button("Capture", "capture", this, "Capture one frame of every selected chip (F5)")),
      m_startKinetic(nullptr),
      m_save(Button("Save Image", "saveImage", this,
                    "Save the picture as BMP, JPEG, GIF or PNG (Ctrl+S)")),
      m_dataFiles(new QCheckBox("Data files", this)),
      m_view(new PicturePanel(this)),
      m_output(new OutputBox(this)) {
    // Capture settings.
    connect(m_capture, &QPushButton::clicked, this,
            [this] { m_worker.PostCapture([](Session& s) { s.Capture(); }); });

    auto* channelGroup = new QGroupBox("Channels", this);
    auto* channelLayout = new QHBoxLayout(channelGroup);
    // The session counts chips from 1 and the array from 0: Ch1 is m_channels[0], Ch4 is
    // m_channels[3].
    for (int n = 1; n <= 4; ++n) {
        QCheckBox* box = new QCheckBox(QString("Ch%1").arg(n), channelGroup);
        box->setObjectName(QString("channel%1").arg(n));
        box->setToolTip(QString("Capture chip %1").arg(n));
        // clicked reports the user's click but not a setChecked call, so ShowControls can set the
        // box without the change going back to the session. The other check boxes rely on the
        // same.
        connect(box, &QCheckBox::clicked, this, [this, n](bool on) {
            m_worker.Post([n, on](Session& s) { s.SetChannel(n, on); });
        });
        channelLayout->addWidget(box);
        m_channels[n - 1] = box;
    }

    auto* gainGroup = new QGroupBox("Gain", this);
    auto* gainLayout = new QVBoxLayout(gainGroup);
    auto* gainButtons = new QButtonGroup(this);
    // These ids are what idClicked hands to SetGain: 0 for low, 1 for high. ShowControls reads
    // m_nGain by the same numbers, so the two must change together.
    gainButtons->addButton(m_lowGain, 0);
    gainButtons->addButton(m_highGain, 1);
    m_lowGain->setToolTip("Low sensor gain for bright samples");
    m_highGain->setToolTip("High sensor gain for dim samples");
    m_frame12->setToolTip("Binned frames of 12 x 12 pixels");
    m_frame24->setToolTip("Full frames of 24 x 24 pixels");
    m_pipeline->setToolTip("Start the instrument's pipeline before each capture");
    m_log->setToolTip("Write every frame to a new file in LogData");
    m_contrast->setToolTip("Contrast of the picture");
    m_output->setToolTip("Every row of every frame, as the program writes it");
    gainLayout->addWidget(m_lowGain);
    gainLayout->addWidget(m_highGain);
    connect(gainButtons, &QButtonGroup::idClicked, this,
            [this](int gain) { m_worker.Post([gain](Session& s) { s.SetGain(gain); }); });

    auto* sizeGroup = new QGroupBox("Frame size", this);
    auto* sizeLayout = new QVBoxLayout(sizeGroup);
    auto* sizeButtons = new QButtonGroup(this);
    // The id is an index, not a number of pixels: 0 for 12x12 and 1 for 24x24, as ShowControls
    // reads m_nFrameSize.
    sizeButtons->addButton(m_frame12, 0);
    sizeButtons->addButton(m_frame24, 1);
    sizeLayout->addWidget(m_frame12);
    sizeLayout->addWidget(m_frame24);
    connect(sizeButtons, &QButtonGroup::idClicked, this,
            [this](int size) { m_worker.Post([size](Session& s) { s.SetFrameSize(size); }); });

    m_pipeline->setObjectName("pipeline");
    connect(m_pipeline, &QCheckBox::clicked, this,
            [this](bool on) { m_worker.Post([on](Session& s) { s.SetPipelineMode(on); }); });

    // Kinetic series and files.
    auto* kineticGroup = new QGroupBox("Kinetic capture", this);
    auto* kineticLayout = new QVBoxLayout(kineticGroup);
    m_startKinetic = Button("Kinetic Capture", "startKinetic", kineticGroup,
                            "Start a series of captures into KineticData (Ctrl+K)");
    m_stopKinetic = Button("Stop Kinetic Capture", "stopKinetic", kineticGroup,
                           "End the series after the running chip (Ctrl+T)");
    kineticLayout->addWidget(m_startKinetic);
    kineticLayout->addWidget(m_stopKinetic);
    // Both ways to capture go through PostCapture instead of Post; EnableCaptureButtons then reads
    // the worker's count of pending captures to hold the two buttons back.
    connect(m_startKinetic, &QPushButton::clicked, this,
            [this] { m_worker.PostCapture([](Session& s) { s.StartKinetic(); }); });
    // Stopping is a direct call on the worker, not a posted session action.
    connect(m_stopKinetic, &QPushButton::clicked, this, [this] { m_worker.StopSeries(); });

    m_log->setObjectName("logEnable");
    connect(m_log, &QCheckBox::clicked, this,
            [this](bool on) { m_worker.Post([on](Session& s) { s.SetLogEnabled(on); }); });
    m_dataFiles->setObjectName("dataFiles");
    m_dataFiles->setToolTip("Also write CSV and TIFF data files of each capture and series");
    connect(m_dataFiles, &QCheckBox::clicked, this, [this](bool on) { m_worker.SetDataFiles(on); });
    auto* display = Button("Display Properties", "displayProperties", this,
                           "Output text columns and flipped chips");
    connect(display, &QPushButton::clicked, this, &ImageWindowPage::OnDisplayProperties);
    // Before a capture has begun there is no picture.
    m_save->setEnabled(false);
    connect(m_save, &QPushButton::clicked, this, &ImageWindowPage::OnSaveImage);

    auto* controls = new QVBoxLayout;
    controls->addWidget(m_capture);
    controls->addWidget(channelGroup);
    controls->addWidget(gainGroup);
    controls->addWidget(sizeGroup);
    controls->addWidget(m_pipeline);
    controls->addWidget(kineticGroup);
    auto* logRow = new QHBoxLayout;
    logRow->addWidget(m_log);
    logRow->addWidget(m_dataFiles);
    controls->addLayout(logRow);
    controls->addWidget(display);
    controls->addWidget(m_save);
    // The stretch takes up spare height, so the controls stay together at the top.
    controls->addStretch();

    // The picture and its contrast.
    auto* imageGroup = new QGroupBox("Image Display", this);
    auto* imageLayout = new QVBoxLayout(imageGroup);
    imageLayout->addWidget(m_view, 1);
    m_contrast->setObjectName("contrast");
    // The slider's value is handed to SetContrast as it stands, so this range is also the range of
    // positions the page can send.
    m_contrast->setRange(0, 100);
    m_contrast->setPageStep(10);
    auto* contrastRow = new QHBoxLayout;
    contrastRow->addWidget(new QLabel("Contrast", imageGroup));
    contrastRow->addWidget(m_contrast, 1);
    imageLayout->addLayout(contrastRow);
    m_view->WatchSlider(m_contrast);
    // Drawing follows a release or a step, not every position of a drag.
    connect(m_contrast, &QSlider::actionTriggered, this, &ImageWindowPage::OnContrastAction);
    // The position is read here and copied into the action, which therefore never touches the
    // slider when it runs.
    connect(m_contrast, &QSlider::sliderReleased, this, [this] {
        const int position = m_contrast->value();
        m_worker.Post([position](Session& s) { s.SetContrast(position); });
    });

    // The output text.
    auto* outputGroup = new QGroupBox("Pixel Output Data", this);
    auto* outputLayout = new QVBoxLayout(outputGroup);
    m_output->setObjectName("output");
    outputLayout->addWidget(m_output, 1);
    auto* copy = Button("Copy...", "copy", outputGroup, "Copy the whole output text");
    auto* clear = Button("Clear Buffer", "clearBuffer", outputGroup, "Empty the output text");
    auto* outputButtons = new QHBoxLayout;
    outputButtons->addWidget(copy);
    outputButtons->addWidget(clear);
    outputButtons->addStretch();
    outputLayout->addLayout(outputButtons);
    // The clipboard gets the box's whole Text(), not the visible selection; selectAll shows the
    // user what was copied. Latin-1 turns each byte into exactly one character, so no byte value
    // is refused or merged with its neighbour.
    connect(copy, &QPushButton::clicked, this, [this] {
        m_output->selectAll();
        QApplication::clipboard()->setText(QString::fromLatin1(m_output->Text()));
    });
    connect(clear, &QPushButton::clicked, this, &ImageWindowPage::OnClearBuffer);

    // Picture and output share extra width equally, while the column of controls between them has
    // no stretch of its own.
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(imageGroup, 1);
    layout->addLayout(controls);
    layout->addWidget(outputGroup, 1);

    // Each receiver is a QObject named in the connect call, so Qt's automatic connections deliver
    // a signal from another thread in the receiver's own thread, where widgets may be changed.
    QtUiSink& sink = worker.Sink();
    connect(&sink, &QtUiSink::outputAppended, m_output, &OutputBox::Append);
    connect(&sink, &QtUiSink::outputCleared, m_output, &OutputBox::Clear);
    connect(&sink, &QtUiSink::imageShown, m_view, &PicturePanel::ShowPicture);
    connect(&sink, &QtUiSink::imageControlsChanged, this, &ImageWindowPage::ShowControls);
    connect(&worker, &SessionWorker::snapshotPublished, this, &ImageWindowPage::OnSnapshot);
    connect(&worker, &SessionWorker::capturesPendingChanged, this,
            &ImageWindowPage::EnableCaptureButtons);
    CaptureProgress& progress = worker.Progress();
    // The first chip request marks a capture as running and captureFinished ends it; requests in
    // between set the same flag again, which changes nothing.
    connect(&progress, &CaptureProgress::chipRequested, this, [this] {
        m_capturing = true;
        EnableCaptureButtons();
    });
    connect(&progress, &CaptureProgress::captureFinished, this, [this] {
        m_capturing = false;
        EnableCaptureButtons();
    });
    // A series can begin and end within one action, between two snapshots.
    connect(&progress, &CaptureProgress::seriesFinished, this, [this](int, bool averaged) {
        m_seriesEnded = true;
        m_seriesAveraged = averaged;
    });
}

// Call this once per window, after construction. A second shortcut on the same keys would make
// them ambiguous, and Qt then emits activatedAmbiguously in place of activated.
void ImageWindowPage::AddWindowShortcuts(QWidget* window) {
    // Held by the window, not the buttons, so they act whichever tab is in front; a disabled
    // button ignores the click.
    const auto bind = [window](const QKeySequence& keys, QPushButton* button) {
        auto* shortcut = new QShortcut(keys, window);
        connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
    };
    bind(QKeySequence(Qt::Key_F5), m_capture);
    bind(QKeySequence(Qt::CTRL | Qt::Key_K), m_startKinetic);
    bind(QKeySequence(Qt::CTRL | Qt::Key_T), m_stopKinetic);
    bind(QKeySequence::Save, m_save);
}

// Runs on each change of either condition and works out the state afresh, so the order in which
// the signals arrive does not matter. The stop button is left out on purpose of the rule: it has
// to stay usable while a series runs.
void ImageWindowPage::EnableCaptureButtons() {
    // Both conditions are needed: with no capture pending but a chip exchange still running, the
    // buttons stay disabled.
    const bool idle = m_worker.CapturesPending() == 0 && !m_capturing;
    m_capture->setEnabled(idle);
    m_startKinetic->setEnabled(idle);
}

// Reports what changed between two snapshots, so it must run before the kept one is replaced. The
// log note goes out by itself; series and data file notes are joined into a single message.
void ImageWindowPage::NoteFiles(const SessionSnapshot& before, const SessionSnapshot& now) {
    // Speaks up when logging starts or moves to another file. A later snapshot with the same
    // active log file says nothing.
    if (now.logActive && (!before.logActive || before.logFile != now.logFile))
        emit m_worker.noted("Logging to " + QString::fromStdString(now.logFile));
    QStringList notes;
    const QString seriesFile = QString::fromStdString(now.seriesFile);
    // A series cut short before its first complete frame has no averages to look for.
    if (m_seriesEnded && !m_seriesAveraged)
        notes << "Series finished: no complete frame was taken" +
                     (seriesFile.isEmpty() ? QString() : ", no averages in " + seriesFile);
    else if (m_seriesEnded && !seriesFile.isEmpty())
        notes << "Series finished: " + seriesFile;
    // Compares the whole list of names: going from none to a.csv and a.tif is announced once, and
    // the next snapshot with the same two is silent.
    if (!now.dataFilesWritten.empty() && now.dataFilesWritten != before.dataFilesWritten) {
        QStringList files;
        QByteArray lines;
        for (const std::string& file : now.dataFilesWritten) {
            files << QString::fromStdString(file);
            lines += "Data file written: " + QByteArray::fromStdString(file) + "\r\n";
        }
        notes << "Data files: " + files.join(", ");
        // After the run's own text, on lines of their own that no row or average starts with.
        m_output->Append("\r\n" + lines);
    }
    if (!notes.isEmpty())
        emit m_worker.noted(notes.join("; "));
    // Uses up the end of the series, so the next snapshot does not announce it again.
    // m_seriesAveraged can keep its old value, as it is read only while this flag is set and is
    // written together with it.
    m_seriesEnded = false;
}

// Defined here because the header only forward-declares PicturePanel, and the call needs the full
// type.
ImageView& ImageWindowPage::Picture() const {
    return m_view->View();
}

// Makes the widgets match the session's state. For gain and frame size, checking one button is
// enough, since its exclusive group unchecks the other.
void ImageWindowPage::ShowControls(const ImageControls& controls) {
    for (int n = 0; n < 4; ++n) {
        // Checked and enabled are separate: a channel can show as selected while it cannot be
        // clicked.
        m_channels[n]->setChecked(controls.chanSelected[n]);
        m_channels[n]->setEnabled(controls.chanEnabled[n]);
    }
    (controls.m_nGain == 0 ? m_lowGain : m_highGain)->setChecked(true);
    (controls.m_nFrameSize == 0 ? m_frame12 : m_frame24)->setChecked(true);
    m_pipeline->setChecked(controls.m_bPipeMode);
    m_contrast->setValue(controls.m_nContrastPos);
}

void ImageWindowPage::OnSnapshot(const SessionSnapshot& snapshot) {
    // Has to come before the assignment below; afterwards both arguments would be the same
    // snapshot and no change would be found.
    NoteFiles(m_snapshot, snapshot);
    m_snapshot = snapshot;
    m_save->setEnabled(snapshot.pictureExists);
    // A log that could not be opened, or failed, shows as off.
    m_log->setChecked(snapshot.logActive);
    m_dataFiles->setChecked(snapshot.dataFiles);
    // Where the files go shows on hover, not as a message for every capture.
    const QString where = "CSV and TIFF files of every capture and series go to " +
                          QString::fromStdString(snapshot.dataFilesFolder.string());
    // Replaces the tooltip set in the constructor, which stands only until the first snapshot.
    m_dataFiles->setToolTip(where);
    m_dataFiles->setStatusTip(where);
}

void ImageWindowPage::OnContrastAction(int action) {
    switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
        case QAbstractSlider::SliderSingleStepSub:
        case QAbstractSlider::SliderPageStepAdd:
        case QAbstractSlider::SliderPageStepSub: {
            // The new position is set, its value not yet.
            const int position = m_contrast->sliderPosition();
            m_worker.Post([position](Session& s) { s.SetContrast(position); });
            break;
        }
        // A drag arrives as SliderMove and is passed over here; its final position is posted by
        // the sliderReleased handler.
        default:
            break;
    }
}

// Only posts the request. The box itself is emptied when the sink's outputCleared signal arrives.
void ImageWindowPage::OnClearBuffer() {
    const MessageBox question{"Clear data buffer?", "Sorvain", MessageIcon::Question,
                              MessageButtons::OkCancel};
    if (m_prompts.Ask(this, question))
        m_worker.Post([](Session& s) { s.ClearBuffer(); });
}

void ImageWindowPage::OnSaveImage() {
    const SaveRequest request{
        "Save Image",
        {"Bmp (*.bmp)", "Jpeg (*.jpeg)", "Gif (*.gif)", "Png (*.png)", "16-bit TIFF (*.tif)"},
        "bmp"};
    const QString path = m_prompts.SavePath(this, request);
    if (path.isEmpty())
        return;
    // Captures the worker and a copy of the path but not the page, since the action runs after
    // this method has returned. The note is sent only when SaveImage reports success.
    m_worker.Post([worker = &m_worker, path](Session& s) {
        if (s.SaveImage(path.toStdString()))
            emit worker->noted("Image saved: " + path);
    });
}

void ImageWindowPage::OnDisplayProperties() {
    // Starts from the options in the last snapshot, so a change that is posted but not yet
    // published does not show in the dialog.
    DisplayPropertiesDialog dialog(m_snapshot.settings.m_options, this);
    if (!m_prompts.Run(dialog))
        return;
    // The options are copied into the action because the dialog is gone by the time it runs.
    m_worker.Post([options = dialog.Options()](Session& s) { s.SetDisplayOptions(options); });
}

}  // namespace sorvain
