#pragma once

#include <string>

#include "app/Session.h"

namespace sorvain {

// The options every front end starts its session with: Config.json as given, or where the
// executable's folder puts it when configFile is empty, and the current folder to work in.
SessionOptions FrontEndSessionOptions(const std::string& configFile);

}  // namespace sorvain
