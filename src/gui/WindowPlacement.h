#pragma once

#include <QRect>
#include <QSize>

class QMainWindow;
class QSettings;
class QTabWidget;

namespace sorvain {

// The window's size, position and last tab, kept in the user's own settings file (never in
// Config.json), and a window that always opens inside the screen's available area.
void RestorePlacement(QSettings& settings, QMainWindow& window, QTabWidget& tabs);
void SavePlacement(QSettings& settings, const QMainWindow& window, const QTabWidget& tabs);

// Where the window opens on a screen whose available area is available, from the geometry saved
// last and the available size (inside the frame) it was saved on; invalid ones are not known.
QRect PlaceWindow(const QRect& saved, const QSize& savedScreen, const QSize& preferred,
                  const QRect& available);

// wanted moved and shrunk until it lies within available.
QRect FitInto(const QRect& wanted, const QRect& available);

}  // namespace sorvain
