#pragma once

#include <QColor>

namespace sorvain {

// The colour of the region at index in its set: its outline on the picture and its curve. Red
// is left out: the picture outlines saturated pixels in red.
inline QColor RegionColour(size_t index) {
    static const QColor colours[] = {
        QColor(31, 119, 180), QColor(255, 127, 14),  QColor(44, 160, 44),  QColor(148, 103, 189),
        QColor(23, 190, 207), QColor(227, 119, 194), QColor(188, 189, 34), QColor(140, 86, 75)};
    return colours[index % (sizeof colours / sizeof colours[0])];
}

}  // namespace sorvain
