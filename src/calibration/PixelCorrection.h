#pragma once

#include <cstdint>
#include <span>

#include "calibration/TrimStore.h"

namespace sorvain {

// Corrects one raw pixel (hb, lb) of column col in a frame of the given width (12 or 24) with
// the trim of chip 1..4 and writes the consistency code 0..8. Version-2 chips use the six
// coefficient correction, in its integer form when the trim came from EEPROM; other chips the
// classic one. A chip outside 1..4, or a column outside the coefficient rows, gives 0 and
// code 0. Callers without a store yield 0 themselves.
int32_t CorrectPixel(const CTrimStore& store, int32_t col, uint8_t hb, uint8_t lb, int32_t width,
                     int32_t chip, int32_t lowGain, int32_t& code);

// CorrectPixel for every column of one row reply: raw holds width (lb, hb) pairs in reply
// order, values[i] and codes[i] receive column i. Columns beyond what raw, values or codes
// hold are left out.
void CorrectRow(const CTrimStore& store, std::span<const uint8_t> raw, int32_t width, int32_t chip,
                int32_t lowGain, std::span<int32_t> values, std::span<int32_t> codes);

}  // namespace sorvain
