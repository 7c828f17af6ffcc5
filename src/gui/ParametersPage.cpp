/*
 * Shows the instrument's settings and turns clicks into tasks posted to the session worker.
 * Nothing here changes a setting directly: the session's answers come back through the sink's
 * signals, which fill the time and temperature fields and select the binning entries. The latest
 * published snapshot is kept as well, since the dialogs take their starting values from it. The
 * dialogs run first, and only their results travel into the posted task.
 */
#include "gui/ParametersPage.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "gui/ChannelSetupDialog.h"
#include "gui/IntTimeDialog.h"
#include "gui/KineticDialog.h"
#include "gui/Prompts.h"
#include "gui/ReadOnlyLook.h"
#include "gui/SessionWorker.h"
#include "sensor/HexToBytes.h"

namespace sorvain {
namespace {

// The parent owns the field, and the object name is how it can be found from outside the page.
QLineEdit* ReadOnlyEdit(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    MakeReadOnly(*edit);
    edit->setObjectName(name);
    edit->setMaximumWidth(120);
    return edit;
}

}  // namespace

ParametersPage::ParametersPage(SessionWorker& worker, Prompts& prompts, QWidget* parent)
    : QWidget(parent),
      m_worker(worker),
      m_prompts(prompts),
      m_temperature(ReadOnlyEdit("temperature", this)) {
    // Integration times: channels 1 and 2 on the first line, 3 and 4 on the second.
    auto* intGroup = new QGroupBox("Integration time", this);
    auto* intGrid = new QGridLayout(intGroup);
    intGrid->addWidget(new QLabel("(Ch1, Ch2, in ms)", intGroup), 0, 0, 1, 2);
    intGrid->addWidget(new QLabel("(Ch3, Ch4, in ms)", intGroup), 2, 0, 1, 2);
    for (int n = 1; n <= 4; ++n) {
        // The captions take rows 0 and 2, the fields rows 1 and 3, and each field has its button
        // in the next column. Channel 3 lands in row 3, column 0, and channel 4 in row 3, column
        // 2.
        const int row = n <= 2 ? 1 : 3;
        const int column = (n - 1) % 2 * 2;
        m_intTimes[n - 1] = ReadOnlyEdit("", intGroup);
        m_intTimes[n - 1]->setObjectName(QString("intTime%1").arg(n));
        auto* set = new QPushButton("Set", intGroup);
        set->setObjectName(QString("setIntTime%1").arg(n));
        connect(set, &QPushButton::clicked, this, [this, n] { OnSetIntTime(n); });
        intGrid->addWidget(m_intTimes[n - 1], row, column);
        intGrid->addWidget(set, row, column + 1);
    }

    auto* binGroup = new QGroupBox("Bining pattern", this);
    auto* binGrid = new QGridLayout(binGroup);
    for (int n = 1; n <= 4; ++n) {
        auto* list = new QComboBox(binGroup);
        list->setObjectName(QString("binning%1").arg(n));
        // Sixteen entries, 0x00 to 0x0f, in two hexadecimal digits; entry 10 reads 0x0a. The
        // position in the list equals the value, and the text is what gets parsed when an entry is
        // picked.
        for (int i = 0; i < 16; ++i)
            list->addItem(QString("0x%1").arg(i, 2, 16, QLatin1Char('0')));
        // A combo box selects its first entry when items are added. With -1 it stays blank until
        // the session names the real pattern, instead of claiming 0x00.
        list->setCurrentIndex(-1);
        // Only a person's choice sends; the session's own selections arrive blocked.
        connect(list, &QComboBox::activated, this, [this, n, list] {
            // The text is read before posting, so the task carries plain numbers and never touches
            // the widget.
            const int32_t value = BinningItemValue(list->currentText().toStdString());
            m_worker.Post([n, value](Session& s) { s.OnBinningSelected(n, value); });
        });
        binGrid->addWidget(new QLabel(QString("Pix Binning Ch%1").arg(n), binGroup), n - 1, 0);
        binGrid->addWidget(list, n - 1, 1);
        m_binning[n - 1] = list;
    }

    auto* kinetic = new QPushButton("Kinetic Capture Properties", this);
    kinetic->setObjectName("kineticProperties");
    connect(kinetic, &QPushButton::clicked, this, &ParametersPage::OnKineticProperties);
    auto* channelMap = new QPushButton("Channel map setup", this);
    channelMap->setObjectName("channelMap");
    connect(channelMap, &QPushButton::clicked, this, &ParametersPage::OnChannelMap);
    auto* saveConfig = new QPushButton("Save config", this);
    saveConfig->setObjectName("saveConfig");
    // The note with the path is sent only if SaveConfig returns true.
    connect(saveConfig, &QPushButton::clicked, this, [this] {
        m_worker.Post([worker = &m_worker](Session& s) {
            if (s.SaveConfig())
                emit worker->noted("Configuration saved: " +
                                   QString::fromStdString(s.ConfigPath().string()));
        });
    });
    auto* temp = new QPushButton("Sensor temp", this);
    temp->setObjectName("sensorTemp");
    connect(temp, &QPushButton::clicked, this,
            [this] { m_worker.Post([](Session& s) { s.OnSensorTemp(); }); });

    // Auto exposure of the ticked chips, to the target beside it.
    auto* autoExposure = new QPushButton("Auto exposure", this);
    autoExposure->setObjectName("autoExposure");
    auto* target = new QDoubleSpinBox(this);
    target->setObjectName("autoExposureTarget");
    // QDoubleSpinBox clamps to its range and rounds to its decimals, so both are set before the
    // default target is filled in.
    target->setRange(0.05, 0.99);
    target->setSingleStep(0.05);
    target->setDecimals(2);
    target->setValue(ExposureLimits{}.target);
    target->setToolTip("The peak to reach, as a fraction of full scale");
    // The target is read at the click, and the request's other fields keep their defaults. The
    // request is copied into the task, so turning the spin box afterwards does not alter one
    // already posted.
    connect(autoExposure, &QPushButton::clicked, this, [this, target] {
        AutoExposureRequest request;
        request.limits.target = target->value();
        m_worker.PostCapture([request](Session& s) { s.AutoExpose(request); });
    });
    auto* autoRow = new QHBoxLayout;
    autoRow->addWidget(autoExposure);
    autoRow->addWidget(new QLabel("target", this));
    autoRow->addWidget(target);
    autoRow->addStretch();

    auto* tempRow = new QHBoxLayout;
    tempRow->addWidget(temp);
    tempRow->addWidget(m_temperature);
    tempRow->addWidget(new QLabel("(degree C)", this));
    tempRow->addStretch();

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(kinetic);
    buttons->addWidget(channelMap);
    buttons->addWidget(saveConfig);
    buttons->addLayout(tempRow);
    buttons->addLayout(autoRow);
    buttons->addStretch();

    auto* left = new QVBoxLayout;
    left->addWidget(intGroup);
    left->addWidget(binGroup);
    left->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(buttons);
    layout->addStretch(1);

    QtUiSink& sink = worker.Sink();
    connect(&sink, &QtUiSink::intTimeTextChanged, this, [this](int channel, const QString& text) {
        // The channel comes from outside and is used as an array index, so numbers other than 1 to
        // 4 are ignored.
        if (channel >= 1 && channel <= 4)
            m_intTimes[channel - 1]->setText(text);
    });
    connect(&sink, &QtUiSink::binningItemSelected, this, [this](int channel, int index) {
        if (channel < 1 || channel > 4)
            return;
        // Blocks the list's signals until the handler returns, so showing the session's selection
        // cannot be taken for a new choice and sent back.
        const QSignalBlocker quiet(m_binning[channel - 1]);
        m_binning[channel - 1]->setCurrentIndex(index);
    });
    connect(&sink, &QtUiSink::temperatureTextChanged, m_temperature, &QLineEdit::setText);
    // A copy, replaced as a whole each time, so the fields a dialog reads on opening come from the
    // same snapshot.
    connect(&worker, &SessionWorker::snapshotPublished, this,
            [this](const SessionSnapshot& snapshot) { m_snapshot = snapshot; });
}

// Expects a channel from 1 to 4, as the Set buttons pass it; the settings array counts from 0.
void ParametersPage::OnSetIntTime(int channel) {
    IntTimeDialog dialog(m_prompts, m_snapshot.settings.g_fIntTime[channel - 1], this);
    // Cancel yields an empty optional, which is how the session tells it from an accepted time.
    const std::optional<float> accepted = m_prompts.Run(dialog) ? dialog.Value() : std::nullopt;
    // Cancel re-sends the unchanged time as well.
    m_worker.Post([channel, accepted](Session& s) { s.OnSetIntTime(channel, accepted); });
}

void ParametersPage::OnKineticProperties() {
    KineticDialog dialog(m_prompts, m_snapshot.settings.g_nKineticInterval,
                         m_snapshot.settings.g_nKineticMaxCount, this);
    // Unlike the other two dialogs here, cancelling this one posts nothing.
    if (!m_prompts.Run(dialog))
        return;
    m_worker.Post([interval = dialog.Interval(), count = dialog.MaxCount()](Session& s) {
        s.OnKineticPropertiesOk(interval, count);
    });
}

void ParametersPage::OnChannelMap() {
    // Checked on the last snapshot, so the user is told before filling in a map that could not be
    // used.
    if (!m_snapshot.deviceAttached) {
        m_prompts.Inform(this, MessageBox::Plain(kNotAttachedText));
        return;
    }
    // Only the times of channels 1 and 2 go along with the map.
    ChannelSetupDialog dialog(
        m_prompts, m_snapshot.map,
        {m_snapshot.settings.g_fIntTime[0], m_snapshot.settings.g_fIntTime[1]}, this);
    // The map is taken from the dialog only after OK; edits made before a Cancel are dropped, and
    // the empty optional stands for no change.
    const std::optional<ChannelMap> accepted =
        m_prompts.Run(dialog) ? std::optional(dialog.Map()) : std::nullopt;
    // Cancel sends the unchanged map as well; the session refuses if the instrument has left.
    m_worker.Post([accepted](Session& s) { s.OnChannelMapClosed(accepted); });
}

}  // namespace sorvain
