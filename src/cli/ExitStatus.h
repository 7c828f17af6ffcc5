#pragma once

namespace sorvain::cli {

// The command line's exit statuses beside 0 (clean) and 1 (no instrument at start-up).
inline constexpr int kUsageError = 2;  // wrong usage, found before the instrument is touched
inline constexpr int kUncleanRun = 3;  // the command ran but did not do all it was asked

}  // namespace sorvain::cli
