#pragma once

#include <array>
#include <memory>

namespace sorvain {

struct ChipTerms;  // calibration/CorrectionTerms.h

// The per-chip terms the pixel correction derives from a trim, kept beside that trim. It is no
// part of the trim's value: a copy starts empty and builds its own terms from the copied trim.
class CorrectionCache {
  public:
    CorrectionCache();
    ~CorrectionCache();
    CorrectionCache(const CorrectionCache&);
    CorrectionCache& operator=(const CorrectionCache&);

    void Clear();

    std::array<std::unique_ptr<ChipTerms>, 4> chips;
};

}  // namespace sorvain
