// The scanning program's arguments: exactly one, compared byte for byte.
#pragma once

#include <string>
#include <vector>

namespace pelmar::scanner {

enum class Command { Scan, Choose, List, Help, Invalid };

// "/71" scan, "/72" choose, "--list", "--help"; anything else (a blank more, two arguments,
// none) is Invalid.
Command parseCommandLine(const std::vector<std::string>& arguments);

}  // namespace pelmar::scanner
