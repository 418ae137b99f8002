/*
 * Reads and writes typed settings, each described by a setting record, across three stores: the
 * settings file in the install folder, the registry file and the secrets file named by the user
 * configuration. Each get answers missing or bad stored text with the setting's fallback, while
 * most set calls store without checking and leave range rules to the next read. Secrets and a PIN
 * found in the older files are moved into the secrets file when read. They are removed from the
 * old place only after the move succeeded.
 */
#include "pelmar/platform/settings.h"

#include <algorithm>

#include "pelmar/platform/codepage.h"
#include "pelmar/platform/data_paths.h"
#include "pelmar/platform/install_folder.h"
#include "pelmar/platform/legacy_scrambling.h"
#include "pelmar/platform/pin_rules.h"

namespace pelmar {

namespace fs = std::filesystem;

// Members initialise in declaration order. settingsFile_, registryFile_ and secrets_ read
// installFolder_ and config_ after those were moved into, so both must stay declared before the
// three.
Settings::Settings(fs::path installFolder, UserConfig config)
    : installFolder_(std::move(installFolder)),
      config_(std::move(config)),
      settingsFile_(installFolder_ / names::kSettingsFile),
      registryFile_(config_.registry()),
      secrets_(config_.secretsPath()) {}

Settings Settings::forCurrentUser() {
    UserConfig config;
    fs::path folder = locateInstallFolder(config);
    return Settings(std::move(folder), std::move(config));
}

const ProfileFile& Settings::fileOf(Store store) const {
    return store == Store::Registry ? registryFile_ : settingsFile_;
}

int Settings::get(const IntSetting& s) const {
    auto raw = fileOf(s.store).value(s.section, s.key);
    if (!raw) return s.fallback;
    int value = profileInteger(*raw);
    // UseDefault returns the fallback; any other rule clamps the value into range.
    if (value < s.min || value > s.max) {
        if (s.rule == OutOfRange::UseDefault) return s.fallback;
        value = std::clamp(value, s.min, s.max);
    }
    // Snaps down to the step grid counted from min: min 1, step 10 and 25 give 25 - 24 % 10 = 21.
    if (s.step > 1) value -= (value - s.min) % s.step;
    return value;
}

int Settings::get(const ChoiceSetting& s) const {
    // Choices always come from the settings file, whatever the store, and a value not in allowed
    // gives the fallback.
    auto raw = settingsFile_.value(s.section, s.key);
    if (!raw) return s.fallback;
    int value = profileInteger(*raw);
    return std::ranges::find(s.allowed, value) != s.allowed.end() ? value : s.fallback;
}

std::string Settings::get(const TextSetting& s) const {
    std::string value = fileOf(s.store).text(s.section, s.key, s.fallback, s.maxCharacters);
    // A value that is not text (bytes that are no UTF-8, control characters) falls back to the
    // default, as check() says: such bytes must never reach a modem or a command line raw.
    return isReadableText(value) ? value : std::string(s.fallback);
}

bool isReadableText(std::string_view value) {
    if (!isValidUtf8(value)) return false;
    return std::ranges::none_of(value, [](char c) {
        unsigned char byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
}

bool Settings::get(const FlagSetting& s) const {
    auto raw = settingsFile_.value(s.section, s.key);
    if (!raw) return s.fallback;
    // "true", "TRUE" and "1" read as true; text such as "yes" gives the fallback.
    if (sameName(*raw, "True") || *raw == "1") return true;
    if (sameName(*raw, "False") || *raw == "0") return false;
    return s.fallback;
}

fs::path Settings::get(const PathSetting& s) const {
    std::string_view fallback =
        english() && !s.englishFallback.empty() ? s.englishFallback : s.fallback;
    std::string stored = settingsFile_.text(s.section, s.key, "");
    // A stored path that does not resolve falls through to the fallback; an empty or unresolvable
    // fallback gives the install folder.
    if (!stored.empty())
        if (auto path = resolveStoredPath(installFolder_, stored)) return *path;
    if (fallback.empty()) return installFolder_;
    return resolveStoredPath(installFolder_, fallback).value_or(installFolder_);
}

std::optional<int> Settings::get(const PositionSetting& s) const {
    auto raw = settingsFile_.value(s.section, s.key);
    if (!raw || raw->empty()) return std::nullopt;
    // An unparsable value such as "abc" reads as position 0, not as no position.
    return profileInteger(*raw);
}

std::optional<std::string> Settings::get(const SecretSetting& s) const {
    if (auto secret = secrets_.get(s.key)) return secret;
    auto old = settingsFile_.value(s.section, s.key);
    if (!old || old->empty()) return std::nullopt;
    std::string plain;
    switch (s.oldForm) {
        case Scrambling::PositionMask: plain = unscramblePassword(*old); break;
        case Scrambling::RunningXor: plain = unscrambleCardNumber(*old); break;
        case Scrambling::None: plain = *old; break;
    }
    // Move it: once in the secrets file, the shared settings file no longer holds it.
    if (secrets_.set(s.key, plain).ok()) settingsFile_.remove(s.section, s.key);
    // Returned even when the move failed; the settings file then still holds the value, and the
    // move is tried again on the next read.
    return plain;
}

std::optional<LocalDateTime> Settings::get(const MomentSetting& s) const {
    // Both keys are read from one snapshot of the file, and both must parse.
    ProfileText text = settingsFile_.read();
    auto date = parseStoredDate(text.value(s.section, s.dateKey).value_or(""));
    auto time = parseStoredTime(text.value(s.section, s.timeKey).value_or(""));
    if (!date || !time) return std::nullopt;
    return LocalDateTime{date->year, date->month,  date->day,
                         time->hour, time->minute, time->second};
}

Status Settings::set(const IntSetting& s, int value) const {
    // No range check here; get applies min, max and step on the next read.
    return fileOf(s.store).write(s.section, s.key, std::to_string(value));
}

Status Settings::set(const ChoiceSetting& s, int value) const {
    if (std::ranges::find(s.allowed, value) == s.allowed.end())
        return Status::failure(std::to_string(value) + " is not a value of \"" +
                               std::string(s.key) + "\"");
    return settingsFile_.write(s.section, s.key, std::to_string(value));
}

Status Settings::set(const TextSetting& s, std::string_view value) const {
    return fileOf(s.store).write(s.section, s.key, value);
}

Status Settings::set(const FlagSetting& s, bool value) const {
    return settingsFile_.write(s.section, s.key, value ? "True" : "False");
}

Status Settings::set(const PathSetting& s, const fs::path& value) const {
    fs::path relative = value.lexically_normal().lexically_relative(installFolder_);
    std::string stored;
    // A path inside the install folder is stored backslash-separated relative to it: install
    // /opt/p and /opt/p/data/in give "\data\in", and the install folder itself gives "\". A path
    // outside it, or one lexically_relative cannot relate, is stored as given.
    if (!relative.empty() && *relative.begin() != "..") {
        for (const fs::path& element : relative)
            if (element != ".") stored += "\\" + element.string();
        if (stored.empty()) stored = "\\";
    } else {
        stored = value.string();
    }
    return settingsFile_.write(s.section, s.key, stored);
}

Status Settings::set(const PositionSetting& s, int value) const {
    return settingsFile_.write(s.section, s.key, std::to_string(value));
}

Status Settings::set(const SecretSetting& s, std::string_view secret) const {
    // An empty secret removes the entry. A copy left in the settings file is removed only once the
    // secrets file took the change.
    Status stored = secret.empty() ? secrets_.remove(s.key) : secrets_.set(s.key, secret);
    if (!stored) return stored;
    if (settingsFile_.value(s.section, s.key)) return settingsFile_.remove(s.section, s.key);
    return Status::success();
}

Status Settings::set(const MomentSetting& s, const LocalDateTime& m) const {
    // The date follows the order taken from the DateFormat setting; both keys go through one apply
    // call.
    return settingsFile_.apply(
        {{std::string(s.section), std::string(s.dateKey),
          formatDate({m.year, m.month, m.day}, dateOrder())},
         {std::string(s.section), std::string(s.timeKey),
          formatTime({m.hour, m.minute, m.second})}});
}

Status Settings::clear(const MomentSetting& s) const {
    return settingsFile_.apply({{std::string(s.section), std::string(s.dateKey), "0"},
                                {std::string(s.section), std::string(s.timeKey), "0"}});
}

namespace {

// An older PIN kept in clear in the product key moves into the secrets file as a hash.
void migratePin(const ProfileFile& registry, const SecretStore& secrets) {
    auto clear = registry.value(setting::kProductKey, setting::kPinKey);
    if (!clear) return;
    // An empty clear PIN is just removed. Any other is removed only when hashing it into the
    // secrets file succeeded.
    if (clear->empty() || secrets.setPin(setting::kPinKey, *clear).ok())
        registry.remove(setting::kProductKey, setting::kPinKey);
}

}  // namespace

Status Settings::setPin(std::string_view pin) const {
    if (!pin.empty() && !isAcceptablePin(pin))
        return Status::failure("The PIN must be 4 to 8 digits");
    Status stored = secrets_.setPin(setting::kPinKey, pin);
    // A clear copy in the registry is removed only after the hash was stored.
    if (stored && registryFile_.value(setting::kProductKey, setting::kPinKey))
        return registryFile_.remove(setting::kProductKey, setting::kPinKey);
    return stored;
}

bool Settings::hasPin() const {
    // Migration runs first, so a PIN kept in the older clear form still counts.
    migratePin(registryFile_, secrets_);
    return secrets_.hasPin(setting::kPinKey);
}

bool Settings::pinMatches(std::string_view digits) const {
    migratePin(registryFile_, secrets_);
    return secrets_.pinMatches(setting::kPinKey, digits);
}

DateOrder Settings::dateOrder() const { return dateOrderOfFormat(get(setting::DateFormat)); }

std::optional<int> modulationCodeOf(int speed) {
    if (speed <= 0) return std::nullopt;
    // 12000 gives 121 and 14400 gives 145; other speeds give speed / 100, so 9600 gives 96.
    int code = speed / 100;
    if (code == 120) return 121;
    if (code == 144) return 145;
    return code;
}

std::optional<int> Settings::maxModulationCode() const {
    return modulationCodeOf(get(setting::MaxFaxSpeed));
}

std::string countryCodeOf(std::string_view entry) {
    // Takes the digits inside the last parenthesised group: "Russia (+7)" gives "7", and no
    // brackets give "".
    size_t close = entry.rfind(')');
    if (close == std::string_view::npos) return "";
    size_t open = entry.rfind('(', close);
    if (open == std::string_view::npos) return "";
    std::string digits;
    for (char c : entry.substr(open + 1, close - open - 1))
        if (c >= '0' && c <= '9') digits += c;
    return digits;
}

std::string Settings::countryCode() const { return countryCodeOf(get(setting::CountryCode)); }

Status Settings::check() const {
    std::string problems;
    for (const ProfileFile* file : {&settingsFile_, &registryFile_}) {
        Status status = file->check();
        // Problems of both files are joined with "; ".
        if (!status) problems += (problems.empty() ? "" : "; ") + status.message();
    }
    if (problems.empty()) return Status::success();
    return Status::failure(problems);
}

}  // namespace pelmar
