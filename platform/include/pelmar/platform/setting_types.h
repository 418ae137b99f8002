// Descriptions of single settings: where each lives, its type, default and range, and what
// happens to a stored value outside the range. settings_table.h lists every setting.
#pragma once

#include <climits>
#include <initializer_list>
#include <span>
#include <string_view>

namespace pelmar {

// Where a setting is stored.
enum class Store {
    SettingsFile,  // Pelmar.ini in the installation folder, shared by all programs
    Registry,      // registry.ini in the user's configuration folder (the product key)
};

// What a read does with a stored value outside the range.
enum class OutOfRange {
    Clamp,       // the nearest end of the range
    UseDefault,  // the default
};

struct IntSetting {
    std::string_view section;
    std::string_view key;
    int fallback;
    int min = INT_MIN;
    int max = INT_MAX;
    OutOfRange rule = OutOfRange::Clamp;
    int step = 1;  // values are rounded down to a multiple of the step
    Store store = Store::SettingsFile;
};

// An integer that must be one of a few values; anything else reads as the default.
struct ChoiceSetting {
    std::string_view section;
    std::string_view key;
    int fallback;
    std::span<const int> allowed;
};

// Text read into a fixed buffer: at most maxCharacters characters are kept (0: never cut).
struct TextSetting {
    std::string_view section;
    std::string_view key;
    std::string_view fallback;
    size_t maxCharacters = 0;
    Store store = Store::SettingsFile;
};

// A yes/no stored as "True"/"False"; "1"/"0" and any case are read too.
struct FlagSetting {
    std::string_view section;
    std::string_view key;
    bool fallback;
};

// A file or folder. Never cut. A stored value starting with "\" is inside the installation
// folder; an empty or missing value means the default, which is inside the installation folder
// and may differ for English.
struct PathSetting {
    std::string_view section;
    std::string_view key;
    std::string_view fallback;         // e.g. "\OutBox"; "" is the installation folder itself
    std::string_view englishFallback;  // when empty, the same as fallback
};

// A window position or size in twips; missing means the program decides (centred).
struct PositionSetting {
    std::string_view section;
    std::string_view key;
};

// A secret, kept in the owner-only secrets file under the same key. An old value found in
// the settings file in its scrambled form is moved there on first read.
enum class Scrambling { None, PositionMask, RunningXor };
struct SecretSetting {
    std::string_view section;  // where the old scrambled form was stored
    std::string_view key;
    Scrambling oldForm;
};

// A stored moment: a date key and a time key of the same section.
struct MomentSetting {
    std::string_view section;
    std::string_view dateKey;
    std::string_view timeKey;
};

}  // namespace pelmar
