/*
 * Rebuilds the instrument menu each time it is about to open, from the list the worker already
 * holds, so opening it does not wait for a search. Choosing an instrument posts the choice to the
 * session. The simulation entries instead act directly on the transport's SimulationControls,
 * reading the current state when the menu fills or an entry is picked. They are added whether or
 * not an instrument was found.
 */
#include "gui/InstrumentMenu.h"

#include <optional>

#include <QActionGroup>
#include <QInputDialog>

#include "gui/SessionWorker.h"
#include "protocol/SimulationControls.h"

namespace sorvain {

namespace {

// A number for the simulated instrument, in a dialog wide enough for its whole title.
std::optional<int> AskNumber(QWidget* parent, const QString& label, int value, int min, int max) {
    // Blocks until the dialog closes. Cancelling gives an empty result, distinct from a 0 that was
    // entered.
    QInputDialog dialog(parent);
    dialog.setWindowTitle("Simulated instrument");
    dialog.setInputMode(QInputDialog::IntInput);
    dialog.setLabelText(label);
    // The range comes before the value: the dialog's number field starts with a narrower range of
    // its own and would clamp a value such as 5000.
    dialog.setIntRange(min, max);
    dialog.setIntValue(value);
    dialog.setMinimumWidth(dialog.fontMetrics().horizontalAdvance(dialog.windowTitle()) + 200);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.intValue();
}

}  // namespace
namespace {

// The path is always at the end, which tells apart two instruments of the same product. Product P
// with serial 12 at path x reads "P (12)  x"; with neither product nor serial it reads "x  x".
QString Label(const HidInterfaceInfo& info) {
    QString text = QString::fromStdString(info.product.empty() ? info.path : info.product);
    if (!info.serialNumber.empty())
        text += " (" + QString::fromStdString(info.serialNumber) + ")";
    return text + "  " + QString::fromStdString(info.path);
}

}  // namespace

InstrumentMenu::InstrumentMenu(SessionWorker& worker, QWidget* parent)
    : QMenu("&Instrument", parent), m_worker(worker), m_choices(new QActionGroup(this)) {
    setObjectName("instrumentMenu");
    connect(this, &QMenu::aboutToShow, this, &InstrumentMenu::Fill);
}

void InstrumentMenu::Fill() {
    // Deletes the last opening's actions, which also leave m_choices as they go; the group itself
    // stays for the next filling.
    clear();
    // An empty optional means no list is there yet; a list with nothing in it means the search
    // found no instrument.
    const std::optional<SessionWorker::InstrumentList> list = m_worker.Instruments();
    if (!list || list->found.empty()) {
        addAction(list ? "No instrument attached" : "Looking for instruments...")
            ->setEnabled(false);
        // Needed on this path too: with the simulated instrument unplugged, its plug entry must
        // still be reachable.
        AddSimulationEntries();
        return;
    }
    auto add = [&](const QString& label, const std::string& choice) {
        QAction* action = addAction(label);
        action->setCheckable(true);
        // If the chosen instrument is not among those found, no entry carries its mark.
        action->setChecked(choice == list->chosen);
        action->setActionGroup(m_choices);
        connect(action, &QAction::triggered, this, [this, choice] {
            m_worker.PostAndList([choice](Session& s) { s.ChooseInstrument(choice); });
        });
    };
    add("The first one found", "");
    addSeparator();
    // The serial number follows the instrument to another port; the path only without one.
    for (const HidInterfaceInfo& info : list->found)
        add(Label(info), info.serialNumber.empty() ? info.path : info.serialNumber);
    AddSimulationEntries();
}

// The actions keep the controls pointer, so the controls must outlive the entries made here.
void InstrumentMenu::AddSimulationEntries() {
    SimulationControls* controls = m_worker.Controls();
    if (!controls)
        return;
    addSeparator();
    QAction* plugged = addAction("&Plugged in");
    plugged->setObjectName("simPlugged");
    plugged->setCheckable(true);
    plugged->setChecked(controls->Plugged());
    // The transport reports the change to its device watch, as a real cable would.
    connect(plugged, &QAction::triggered, this, [controls](bool on) { controls->SetPlugged(on); });

    auto number = [this, controls](const char* text, const char* name, const QString& label,
                                   int min, int max, auto get, auto set) {
        QAction* action = addAction(text);
        action->setObjectName(name);
        // Copies the text, limits and both functions, because these parameters are gone when the
        // entry is picked.
        connect(action, &QAction::triggered, this, [=, this] {
            // Starts from all the current faults, changes one field and writes the whole set back,
            // so the other faults keep their values.
            SimFaults faults = controls->Faults();
            const auto value = AskNumber(parentWidget(), label, get(faults), min, max);
            if (!value)
                return;
            set(faults, *value);
            controls->SetFaults(faults);
        });
    };
    number(
        "&Drop replies...", "simDrop", "Drop every Nth reply (0: never):", 0, 1000,
        [](const SimFaults& f) { return f.dropEveryNthReply; },
        [](SimFaults& f, int v) { f.dropEveryNthReply = v; });
    // The field counts chips from 0 with -1 for none, the dialog from 1 with 0 for none: index 2
    // is shown as 3, and entering 0 stores -1.
    number(
        "Error 0x&F1 for a chip...", "simErrorF1",
        "Chip that answers with error 0xF1 (0: none):", 0, 4,
        [](const SimFaults& f) { return f.errorF1ChipIndex + 1; },
        [](SimFaults& f, int v) { f.errorF1ChipIndex = v - 1; });
    // Unlike the chip above, the block is asked for by its stored number, so there is no shift by
    // one.
    number(
        "Bad &EEPROM check byte...", "simBadEeprom",
        "EEPROM block with a wrong check byte (-1: none):", -1, 3,
        [](const SimFaults& f) { return f.badEepromCheckBlock; },
        [](SimFaults& f, int v) { f.badEepromCheckBlock = v; });
    number(
        "&Unplug after replies...", "simUnplugAfter",
        "Unplug after this many replies (0: never):", 0, 1000000,
        [](const SimFaults& f) { return f.unplugAfterReports; },
        [](SimFaults& f, int v) { f.unplugAfterReports = v; });

    QAction* chips = addAction("&Chips...");
    chips->setObjectName("simChips");
    connect(chips, &QAction::triggered, this, [this, controls] {
        // The condition tests whether a number was given, not its value; cancelling leaves the
        // chip count alone.
        if (const auto count = AskNumber(
                parentWidget(),
                "Chips in the instrument, from its next plug-in:", controls->Chips(), 1, 4))
            controls->SetChips(*count);
    });
}

}  // namespace sorvain
