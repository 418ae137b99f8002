/*
 * Tests telephony services. It covers turning canonical "+country (city) number" forms into
 * dialable strings for a dialing location, reading location and calling-card items, and the
 * country list. It also checks that device names are sanitized before they reach the settings
 * file, and that line devices are built from the Ports table under stable names. Finally it
 * exercises the portix flat functions, which drive one process-wide line over a ScriptedModem and
 * share state through portix::configure, so the last test resets it.
 */
#include "pelmar/line/telephony_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "pelmar/line/country_table.h"
#include "pelmar/line/portix.h"
#include "pelmar/line/scripted_modem.h"
#include "pelmar/platform/settings.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar::line {
namespace {

// A location with country code 7, city 495, national prefix 8 and international prefix 810.
DialingLocation moscow() {
    DialingLocation l;
    l.countryEntry = "Russia (7)";
    l.cityCode = "495";
    l.nationalPrefix = "8";
    l.internationalPrefix = "810";
    return l;
}

TEST(TelephonyServices, MakesCanonicalNumbersDialableFromTheLocation) {
    DialingLocation l = moscow();
    // Same country and city, so only the local number remains.
    EXPECT_EQ(dialableNumber("+7 (495) 123-45-67", l), "1234567");
    // Same country, other city: national prefix 8, then 812, then 7654321.
    EXPECT_EQ(dialableNumber("+7 (812) 765 4321", l), "88127654321");
    // Another country: international prefix 810, then 49, 30 and 1234567.
    EXPECT_EQ(dialableNumber("+49 (30) 1234567", l), "81049301234567");
    EXPECT_EQ(dialableNumber("5551234", l), "5551234");  // not canonical: as it is
    // "7" is taken from the entry "Russia (7)", the only field that holds it.
    EXPECT_EQ(locationInfo(LocationItem::countryCode, l), "7");
    EXPECT_EQ(locationInfo(LocationItem::cityCode, l), "495");
    EXPECT_EQ(locationInfo(LocationItem::countryEntry, l), "Russia (7)");
    // Without a calling card the card items write nothing; the dialog item never writes.
    for (LocationItem item : {LocationItem::cardName, LocationItem::cardInternationalRule,
                              LocationItem::cardLongDistanceRule, LocationItem::cardSameAreaRule,
                              LocationItem::locationDialog})
        EXPECT_FALSE(locationInfo(item, l)) << static_cast<int>(item);
    // With a card in use, the card items return their stored text.
    l.useCard = true;
    l.cardName = "Card";
    l.cardLongDistanceRule = "FG";
    EXPECT_EQ(locationInfo(LocationItem::cardName, l), "Card");
    EXPECT_EQ(locationInfo(LocationItem::cardLongDistanceRule, l), "FG");
}

TEST(TelephonyServices, CountryListHasEveryEntryInItsForm) {
    std::vector<std::string> list = portix::GetCList();
    EXPECT_EQ(list.size(), countries().size());
    EXPECT_NE(std::find(list.begin(), list.end(), "USA (1)"), list.end());
    EXPECT_NE(std::find(list.begin(), list.end(), "Russia (7)"), list.end());
    for (const std::string& entry : list)
        EXPECT_EQ(countryCodeOf(entry).empty(), false) << entry;
}

TEST(TelephonyServices, DeviceNamesCannotBreakTheSettingsFile) {
    pelmar::testing::TempFolder temp;
    Settings settings(temp / "home", UserConfig(temp / "config"));
    std::filesystem::create_directories(temp / "home");
    // The name carries a closing bracket, CR LF, a section header, a key with "=" and 200 extra
    // characters.
    std::string hostile = "Modem]\r\n[MODEM]\nTAPICOM=1 = x" + std::string(200, 'n');
    ASSERT_TRUE(storeSelectedDevice(settings, 2, hostile).ok());
    EXPECT_EQ(settings.get(setting::TAPIDevice), 2);
    std::string stored = settings.get(setting::TAPIDeviceName);
    // Cut to 79 characters, with each CR and LF turned into a space, as the prefix check below
    // shows.
    EXPECT_EQ(stored.size(), 79u);
    EXPECT_TRUE(stored.starts_with("Modem]  [MODEM] TAPICOM=1 = x"));
    // TAPICOM keeps its default, so the name did not create a key.
    EXPECT_EQ(settings.get(setting::TAPICOM), 0);  // nothing injected
    // Control bytes and surrounding spaces are removed, leaving an empty name.
    EXPECT_EQ(settingsSafeName("  \x01\x02  "), "");
}

TEST(TelephonyServices, LineDevicesAreThePortTableNamedByTheirStableNames) {
    pelmar::testing::TempFolder temp;
    pelmar::testing::ScriptedModem first, second;
    UserConfig config(temp / "config");
    ASSERT_TRUE(config.ensureFolder().ok());
    // COM1, COM2 and COM4 are configured; COM3 is absent.
    ASSERT_TRUE(config.registry()
                    .apply({{"Ports", "COM1", first.devicePath().string()},
                            {"Ports", "COM2", second.devicePath().string()},
                            {"Ports", "COM4", "/dev/ttyS9"}})
                    .ok());
    std::filesystem::create_directories(temp / "by-id");
    // The by-id link gives the first modem a stable name.
    std::filesystem::create_symlink(first.devicePath(),
                                    temp / "by-id" / "usb-ACME_Voice_Modem-if00");
    std::vector<LineDevice> devices = configuredLineDevices(config, temp / "by-id");
    ASSERT_EQ(devices.size(), 2u);  // COM3 is missing, so COM4 is not line device 3
    EXPECT_EQ(devices[0].device, first.devicePath());
    EXPECT_EQ(devices[0].name, "usb-ACME_Voice_Modem-if00");
    // The second modem has no link, so its device path serves as its name.
    EXPECT_EQ(devices[1].name, second.devicePath().string());

    std::vector<std::filesystem::path> present = availableSerialDevices(temp.path());
    // The temporary folder holds no serial devices.
    EXPECT_TRUE(present.empty());
}

TEST(Portix, FlatExportsWorkOverTheProcessLine) {
    pelmar::testing::TempFolder temp;
    pelmar::testing::ScriptedModem modem;
    modem.on("ATI", pelmar::testing::reply(std::string(50, 'q')));
    // One line device, with its lock folders and an 8000 ms ring gap.
    portix::configure({{temp / "lock", temp / "fallback"},
                       {{modem.devicePath(), "Line"}},
                       std::chrono::milliseconds(8000)});
    EXPECT_EQ(portix::CloseLineL(), 0);  // nothing open
    // The flat functions return 1 for success and 0 for refusal, as the second open shows.
    ASSERT_EQ(portix::OpenCommL(modem.devicePath().string()), 1);
    EXPECT_EQ(portix::OpenCommL(modem.devicePath().string()), 0);
    EXPECT_EQ(portix::GetBR(), 19200);
    std::string command = "ATI\r";
    EXPECT_EQ(portix::WriteCommL(std::as_bytes(std::span(command.data(), command.size()))), 4);
    ASSERT_TRUE(modem.waitForCommand("ATI", std::chrono::seconds(2)));
    // Waits up to about 500 ms for the 50 reply bytes to queue.
    for (int i = 0; i < 100 && portix::GetInQue() < 50; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::byte small[20];
    // 20 bytes read, leaving 50 - 20 = 30 queued.
    EXPECT_EQ(portix::ReadCommL(small), 20);
    EXPECT_EQ(portix::GetInQue(), 30);
    EXPECT_EQ(portix::CommAction(line::kClearInput), 1);
    EXPECT_EQ(portix::GetInQue(), 0);
    char cid[kCallerIdentityCapacity];
    // With no caller, 0 is returned and the field is empty.
    EXPECT_EQ(portix::GetCID(cid), 0);
    EXPECT_STREQ(cid, "");
    int notified = 0;
    portix::GetWnd([&](int code) { notified = code; });
    // `notified` is checked right away, so the callback has run by the time PU returns.
    EXPECT_EQ(portix::PU(), 1);
    EXPECT_EQ(notified, kRingNotification);
    EXPECT_EQ(portix::CloseLineL(), 1);
    EXPECT_EQ(portix::CloseLineL(), 0);

    // The current user's settings, here in a private folder.
    ::setenv("PELMAR_HOME", (temp / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (temp / "config").c_str(), 1);
    // The environment variables set above point the current user's settings into the temporary
    // folder.
    std::filesystem::create_directories(temp / "home");
    EXPECT_EQ(portix::SelectDevice(0), 1);
    // Only line device 0 is configured, so index 1 is refused.
    EXPECT_EQ(portix::SelectDevice(1), 0);
    Settings settings = Settings::forCurrentUser();
    // Selecting a device stores its configured name.
    EXPECT_EQ(settings.get(setting::TAPIDeviceName), "Line");
    ASSERT_TRUE(settings.set(setting::CountryCode, "Germany (49)").ok());
    // Item 4 gives the country code of the stored country entry.
    EXPECT_EQ(portix::GetCCInfo(4), "49");
    // The comments describe item 0 as yielding nothing when no calling card is in use; item 9
    // yields nothing as well.
    EXPECT_EQ(portix::GetCCInfo(0), std::nullopt);  // no calling card in use
    EXPECT_EQ(portix::GetCCInfo(9), std::nullopt);
    ASSERT_EQ(portix::OpenLineL(), 1);  // "TAPIDevice" 0
    EXPECT_EQ(portix::IsLineOpen(), 1);
    EXPECT_EQ(portix::MConnectL(), 1);
    EXPECT_EQ(portix::CloseLineL(), 1);
    ::unsetenv("PELMAR_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    // An empty configuration resets the process-wide line state for later tests.
    portix::configure({});
}

}  // namespace
}  // namespace pelmar::line
