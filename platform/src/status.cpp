#include "pelmar/platform/status.h"

#include <cstring>

namespace pelmar {

std::string errnoMessage(const std::string& what, int errorNumber) {
    return what + ": " + std::strerror(errorNumber);
}

}  // namespace pelmar
