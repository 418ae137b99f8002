// A session assembled from the installation's settings: what the file says reaches the
// transmitter and the receiver, and the country's prefixes stand in for empty ones.
#include "pelmar/console/session_settings.h"

#include <gtest/gtest.h>

#include "pelmar/platform/install_folder.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar::console {
namespace {

namespace s = pelmar::setting;

// The install folder and the user config folder are prepared before each test. Both are checked as
// expectations, so a failure is reported without stopping the test.
class SessionSettingsTest : public ::testing::Test {
  protected:
    SessionSettingsTest() : settings_(dir_ / "home", UserConfig(dir_ / "config")) {
        EXPECT_TRUE(prepareInstallFolder(dir_ / "home").ok());
        EXPECT_TRUE(settings_.config().ensureFolder().ok());
    }
    testing::TempFolder dir_;
    Settings settings_;
};

// The country is stored as a display name with its code in brackets, and only "7" reaches the
// identity. With NDD and IDD empty the dial prefixes are those dialPrefixesOf gives for that code;
// stored values replace them.
TEST_F(SessionSettingsTest, StoredValuesReachTheSession) {
    ASSERT_TRUE(settings_.set(s::CountryCode, "Russia (7)").ok());
    ASSERT_TRUE(settings_.set(s::CityCode, "495").ok());
    ASSERT_TRUE(settings_.set(s::FaxNumber, "1234567").ok());
    ASSERT_TRUE(settings_.set(s::Sender, "Acme Ltd").ok());
    ASSERT_TRUE(settings_.set(s::MaxFaxSpeed, 9600).ok());
    // TonePulse 1 gives pulse dialling and FaxDocFormat 1 gives TIFF reception, as the checks
    // below show.
    ASSERT_TRUE(settings_.set(s::TonePulse, 1).ok());
    ASSERT_TRUE(settings_.set(s::FaxDocFormat, 1).ok());

    engine::TransmitConfig transmit = transmitConfigOf(settings_);
    EXPECT_EQ(transmit.identity.countryCode, "7");
    EXPECT_EQ(transmit.identity.cityCode, "495");
    EXPECT_EQ(transmit.identity.faxNumber, "1234567");
    EXPECT_EQ(transmit.sender, "Acme Ltd");
    EXPECT_EQ(transmit.maxFaxSpeed, 9600);
    EXPECT_TRUE(transmit.pulseDialling);
    // The work and inbox folders are TFD and InBox under the home folder.
    EXPECT_EQ(transmit.workFolder, dir_ / "home" / "TFD");
    const engine::DialPrefixes russian = engine::dialPrefixesOf("7");
    EXPECT_EQ(transmit.dial.nationalPrefix, russian.national) << "empty NDD: the country's";
    EXPECT_EQ(transmit.dial.internationalPrefix, russian.international);

    engine::ReceiveSettings receive = receiveSettingsOf(settings_);
    EXPECT_EQ(receive.inBox, dir_ / "home" / "InBox");
    EXPECT_TRUE(receive.tiff);
    EXPECT_EQ(receive.identity.faxNumber, "1234567");

    ASSERT_TRUE(settings_.set(s::NDD, "9").ok());
    ASSERT_TRUE(settings_.set(s::IDD, "810").ok());
    transmit = transmitConfigOf(settings_);
    EXPECT_EQ(transmit.dial.nationalPrefix, "9");
    EXPECT_EQ(transmit.dial.internationalPrefix, "810");
}

}  // namespace
}  // namespace pelmar::console
