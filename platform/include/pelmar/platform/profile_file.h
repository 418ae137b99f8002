// A profile (INI) file shared by several programs. Every read reads the file afresh (it is
// small), so a value written by one program is seen by the next read of any other. Every
// write is a read-modify-write under an exclusive lock, through a temporary file and a
// rename, so two programs writing different keys at the same moment lose neither.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pelmar/platform/profile_text.h"
#include "pelmar/platform/status.h"

namespace pelmar {

struct ProfileEdit {
    std::string section;
    std::string key;
    std::optional<std::string> value;  // nothing removes the key
};

class ProfileFile {
public:
    // mode: permissions of the file when this object creates or rewrites it.
    explicit ProfileFile(std::filesystem::path path, mode_t mode = 0644);

    const std::filesystem::path& path() const { return path_; }

    // The current content; a missing file is empty. An unreadable file reads as empty and
    // its reason is returned through *error when given.
    ProfileText read(std::string* error = nullptr) const;

    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // Text with a default; maxCharacters > 0 cuts the value as a fixed buffer would.
    std::string text(std::string_view section, std::string_view key, std::string_view fallback,
                     size_t maxCharacters = 0) const;
    // Integer with a default (missing key); text that is not a number reads 0.
    int integer(std::string_view section, std::string_view key, int fallback) const;

    Status write(std::string_view section, std::string_view key, std::string_view value) const;
    Status remove(std::string_view section, std::string_view key) const;
    // Several changes in one locked pass.
    Status apply(const std::vector<ProfileEdit>& edits) const;
    // Creates the file with these empty sections, one per line, when it does not exist.
    Status createIfMissing(const std::vector<std::string>& sections) const;

    // Checks that the file, when present, can be read and holds text; says what is wrong.
    Status check() const;

private:
    std::filesystem::path path_;
    mode_t mode_;
};

}  // namespace pelmar
