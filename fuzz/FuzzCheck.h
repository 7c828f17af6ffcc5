#pragma once

// Stops the fuzzer with a crash the moment an invariant of the code under test breaks.
inline void Check(bool holds) {
    if (!holds) {
        __builtin_trap();
    }
}
