// Base64 (RFC 4648, with padding): any bytes as plain text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelmar {

std::string encodeBase64(std::string_view bytes);
// Nothing for text that is not valid base64.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace pelmar
