/*
 * Reversible byte transforms for passwords and card numbers kept in stored settings.
 */
#include "pelmar/platform/legacy_scrambling.h"

namespace pelmar {

std::string unscramblePassword(std::string_view stored) {
    std::string plain;
    for (size_t i = 0; i < stored.size(); ++i) {
        // Undoes scramblePassword: the byte at position i is XORed with the mask, then shifted
        // down by i+1, wrapping within 0..255.
        int code = (static_cast<unsigned char>(stored[i]) ^ kPasswordScrambleMask) -
                   static_cast<int>(i + 1);
        plain += static_cast<char>(code & 0xFF);
    }
    return plain;
}

std::string scramblePassword(std::string_view plain) {
    std::string stored;
    for (size_t i = 0; i < plain.size(); ++i) {
        int code = static_cast<unsigned char>(plain[i]) + static_cast<int>(i + 1);
        stored += static_cast<char>((code & 0xFF) ^ kPasswordScrambleMask);
    }
    return stored;
}

std::string unscrambleCardNumber(std::string_view stored) {
    std::string plain;
    // Each stored byte is XORed with the stored byte before it, the first with the seed, so a
    // changed byte also alters how the next one decodes.
    unsigned char running = kCardScrambleSeed;
    for (char c : stored) {
        auto code = static_cast<unsigned char>(c);
        plain += static_cast<char>(code ^ running);
        running = code;
    }
    return plain;
}

std::string scrambleCardNumber(std::string_view plain) {
    std::string stored;
    unsigned char running = kCardScrambleSeed;
    for (char c : plain) {
        running = static_cast<unsigned char>(c) ^ running;
        stored += static_cast<char>(running);
    }
    return stored;
}

}  // namespace pelmar
