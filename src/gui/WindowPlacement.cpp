#include "gui/WindowPlacement.h"

#include <algorithm>

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>

namespace sorvain {
namespace {

// How near the window may come to the screen's size and still count as squeezed by it.
constexpr int kSqueezeSlack = 48;

// The frame adds a title bar and borders beyond the geometry.
QRect Inside(const QRect& available) {
    const QRect inside = available.adjusted(0, 0, 0, -32);
    return inside.isValid() ? inside : available;
}

}  // namespace

QRect FitInto(const QRect& wanted, const QRect& available) {
    QRect r = wanted;
    r.setWidth(std::min(r.width(), available.width()));
    r.setHeight(std::min(r.height(), available.height()));
    r.moveLeft(std::clamp(r.left(), available.left(), available.right() - r.width() + 1));
    r.moveTop(std::clamp(r.top(), available.top(), available.bottom() - r.height() + 1));
    return r;
}

QRect PlaceWindow(const QRect& saved, const QSize& savedScreen, const QSize& preferred,
                  const QRect& available) {
    QRect wanted = saved;
    if (!wanted.isValid()) {
        wanted = QRect(QPoint(), preferred);
        wanted.moveCenter(available.center());
    } else if (savedScreen.isValid()) {
        // A size the last screen squeezed was not the user's choice: a larger screen, or the
        // same one at a smaller scale factor, gets the window's own size back.
        if (saved.width() >= savedScreen.width() - kSqueezeSlack)
            wanted.setWidth(std::max(saved.width(), preferred.width()));
        if (saved.height() >= savedScreen.height() - kSqueezeSlack)
            wanted.setHeight(std::max(saved.height(), preferred.height()));
        if (wanted.size() != saved.size())
            wanted.moveCenter(available.center());
    }
    return FitInto(wanted, Inside(available));
}

void RestorePlacement(QSettings& settings, QMainWindow& window, QTabWidget& tabs) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1240, 720);
    const QRect fitted = PlaceWindow(settings.value("window/geometry").toRect(),
                                     settings.value("window/screen").toSize(),
                                     window.sizeHint().expandedTo(QSize(1240, 720)), available);
    window.resize(fitted.size());
    window.move(fitted.topLeft());
    tabs.setCurrentIndex(std::clamp(settings.value("window/tab", 0).toInt(), 0, tabs.count() - 1));
}

void SavePlacement(QSettings& settings, const QMainWindow& window, const QTabWidget& tabs) {
    settings.setValue("window/geometry", QRect(window.pos(), window.size()));
    const QScreen* screen = window.screen();
    if (screen)
        settings.setValue("window/screen", Inside(screen->availableGeometry()).size());
    settings.setValue("window/tab", tabs.currentIndex());
}

}  // namespace sorvain
