#include "pelmar/voice/caller_number_decoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

#include "pelmar/voice/sample_format.h"
#include "pelmar/voice/voice_file.h"
#include "pelmar/voice/wave_file.h"
#include "pelmar/voice/wave_samples.h"

namespace pelmar::voice {
namespace {

constexpr std::array<int, 6> kFrequencies = {700, 900, 1100, 1300, 1500, 1700};
// Samples of each 40 ms window that go through the filters.
constexpr size_t kFilteredSamples = 280;
// The strongest frequency must reach this power for a window to hold a symbol.
constexpr double kMinPower = 100.0;
// Files shorter than this hold no answer.
constexpr uintmax_t kMinFileBytes = 3200;
// Silence is looked for within this many samples from the start.
constexpr size_t kLeadSearch = 1600;
constexpr size_t kEqualRun = 4;

struct PairSymbol {
    int first;  // indexes into kFrequencies
    int second;
    char symbol;
};

// In the order symbols are appended when more than two frequencies are marked.
constexpr std::array<PairSymbol, 12> kSymbols = {{
    {3, 4, '0'},
    {0, 1, '1'},
    {0, 2, '2'},
    {1, 2, '3'},
    {0, 3, '4'},
    {1, 3, '5'},
    {2, 3, '6'},
    {0, 4, '7'},
    {1, 4, '8'},
    {2, 4, '9'},
    {3, 5, 'P'},
    {2, 5, 'S'},
}};

size_t windowForRate(int sampleRate) {
    switch (sampleRate) {
        case 7200:
            return 288;
        case 9600:
            return 384;
        default:
            return 320;
    }
}

bool equalRunAt(std::span<const uint8_t> data, size_t at) {
    if (at + kEqualRun > data.size())
        return false;
    return std::all_of(data.begin() + static_cast<std::ptrdiff_t>(at + 1),
                       data.begin() + static_cast<std::ptrdiff_t>(at + kEqualRun),
                       [&](uint8_t b) { return b == data[at]; });
}

// Cuts the silence before and after the answer: the start follows the last run of four equal
// samples near the beginning, the end is the first such run after that.
std::span<const uint8_t> trimSilence(std::span<const uint8_t> data) {
    std::optional<size_t> lastRun;
    for (size_t p = 0; p < std::min(kLeadSearch, data.size()); ++p) {
        if (equalRunAt(data, p))
            lastRun = p;
    }
    if (lastRun)
        data = data.subspan(*lastRun + kEqualRun);
    for (size_t p = 0; p < data.size(); ++p) {
        if (equalRunAt(data, p))
            return p == 0 ? data : data.first(p);
    }
    return data;
}

// Positions of the first two "S" are more than digits + 2 apart: the frame has been heard.
bool frameHeard(const std::string& symbols, int digits) {
    size_t first = symbols.find('S');
    if (first == std::string::npos)
        return false;
    size_t second = symbols.find('S', first + 1);
    return second != std::string::npos && second - first > static_cast<size_t>(digits) + 2;
}

void appendWindowSymbols(std::span<const uint8_t> window, int sampleRate, std::string& symbols) {
    std::array<double, kFrequencies.size()> power{};
    for (size_t f = 0; f < kFrequencies.size(); ++f) {
        double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * kFrequencies[f] / sampleRate);
        double q1 = 0.0, q2 = 0.0;
        for (size_t i = 0; i < kFilteredSamples; ++i) {
            double x = (static_cast<int>(window[i]) - 128) / 128.0;
            double q = x + coefficient * q1 - q2;
            q2 = q1;
            q1 = q;
        }
        power[f] = q1 * q1 + q2 * q2 - coefficient * q1 * q2;
    }
    size_t strongest =
        static_cast<size_t>(std::max_element(power.begin(), power.end()) - power.begin());
    if (power[strongest] < kMinPower)
        return;
    double runnerUp = 0.0;
    for (size_t f = 0; f < power.size(); ++f) {
        if (f != strongest)
            runnerUp = std::max(runnerUp, power[f]);
    }
    for (const PairSymbol& pair : kSymbols) {
        if (power[pair.first] >= runnerUp && power[pair.second] >= runnerUp)
            symbols += pair.symbol;
    }
}

}  // namespace

std::string callerSymbols(std::span<const uint8_t> samples, int digits, int sampleRate) {
    if (sampleRate != 7200 && sampleRate != 9600)
        sampleRate = 8000;
    const size_t window = windowForRate(sampleRate);
    std::string symbols;
    if (samples.size() < window)
        return symbols;
    // Every window whose filtered part is there: an answer trimmed to end on (or a sample or
    // two short of) a window's end would otherwise lose its closing "S".
    for (size_t start = 0;
         start + kFilteredSamples <= samples.size() && symbols.size() <= kMaxCallerSymbols;
         start += window) {
        appendWindowSymbols(samples.subspan(start, kFilteredSamples), sampleRate, symbols);
        if (frameHeard(symbols, digits))
            break;
    }
    if (symbols.size() > kMaxCallerSymbols)
        symbols.resize(kMaxCallerSymbols);
    return symbols;
}

int frameCallerNumber(std::string_view symbols, int digits, std::string& number) {
    number.assign(symbols);
    const auto rawResult = static_cast<int>(symbols.size());
    const auto need = static_cast<std::ptrdiff_t>(digits) + 2;
    // A frame: two "S" at least digits + 2 apart with no "S" between them.
    std::string text(symbols);
    std::ptrdiff_t a = -1, b = -1;
    for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(text.size()); ++i) {
        if (text[static_cast<size_t>(i)] != 'S')
            continue;
        if (a >= 0 && i - a >= need) {
            b = i;
            break;
        }
        a = i;
    }
    if (b < 0) {
        // The capture began inside a transmission: its start is the tail after the last "S".
        size_t last = text.rfind('S');
        if (last == std::string::npos || last <= static_cast<size_t>(digits))
            return rawResult;
        std::string tail = text.substr(last + 1);
        size_t cut = tail.find(text[0]);
        if (cut != std::string::npos)
            tail.resize(cut);
        text = tail + text.substr(0, last + 1);
        a = -1;
        b = static_cast<std::ptrdiff_t>(tail.size() + last);
    }
    std::string category;
    if (a >= 0 && b - a == need + 1) {
        category = text.substr(static_cast<size_t>(b - 1), 1);
    } else if (a >= 0 && b - a == need + 2) {
        category = {text[static_cast<size_t>(b - 1)], text[static_cast<size_t>(b - 2)]};
    }
    std::string result = category.empty() ? "" : "(" + category + ") ";
    // Digits run backwards; the symbol right after the first "S" is never one of them.
    std::optional<char> previous;
    for (std::ptrdiff_t i = b - 1 - static_cast<std::ptrdiff_t>(category.size()); i >= a + 2; --i) {
        char symbol = text[static_cast<size_t>(i)];
        if (symbol == 'P') {
            // A repeat of the digit that follows it in the line, taken just before. A "P" with
            // no digit after it inside the frame repeats nothing: no number.
            if (!previous)
                return rawResult;
            symbol = *previous;
        }
        result += symbol;
        previous = symbol;
    }
    if (result.size() < static_cast<size_t>(digits) ||
        result.size() > static_cast<size_t>(digits) + 5)
        return rawResult;
    number = result;
    return kCallerNumberDecoded;
}

int RetNum(const std::filesystem::path& recording, std::string& number, int digits,
           int sampleRate) {
    number.clear();
    digits = std::clamp(digits, kMinCallerDigits, kMaxCallerDigits);
    auto file = readVoiceFile(recording);
    if (!file || file->size() < kMinFileBytes)
        return kNoCallerNumber;
    auto wave = readWaveHeader(*file);
    if (!wave)
        return kNoCallerNumber;
    auto decoded = decodeWaveData(wave->formatTag, wave->data);
    if (!decoded)
        return kNoCallerNumber;
    std::vector<uint8_t> samples(decoded->size());
    std::transform(decoded->begin(), decoded->end(), samples.begin(), signed16ToUnsigned8);
    std::string symbols = callerSymbols(trimSilence(samples), digits, sampleRate);
    if (symbols.empty())
        return kNoCallerNumber;
    return frameCallerNumber(symbols, digits, number);
}

}  // namespace pelmar::voice
