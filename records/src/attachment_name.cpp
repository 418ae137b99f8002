/*
 * Turns a name received for an attachment into a file name for the inbox. safeAttachmentName keeps
 * only the last path element, drops control characters and colons, and replaces each character
 * Windows-1251 cannot write with "_". uniqueAttachmentPath then looks for a path that nothing in
 * the inbox holds yet, adding " (2)", " (3)" and so on before the extension.
 */
#include "pelmar/records/attachment_name.h"

#include "pelmar/platform/codepage.h"

namespace pelmar::records::journal {

namespace {

constexpr std::string_view kFallbackName = "attachment";

}  // namespace

std::string safeAttachmentName(std::string_view name) {
    // Both separators are searched, so "a/b\\c.txt" becomes "c.txt" whichever form the sender
    // used.
    std::size_t cut = name.find_last_of("/\\");
    if (cut != std::string_view::npos)
        name.remove_prefix(cut + 1);
    std::string clean;
    std::size_t pos = 0;
    while (pos < name.size()) {
        auto lead = static_cast<unsigned char>(name[pos]);
        // The character length comes from the lead byte. A sequence cut short at the end is
        // shortened to the bytes that remain, so a broken tail is still judged as one unit.
        std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (pos + length > name.size())
            length = name.size() - pos;
        std::string_view character = name.substr(pos, length);
        pos += length;
        if (length == 1 && (lead < 0x20 || lead == 0x7F || lead == ':'))
            continue;
        std::optional<std::string> byte = utf8ToCp1251(character);
        // A character whose Windows-1251 form is byte 0x98 is replaced as well. The journal
        // writer's printableCp1251 drops that byte.
        clean += byte && *byte != "\x98" ? std::string(character) : std::string("_");
    }
    // "." and ".." would name folders rather than a file, so they fall back like an empty name.
    if (clean.empty() || clean == "." || clean == "..")
        return std::string(kFallbackName);
    return clean;
}

std::filesystem::path uniqueAttachmentPath(const std::filesystem::path& inbox,
                                           std::string_view name) {
    std::string safe = safeAttachmentName(name);
    std::size_t dot = safe.rfind('.');
    // A leading dot is not an extension, so ".profile" becomes ".profile (2)" and not "
    // (2).profile".
    std::string stem = dot == std::string::npos || dot == 0 ? safe : safe.substr(0, dot);
    std::string extension = dot == std::string::npos || dot == 0 ? "" : safe.substr(dot);
    std::filesystem::path candidate = inbox / safe;
    // symlink_status makes a dangling link count as taken. If "a.pdf" exists, the next tries are
    // "a (2).pdf", then "a (3).pdf".
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(candidate)); ++n)
        candidate = inbox / (stem + " (" + std::to_string(n) + ")" + extension);
    return candidate;
}

}  // namespace pelmar::records::journal
