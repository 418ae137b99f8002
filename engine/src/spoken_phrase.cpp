// The pieces of the menu's announcements and their joining into one file to play.
#include "pelmar/engine/spoken_phrase.h"

#include <cstdint>

#include "pelmar/voice/voice_file.h"
#include "pelmar/voice/wave_file.h"
#include "pelmar/voice/wave_samples.h"

namespace pelmar::engine {
namespace {

constexpr int kPcmTag = 1;  // the joined file: 8-bit PCM, as the shipped pieces are

std::string numbered(int n) { return std::to_string(n) + ".wav"; }

// Russian counts of 1 agree with the noun: "одно сообщение" but "один факс".
bool russianUnitOne(int count) { return count % 10 == 1 && count % 100 != 11; }
// Russian few-form: the last digit is 2 to 4 outside the teens, so 22 and 3 qualify while 12 and
// 13 do not.
bool russianPaucal(int count) {
    const int units = count % 10, lastTwo = count % 100;
    return units >= 2 && units <= 4 && (lastTwo < 12 || lastTwo > 14);
}

void append(std::vector<std::string>& to, const std::vector<std::string>& pieces) {
    to.insert(to.end(), pieces.begin(), pieces.end());
}

}  // namespace

// Zero and negatives give no pieces, and 100 and up give one fixed piece. Below 20 a number is a
// single file; otherwise it is tens then units, so 47 gives "40.wav", "7.wav" and 40 gives only
// "40.wav".
std::vector<std::string> numberPieces(int number) {
    if (number <= 0) return {};
    if (number >= 100) return {"more_than_99.wav"};
    if (number < 20) return {numbered(number)};
    std::vector<std::string> pieces{numbered(number / 10 * 10)};
    if (number % 10 != 0) pieces.push_back(numbered(number % 10));
    return pieces;
}

std::vector<std::string> countPieces(int count, CountedNoun noun, bool russian) {
    const bool message = noun == CountedNoun::message;
    // A count of none is spoken as "no" plus the plural noun.
    std::vector<std::string> pieces = count <= 0 ? std::vector<std::string>{"no.wav"}
                                                 : numberPieces(count);
    const bool small = count > 0 && count < 100;
    // Russian messages use their own form of one: 21 gives "20.wav", "1_1.wav", "message.wav",
    // while 11 keeps "11.wav" and takes the plural.
    if (russian && message && small && russianUnitOne(count)) pieces.back() = "1_1.wav";

    // Only small counts get the Russian singular or few-form, so 100 or more falls to the plural.
    // For example, 3 Russian faxes gives "3.wav", "faxes_2.wav".
    const bool singular = russian ? small && russianUnitOne(count) : count == 1;
    const bool paucal = russian && small && russianPaucal(count);
    if (singular)
        pieces.push_back(message ? "message.wav" : "fax.wav");
    else if (paucal)
        pieces.push_back(message ? "messages_2.wav" : "faxes_2.wav");
    else
        pieces.push_back(message ? "messages.wav" : "faxes.wav");
    return pieces;
}

std::vector<std::string> youHavePhrase(int messages, int faxes, bool russian) {
    std::vector<std::string> pieces{"you_have.wav"};
    append(pieces, countPieces(messages, CountedNoun::message, russian));
    pieces.push_back("and.wav");
    append(pieces, countPieces(faxes, CountedNoun::fax, russian));
    return pieces;
}

std::vector<std::string> youHaveMessagesPhrase(int messages, bool russian) {
    std::vector<std::string> pieces{"you_have.wav"};
    append(pieces, countPieces(messages, CountedNoun::message, russian));
    return pieces;
}

std::vector<std::string> youHaveFaxesPhrase(int faxes, bool russian) {
    std::vector<std::string> pieces{"you_have.wav"};
    append(pieces, countPieces(faxes, CountedNoun::fax, russian));
    return pieces;
}

std::vector<std::string> messageDeletedPhrase(int number) {
    std::vector<std::string> pieces{"message.wav"};
    append(pieces, numberPieces(number));
    pieces.push_back("deleted.wav");
    return pieces;
}

std::vector<std::string> noPhrase() { return {"no.wav"}; }

// Joins the pieces' samples into one 8-bit PCM file at target. Unusable pieces are named in
// skipped and left out, and nothing is written when no piece decodes or the joined samples cannot
// be encoded.
BuiltPhrase buildPhrase(const std::filesystem::path& soundFolder,
                        const std::vector<std::string>& pieces,
                        const std::filesystem::path& target) {
    BuiltPhrase built;
    std::vector<int16_t> samples;
    bool anyRead = false;
    for (const std::string& piece : pieces) {
        const auto bytes = voice::readVoiceFile(soundFolder / piece);
        const auto info = bytes ? voice::readWaveHeader(*bytes) : std::nullopt;
        // Only mono 8000 Hz pieces are taken: the samples are concatenated without conversion, and
        // the written header is given only the format tag and data size.
        const bool fits = info && info->channels == 1 && info->sampleRate == 8000;
        const auto decoded = fits ? voice::decodeWaveData(info->formatTag, info->data)
                                  : std::nullopt;
        if (!decoded) {
            built.skipped.push_back(piece);
            continue;
        }
        samples.insert(samples.end(), decoded->begin(), decoded->end());
        anyRead = true;
    }
    if (!anyRead) return built;
    const auto data = voice::encodeWaveData(kPcmTag, samples);
    if (!data) return built;
    const auto header = voice::makeWaveHeader(kPcmTag, static_cast<uint32_t>(data->size()));
    // ok reflects only the final write; skipped pieces do not make it false.
    built.ok = voice::writeVoiceFile(target, header, *data);
    return built;
}

}  // namespace pelmar::engine
