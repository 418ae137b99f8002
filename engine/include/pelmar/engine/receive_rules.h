// What the called station decides without the modem: which rates of a caller's DCS it can
// take, the training codes of a rate, and the verdict on the training check.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "pelmar/platform/clock.h"
#include "pelmar/platform/date_text.h"
#include "pelmar/platform/status.h"

namespace pelmar::engine {

// The rate code of a DCS rate (as `readRemoteDcs` gives it) when a modem whose best fax rate
// is `bestRate` can receive it; nothing otherwise.
std::optional<int> acceptedRate(int dcsRate, int bestRate);
// V.17 rates have a long training (before the check) and a short one (before pages):
// 145/146, 121/122, 97/98, 73/74. Other rates have one code.
int longTrainRate(int rate);
int shortTrainRate(int rate);
int bitsPerSecondOf(int rate);
// "9600 BPS".
std::string receivedSpeedText(int rate);

// The training check (TCF) is 1.5 s of zero bits at the new rate. It counts as good when at
// least this much of it arrived as zero bytes ...
inline constexpr double kTrainingZeroSeconds = 0.9;
// ... and the zero bytes are at least this share of all bytes (a clean line gives all zeros,
// noise demodulated as data gives few).
inline constexpr double kTrainingZeroShare = 0.9;

struct TrainingBytes {
    size_t bytes = 0;
    size_t zeros = 0;
};
TrainingBytes countTrainingBytes(std::string_view unshielded);
bool trainingIsGood(const TrainingBytes& counted, int rate);

}  // namespace pelmar::engine
