#include "gui/InstrumentMenu.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QPointer>

#include "gui/SessionWorker.h"

namespace sorvain {
namespace {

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
    connect(this, &QMenu::aboutToShow, this, [this] {
        clear();
        addAction("Looking for instruments...")->setEnabled(false);
        QPointer<InstrumentMenu> menu(this);
        m_worker.Post([menu](Session& s) {
            auto found = s.AttachedInstruments();
            auto chosen = s.ChosenInstrument();
            QMetaObject::invokeMethod(
                qApp,
                [menu, found = std::move(found), chosen = std::move(chosen)] {
                    if (menu)
                        menu->Fill(found, chosen);
                },
                Qt::QueuedConnection);
        });
    });
}

void InstrumentMenu::Fill(const std::vector<HidInterfaceInfo>& found, const std::string& chosen) {
    clear();
    if (found.empty()) {
        addAction("No instrument attached")->setEnabled(false);
        return;
    }
    auto add = [&](const QString& label, const std::string& choice) {
        QAction* action = addAction(label);
        action->setCheckable(true);
        action->setChecked(choice == chosen);
        action->setActionGroup(m_choices);
        connect(action, &QAction::triggered, this, [this, choice] {
            m_worker.Post([choice](Session& s) { s.ChooseInstrument(choice); });
        });
    };
    add("The first one found", "");
    addSeparator();
    // The serial number follows the instrument to another port; the path only without one.
    for (const HidInterfaceInfo& info : found)
        add(Label(info), info.serialNumber.empty() ? info.path : info.serialNumber);
}

}  // namespace sorvain
