// Secrets (the mailbox password, the calling-card number, the remote-control PIN) kept out of
// the shared settings file: an owner-only (0600) file in the user's configuration folder,
// each value base64-encoded so that any byte survives. The PIN is kept only as a salted hash.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "pelmar/platform/profile_file.h"
#include "pelmar/platform/status.h"

namespace pelmar {

class SecretStore {
public:
    explicit SecretStore(std::filesystem::path file);

    std::optional<std::string> get(std::string_view name) const;
    Status set(std::string_view name, std::string_view secret) const;
    Status remove(std::string_view name) const;

    // A PIN stored as "sha256:<salt>:<digest>" (hex), never as its digits.
    Status setPin(std::string_view name, std::string_view pin) const;
    bool hasPin(std::string_view name) const;
    bool pinMatches(std::string_view name, std::string_view candidate) const;

    const std::filesystem::path& path() const { return file_.path(); }

private:
    ProfileFile file_;
};

// Lower-case hex digest of salt + text.
std::string saltedSha256Hex(std::string_view salt, std::string_view text);

}  // namespace pelmar
