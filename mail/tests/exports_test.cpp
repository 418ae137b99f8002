// The flat operations over the process-wide workers and socket, with the account's transport
// taken from the settings of the installation the environment names.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <thread>

#include "mail_interop_support.h"
#include "pelmar/mail/mail_exports.h"
#include "pelmar/platform/settings.h"

namespace fs = std::filesystem;
using namespace pelmar::mail;
using namespace pelmar::mail::testing;

namespace {

// Polls every 50 ms, up to 600 times (about 30 s), and returns false if the condition never held.
bool waitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 600; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace

TEST(MailExports, WorkersSocketAndCodingThroughTheFlatOperations) {
    MailServers servers;
    ASSERT_TRUE(servers.ready()) << servers.problem();
    Installation install;
    fs::path config = install.folder.path() / "config";
    ::setenv("PELMAR_HOME", install.folder.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    fs::create_directories(config / "pelmar");
    // The settings are expected to resolve to the temporary installation through the two
    // environment variables; the next check confirms this before any setting is written.
    pelmar::Settings settings = pelmar::Settings::forCurrentUser();
    ASSERT_EQ(settings.installFolder(), install.folder.path());
    namespace s = pelmar::setting;
    // The account's transport comes only from these settings: POP3 with STARTTLS on the plain
    // port, SMTP with implicit TLS on the SMTPS port, both trusting the test CA.
    ASSERT_TRUE(settings.set(s::Language, 1));
    ASSERT_TRUE(settings.set(s::POP3Port, servers.pop3Port));
    ASSERT_TRUE(settings.set(s::POP3Security, "starttls"));
    ASSERT_TRUE(settings.set(s::SMTPPort, servers.smtpsPort));
    ASSERT_TRUE(settings.set(s::SMTPSecurity, "tls"));
    ASSERT_TRUE(settings.set(s::SMTPUser, servers.user));
    ASSERT_TRUE(settings.set(s::SMTPPW, servers.password));
    ASSERT_TRUE(settings.set(s::CAFile, servers.caFile().string()));

    // Send (the old port 25 means the account's port), then fetch what was sent.
    fs::path fax = install.folder.path() / "OutBox.tif";
    pelmar::testing::writeFile(fax, threePageTiff());
    // A return of 1 means the SMTP worker was started; a second call made while it still runs
    // returns 0.
    ASSERT_EQ(SendMailAuto("localhost", 25, servers.address, servers.address, "pelmar: fax",
                           "Automated delivery", fax.string()),
              1);
    EXPECT_EQ(
        SendMailAuto("localhost", 25, servers.address, servers.address, "x", "y", fax.string()),
        0);  // one SMTP worker at a time
    ASSERT_TRUE(waitUntil([] { return !IsOutThreadRunning(); }));
    EXPECT_EQ(LastOutResult().outcome, WorkerOutcome::Sent) << LastOutResult().text;
    // Outbound progress counts the fax file's bytes, so done and total both end at its size.
    EXPECT_EQ(OutWorkerProgress().done, fs::file_size(fax));
    EXPECT_EQ(OutWorkerProgress().total, fs::file_size(fax));
    ASSERT_EQ(GetMailAuto("localhost", 110, servers.user, servers.password, "pelmar: fax"), 1);
    ASSERT_TRUE(waitUntil([] { return !IsInThreadRunning(); }));
    EXPECT_EQ(LastInResult().outcome, WorkerOutcome::Stored) << LastInResult().text;
    // The fetched mail carries the encoded fax plus headers, so its total is larger than the file.
    EXPECT_GT(InWorkerProgress().total, fs::file_size(fax));
    EXPECT_EQ(InWorkerProgress().done, InWorkerProgress().total);
    EXPECT_EQ(pelmar::testing::readFile(install.inbox() / "OutBox.tif"), threePageTiff());
    // A wrong password still starts the worker (1); the refusal shows only in LastInResult once
    // the worker has ended.
    ASSERT_EQ(GetMailAuto("localhost", 110, servers.user, "wrong", ""), 1);
    ASSERT_TRUE(waitUntil([] { return !IsInThreadRunning(); }));
    EXPECT_EQ(LastInResult().outcome, WorkerOutcome::Failed);
    EXPECT_EQ(LastInResult().text.rfind("Login refused", 0), 0u) << LastInResult().text;

    // The socket: implicit TLS to the POP3S port, a whole command, the peer's close.
    EXPECT_EQ(SockConnect("name.invalid", 995), 1);
    // Connect codes as expected here: 1 for a name that does not resolve, 10 for an established
    // TLS session, and 4 once the trusted CA no longer matches the server.
    ASSERT_EQ(SockConnect("localhost", servers.pop3sPort), 10);
    char buffer[512];
    long got = SockGet(buffer);
    ASSERT_GT(got, 0);
    EXPECT_EQ(std::string(buffer, 3), "+OK");
    std::string quit = "QUIT\r\n";
    EXPECT_EQ(SockSend(quit), quit.size());
    got = SockGet(buffer);
    ASSERT_GT(got, 0);
    EXPECT_EQ(std::string(buffer, 3), "+OK");
    // After QUIT the server closes, which SockGet reports as 0 bytes; after SockClose it reports
    // 10000 plus ENOTCONN.
    EXPECT_EQ(SockGet(buffer), 0);
    SockClose();
    EXPECT_EQ(SockGet(buffer), 10000 + ENOTCONN);
    ASSERT_TRUE(settings.set(s::CAFile, servers.otherCaFile().string()));
    EXPECT_EQ(SockConnect("localhost", servers.pop3sPort), 4);

    // uuencode through the work file.
    ASSERT_EQ(AtEncode(fax), 1);
    // AtEncode leaves its result in the work file ~mlat.bin under TFD, and the header names the
    // source file with mode 664.
    std::string work = pelmar::testing::readFile(install.folder.path() / "TFD" / "~mlat.bin");
    EXPECT_EQ(work.rfind("begin 664 OutBox.tif\n", 0), 0u);
    EXPECT_EQ(AtDecode(work, install.folder.path() / "decoded.tif"), 1);
    EXPECT_EQ(pelmar::testing::readFile(install.folder.path() / "decoded.tif"), threePageTiff());
    // Half of the encoded text must fail with 0 and leave no output file behind.
    EXPECT_EQ(AtDecode(work.substr(0, work.size() / 2), install.folder.path() / "cut.tif"), 0);
    EXPECT_FALSE(fs::exists(install.folder.path() / "cut.tif"));
    EXPECT_EQ(AtEncode(install.folder.path() / "missing.tif"), 0);
    ::unsetenv("PELMAR_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
}
