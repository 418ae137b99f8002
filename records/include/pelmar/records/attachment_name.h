// Where a mail attachment is saved: its name comes from the mail, so only a plain file name
// inside the InBox folder is ever made from it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pelmar::records::journal {

// The last path element of a name from outside, without "/", "\", ":" and control characters,
// with characters Windows-1251 cannot represent replaced by "_"; "attachment" when nothing
// usable is left ("", ".", "..").
std::string safeAttachmentName(std::string_view name);

// A path in `inbox` for the attachment that names no existing file: "name.ext", then
// "name (2).ext", "name (3).ext" and so on.
std::filesystem::path uniqueAttachmentPath(const std::filesystem::path& inbox,
                                           std::string_view name);

}  // namespace pelmar::records::journal
