// The suite's settings: one typed read and write for each entry of settings_table.h, over
// the shared settings file (read afresh on every call, written under a lock), the product key
// in registry.ini, and the owner-only secrets file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "pelmar/platform/clock.h"
#include "pelmar/platform/date_text.h"
#include "pelmar/platform/profile_file.h"
#include "pelmar/platform/secret_store.h"
#include "pelmar/platform/settings_table.h"
#include "pelmar/platform/status.h"
#include "pelmar/platform/user_config.h"

namespace pelmar {

class Settings {
public:
    Settings(std::filesystem::path installFolder, UserConfig config);
    // The current user's settings: the installation folder as locateInstallFolder finds it.
    static Settings forCurrentUser();

    const std::filesystem::path& installFolder() const { return installFolder_; }
    const ProfileFile& file() const { return settingsFile_; }
    const UserConfig& config() const { return config_; }

    int get(const IntSetting& s) const;
    int get(const ChoiceSetting& s) const;
    std::string get(const TextSetting& s) const;
    bool get(const FlagSetting& s) const;
    std::filesystem::path get(const PathSetting& s) const;
    std::optional<int> get(const PositionSetting& s) const;
    // Nothing when neither store holds the secret.
    std::optional<std::string> get(const SecretSetting& s) const;
    // Nothing when the date or time is missing, "0" (switched off) or not a real moment.
    std::optional<LocalDateTime> get(const MomentSetting& s) const;

    Status set(const IntSetting& s, int value) const;
    Status set(const ChoiceSetting& s, int value) const;
    Status set(const TextSetting& s, std::string_view value) const;
    Status set(const FlagSetting& s, bool value) const;
    // Stored as "\..." when inside the installation folder, else as the native path.
    Status set(const PathSetting& s, const std::filesystem::path& value) const;
    Status set(const PositionSetting& s, int value) const;
    Status set(const SecretSetting& s, std::string_view secret) const;
    // Writes the date in the current date form and the time as "hh:mm:ss".
    Status set(const MomentSetting& s, const LocalDateTime& moment) const;
    // Writes "0" to the date and time, the mark of a period switched off.
    Status clear(const MomentSetting& s) const;

    // The remote-control PIN (digits), kept only as a salted hash.
    Status setPin(std::string_view pin) const;
    bool hasPin() const;
    bool pinMatches(std::string_view digits) const;

    // Derived values.
    bool english() const { return get(setting::Language) != 0; }
    DateOrder dateOrder() const;
    // The Class 1 modulation code of "MaxFaxSpeed": 14400 -> 145, 12000 -> 121,
    // otherwise speed / 100; nothing when the rate is not limited.
    std::optional<int> maxModulationCode() const;
    // The digits of the last parenthesised group of "CountryCode"; empty when there is none.
    std::string countryCode() const;

    // Says what is wrong with the stored files, if anything (binary or unreadable content).
    Status check() const;

private:
    const ProfileFile& fileOf(Store store) const;

    std::filesystem::path installFolder_;
    UserConfig config_;
    ProfileFile settingsFile_;
    ProfileFile registryFile_;
    SecretStore secrets_;
};

// True when a stored text value can be used: valid UTF-8 without control characters (a tab
// allowed). Text settings holding anything else read as their default.
bool isReadableText(std::string_view value);

// The digits inside the last "(...)" of a country entry such as "Korea (South) (82)".
std::string countryCodeOf(std::string_view entry);
// The Class 1 modulation code of a fax speed in bit/s (0: nothing, no limit).
std::optional<int> modulationCodeOf(int speed);

}  // namespace pelmar
