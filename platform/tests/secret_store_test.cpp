#include "pelmar/platform/secret_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "pelmar/testing/temp_folder.h"

namespace pelmar {
namespace {

using pelmar::testing::readFile;
using pelmar::testing::TempFolder;

TEST(SecretStoreTest, AnyByteRoundTripsInAnOwnerOnlyFile) {
    TempFolder dir;
    SecretStore store(dir / "secrets.ini");
    std::string secret("a\0b\r\nc=d\xff\x80", 10);
    ASSERT_TRUE(store.set("PW", secret).ok());
    EXPECT_EQ(store.get("PW"), secret);
    struct stat info {};
    ASSERT_EQ(::stat((dir / "secrets.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(readFile(dir / "secrets.ini").find("c=d"), std::string::npos);
    EXPECT_FALSE(store.get("CN").has_value());
}

TEST(SecretStoreTest, PinIsKeptAsSaltedHash) {
    TempFolder dir;
    SecretStore store(dir / "secrets.ini");
    // Eight digits: a four-digit PIN turns up by chance in the 96 hex digits of salt and hash
    // about once in 700 runs, which made the "not in clear" check below fail now and then.
    ASSERT_TRUE(store.setPin("AMPinCode", "73194628").ok());
    EXPECT_TRUE(store.hasPin("AMPinCode"));
    EXPECT_TRUE(store.pinMatches("AMPinCode", "73194628"));
    EXPECT_FALSE(store.pinMatches("AMPinCode", "73194629"));
    EXPECT_FALSE(store.pinMatches("AMPinCode", ""));
    auto stored = store.get("AMPinCode");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->find("73194628"), std::string::npos);
    // Two stores of the same PIN differ (salted).
    ASSERT_TRUE(store.setPin("Other", "73194628").ok());
    EXPECT_NE(store.get("Other"), stored);
    ASSERT_TRUE(store.setPin("AMPinCode", "").ok());
    EXPECT_FALSE(store.hasPin("AMPinCode"));
}

}  // namespace
}  // namespace pelmar
