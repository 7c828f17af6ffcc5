#include "gui/WindowPlacement.h"

#include <algorithm>

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>

namespace sorvain {

QRect FitInto(const QRect& wanted, const QRect& available) {
    QRect r = wanted;
    r.setWidth(std::min(r.width(), available.width()));
    r.setHeight(std::min(r.height(), available.height()));
    r.moveLeft(std::clamp(r.left(), available.left(), available.right() - r.width() + 1));
    r.moveTop(std::clamp(r.top(), available.top(), available.bottom() - r.height() + 1));
    return r;
}

void RestorePlacement(QSettings& settings, QMainWindow& window, QTabWidget& tabs) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1240, 720);
    QRect wanted = settings.value("window/geometry").toRect();
    if (!wanted.isValid()) {
        wanted = QRect(QPoint(), window.sizeHint().expandedTo(QSize(1240, 720)));
        wanted.moveCenter(available.center());
    }
    // The frame adds a title bar and borders beyond the geometry.
    const QRect inside = available.adjusted(0, 0, 0, -32);
    const QRect fitted = FitInto(wanted, inside.isValid() ? inside : available);
    window.resize(fitted.size());
    window.move(fitted.topLeft());
    tabs.setCurrentIndex(std::clamp(settings.value("window/tab", 0).toInt(), 0, tabs.count() - 1));
}

void SavePlacement(QSettings& settings, const QMainWindow& window, const QTabWidget& tabs) {
    settings.setValue("window/geometry", QRect(window.pos(), window.size()));
    settings.setValue("window/tab", tabs.currentIndex());
}

}  // namespace sorvain
