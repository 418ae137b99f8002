#include "pelmar/voice/wave_convert.h"

#include <array>
#include <system_error>
#include <utility>

#include "pelmar/voice/converters.h"
#include "pelmar/voice/stream_type.h"

namespace pelmar::voice {

std::optional<int> waveTagForName(std::string_view name) {
    constexpr std::array<std::pair<std::string_view, int>, 5> kNames = {{
        {"pcm8", kTagPcm},
        {"alaw", kTagALaw},
        {"ulaw", kTagMuLaw},
        {"ima", kTagIma},
        {"gsm", kTagGsm},
    }};
    for (const auto& [known, tag] : kNames) {
        if (known == name) {
            return tag;
        }
    }
    return std::nullopt;
}

int convertWave(const std::filesystem::path& source, const std::filesystem::path& target,
                int targetTag) {
    int sourceTag = ChkFormat(source);
    if (sourceTag != 0 && sourceTag == targetTag) {
        std::error_code error;
        std::filesystem::copy_file(source, target,
                                   std::filesystem::copy_options::overwrite_existing, error);
        return error ? kFailed : kDone;
    }
    if (targetTag == kTagGsm) {
        return AnyToW49(source, target);
    }
    if (sourceTag == kTagGsm) {
        return W49ToAny(source, target, targetTag);
    }
    if (sourceTag == kTagIma) {
        return DVIToAULaw(source, target, targetTag);
    }
    // An 8-bit source, or one that fails the checks: the 8-bit converters say why.
    return targetTag == kTagIma ? AULawToDVI(source, target)
                                : AULawToAULaw(source, target, targetTag);
}

}  // namespace pelmar::voice
