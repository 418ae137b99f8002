// Installing and swapping the per-language spoken sounds without touching the owner's own.
#include "pelmar/platform/spoken_sounds.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "pelmar/platform/data_paths.h"

namespace pelmar {
namespace {

namespace fs = std::filesystem;

// The whole file as bytes, or nothing if it cannot be opened.
std::optional<std::string> contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Copies the shipped .wav files of the chosen language into the sounds folder and returns how many
// were written. A file already there is replaced only when it is byte-identical to the other
// language's shipped file; anything else counts as the owner's and stays. A missing language
// folder writes nothing.
int installSpokenSounds(const fs::path& installFolder, const fs::path& shippedSounds,
                        bool english) {
    const fs::path from = shippedSounds / (english ? "en" : "ru");
    const fs::path other = shippedSounds / (english ? "ru" : "en");
    const fs::path tonel = installFolder / names::kSounds;
    std::error_code code;
    fs::create_directories(tonel, code);
    int written = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(from, code)) {
        if (!entry.is_regular_file(code) || entry.path().extension() != ".wav") continue;
        const fs::path target = tonel / entry.path().filename();
        if (fs::exists(target, code)) {
            const auto current = contentOf(target);
            const auto shippedOther = contentOf(other / entry.path().filename());
            if (!current || !shippedOther || *current != *shippedOther) continue;  // the owner's
        }
        // Copied beside and renamed over, so a failure never leaves half a file.
        const fs::path partial = tonel / (entry.path().filename().string() + ".part");
        if (fs::copy_file(entry.path(), partial, fs::copy_options::overwrite_existing, code)) {
            fs::rename(partial, target, code);
            if (!code) ++written;
        }
        // After a successful rename no partial file is left; after a failed rename the leftover
        // copy is removed.
        fs::remove(partial, code);
    }
    return written;
}

}  // namespace pelmar
