#pragma once

#include <string>

namespace velocitor {

// The native folder of the running executable, links resolved (/proc/self/exe), without a
// trailing slash; "" when it cannot be found.
std::string NativeProgramFolder();

} // namespace velocitor
