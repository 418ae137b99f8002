/*
 * Builds the engine's transmit and receive settings from the stored console settings. Both
 * functions read the same country, city code and fax number to form the station identity. Paths
 * are placed under the installation folder. The transmit side also fills in dialling prefixes,
 * dialling rules, speed and date format.
 */
#include "pelmar/console/session_settings.h"

#include "pelmar/engine/dial_string.h"
#include "pelmar/platform/data_paths.h"

namespace pelmar::console {

namespace s = pelmar::setting;

engine::TransmitConfig transmitConfigOf(const Settings& settings) {
    engine::TransmitConfig config;
    std::string country = settings.countryCode();
    // The country's default prefixes are looked up every time, but they are used only when no
    // national prefix is stored.
    engine::DialPrefixes prefixes = engine::dialPrefixesOf(country);
    config.dial.nationalPrefix = settings.get(s::NDD);
    config.dial.internationalPrefix = settings.get(s::IDD);
    // An empty stored national prefix replaces both prefixes with the country defaults, so a
    // stored international prefix is dropped in that case.
    if (config.dial.nationalPrefix.empty()) {
        config.dial.nationalPrefix = prefixes.national;
        config.dial.internationalPrefix = prefixes.international;
    }
    // Flags are stored as numbers; any nonzero value counts as on, and the same holds for
    // TonePulse below.
    config.dial.useCallingCard = settings.get(s::FlagUseCard) != 0;
    config.dial.ruleInternational = settings.get(s::CIR);
    config.dial.ruleLongDistance = settings.get(s::CLDR);
    config.dial.ruleLocal = settings.get(s::CLR);
    config.dial.cardNumber = settings.get(s::CN).value_or("");
    config.pulseDialling = settings.get(s::TonePulse) != 0;
    config.secondsBeforeNext = settings.get(s::SecBeforeNext);
    config.maxFaxSpeed = settings.get(s::MaxFaxSpeed);
    config.identity = {country, settings.get(s::CityCode), settings.get(s::FaxNumber)};
    config.sender = settings.get(s::Sender);
    config.workFolder = settings.installFolder() / names::kWorkFolder;
    // Only MonthFirst gives "mm-dd-yyyy"; every other date order gives "dd.mm.yyyy".
    config.dateFormat = settings.dateOrder() == DateOrder::MonthFirst ? "mm-dd-yyyy" : "dd.mm.yyyy";
    return config;
}

engine::ReceiveSettings receiveSettingsOf(const Settings& settings) {
    engine::ReceiveSettings receive;
    receive.inBox = settings.installFolder() / names::kInBox;
    receive.tiff = settings.get(s::FaxDocFormat) != 0;
    receive.identity = {settings.countryCode(), settings.get(s::CityCode),
                        settings.get(s::FaxNumber)};
    return receive;
}

}  // namespace pelmar::console
