// The spoken sounds we ship per language (greetings and the pieces of the remote menu's
// announcements, in <shipped sounds>/en and /ru) put into an installation's "Tonel" folder.
#pragma once

#include <filesystem>

namespace pelmar {

// Copies the language's spoken sounds into "Tonel". A file already there is kept, unless it is
// still byte for byte the other language's shipped file of that name: then the user never
// changed it and it is replaced, so a language change swaps the voice but never a recording
// of the owner's. Returns how many files were written.
int installSpokenSounds(const std::filesystem::path& installFolder,
                        const std::filesystem::path& shippedSounds, bool english);

}  // namespace pelmar
