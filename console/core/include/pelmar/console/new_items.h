// The new items the console announces after an unattended period ("NEW: " + count): new
// incoming journal records (kind "3") at or after the moment counting started, voice messages
// and faxes told apart by their file names.
#pragma once

#include <filesystem>

#include "pelmar/platform/clock.h"

namespace pelmar::console {

struct NewItemCount {
    int voiceMessages = 0;
    int faxes = 0;
    int total() const { return voiceMessages + faxes; }
};

// Reads the installation's journal; a missing or damaged journal counts nothing. A record's
// date and time are compared with `since` as one moment.
NewItemCount countNewItems(const std::filesystem::path& installFolder, const LocalDateTime& since);

}  // namespace pelmar::console
