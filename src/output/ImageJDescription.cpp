#include "output/ImageJDescription.h"

#include <cstdio>

namespace sorvain {

std::string ImageJDescription(const StackShape& shape, double frameIntervalS) {
    std::string out = "ImageJ=1.11a\n";
    out += "images=" + std::to_string(shape.images) + "\n";
    if (shape.channels > 1)
        out += "channels=" + std::to_string(shape.channels) + "\n";
    if (shape.frames > 1)
        out += "frames=" + std::to_string(shape.frames) + "\n";
    if (shape.channels > 1 && shape.frames > 1)
        out += "hyperstack=true\n";
    out += "mode=grayscale\n";
    // The chips' pixel pitch is not known here: lengths stay in pixels. Values are the
    // corrected readings, as a straight-line calibration of slope 1 names them.
    out += "unit=pixel\n";
    out += "cf=0\nc0=0.0\nc1=1.0\nvunit=corrected value\n";
    if (frameIntervalS > 0) {
        char interval[48];
        std::snprintf(interval, sizeof interval, "finterval=%.6g\n", frameIntervalS);
        out += interval;
    }
    out += "tunit=sec\n";
    out += "loop=false\n";
    return out;
}

}  // namespace sorvain
