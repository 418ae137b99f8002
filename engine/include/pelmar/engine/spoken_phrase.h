// Spoken announcements of the remote-control menu ("you have 3 messages and no faxes"): which
// sound pieces say a count in English or Russian, and joining the pieces into one sound file
// that the voice session plays into the line.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmar::engine {

// What a counted number is said with.
enum class CountedNoun { message, fax };

// The pieces (file names in the sound folder) that say `count` and its noun: "no.wav" for 0,
// "1.wav".."19.wav", the tens "20.wav".."90.wav" followed by the units piece, and
// "more_than_99.wav" from 100 on. English uses the singular noun for exactly 1. Russian puts
// "1_1.wav" for a units digit 1 (not 11) before "message.wav", the singular for that digit, the
// paucal ("messages_2.wav", "faxes_2.wav") for units 2 to 4 (not 12 to 14), else the plural.
std::vector<std::string> countPieces(int count, CountedNoun noun, bool russian);

// A number alone (the message number in "message 2 deleted"): "no.wav" never appears; 0 and
// anything below say nothing.
std::vector<std::string> numberPieces(int number);

// The announcements of the menu.
std::vector<std::string> youHavePhrase(int messages, int faxes, bool russian);       // 101
std::vector<std::string> youHaveMessagesPhrase(int messages, bool russian);          // 102
std::vector<std::string> youHaveFaxesPhrase(int faxes, bool russian);                // 103
std::vector<std::string> messageDeletedPhrase(int number);                           // 106
std::vector<std::string> noPhrase();                                                 // refusals

struct BuiltPhrase {
    bool ok = false;                    // a file was written (at least one piece was read)
    std::vector<std::string> skipped;   // pieces missing or unreadable, for the trace
};

// Joins the pieces found in `soundFolder` into one mono 8000 Hz 8-bit PCM file at `target`,
// pieces in any format the voice library reads. Missing or unreadable pieces are skipped.
BuiltPhrase buildPhrase(const std::filesystem::path& soundFolder,
                         const std::vector<std::string>& pieces,
                         const std::filesystem::path& target);

}  // namespace pelmar::engine
