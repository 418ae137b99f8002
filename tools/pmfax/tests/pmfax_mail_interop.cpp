// pmfax mail as a new user meets it, against real servers on 127.0.0.1 (dovecot and the
// aiosmtpd test server): passwords stored from standard input, the account checked, the sample
// letter mailed and fetched back into InBox, and a refused login named by its exit status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "mail_servers.h"
#include "pelmar/platform/settings.h"
#include "pelmar/testing/temp_folder.h"
#include "pmfax_runner.h"

namespace fs = std::filesystem;
using pelmar::mail::testing::MailServers;
using pmfax::testing::CommandRun;
using pmfax::testing::Installation;

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every file under `folder` that holds `text`.
std::vector<fs::path> filesHolding(const fs::path& folder, const std::string& text) {
    // Searches every subfolder and reads each regular file whole, so an empty result means the
    // text appears nowhere under folder.
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && slurp(entry.path()).find(text) != std::string::npos)
            found.push_back(entry.path());
    return found;
}

// The installation's [EMAIL] settings written as the user would, through the settings.
void configureAccount(const pelmar::testing::TempFolder& folder, const MailServers& servers) {
    ::setenv("PELMAR_HOME", (folder.path() / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder.path() / "config").c_str(), 1);
    // The two variables set above point the settings at the same home and config folders that
    // Installation gives each run (folder/home and folder/config), so what is written here is what
    // pmfax reads.
    pelmar::Settings settings = pelmar::Settings::forCurrentUser();
    namespace s = pelmar::setting;
    ASSERT_TRUE(settings.set(s::POP3Server, servers.pop3().host));
    ASSERT_TRUE(settings.set(s::POP3Port, servers.pop3Port));
    // Both servers use STARTTLS with the test CA's file, and one user name is used for both the
    // POP3 and the SMTP login.
    ASSERT_TRUE(settings.set(s::POP3Security, "starttls"));
    ASSERT_TRUE(settings.set(s::User, servers.user));
    ASSERT_TRUE(settings.set(s::SMTPServer, servers.smtp().host));
    ASSERT_TRUE(settings.set(s::SMTPPort, servers.smtpPort));
    ASSERT_TRUE(settings.set(s::SMTPSecurity, "starttls"));
    ASSERT_TRUE(settings.set(s::SMTPUser, servers.user));
    ASSERT_TRUE(settings.set(s::MailSender, servers.address));
    ASSERT_TRUE(settings.set(s::CAFile, servers.caFile().string()));
}

// The steps depend on their order: setup creates the installation, the account and both passwords
// must exist before check, and fetch can only find what send left on the server.
TEST(PmfaxMail, NewUserStoresPasswordsChecksSendsAndFetchesTheLetter) {
    MailServers servers;
    ASSERT_TRUE(servers.ready()) << servers.problem();
    pelmar::testing::TempFolder folder;
    Installation installation(folder.path());
    CommandRun setup = installation.run({"setup", "--language", "en"});
    ASSERT_EQ(setup.status, 0) << setup.all();
    configureAccount(folder, servers);

    // Each password arrives on standard input followed by a newline; the run's combined output
    // must not contain it.
    for (const char* which : {"pop3", "smtp"}) {
        CommandRun stored =
            installation.run({"mail", "password", which}, {}, servers.password + "\n");
        EXPECT_EQ(stored.status, 0) << stored.all();
        EXPECT_EQ(stored.all().find(servers.password), std::string::npos);
    }
    // Kept only in the secrets file, never in clear in the settings.
    for (const char* stores : {"home", "config"})
        for (const fs::path& file : filesHolding(folder.path() / stores, servers.password))
            ADD_FAILURE() << "password in clear in " << file;

    CommandRun check = installation.run({"mail", "check"});
    EXPECT_EQ(check.status, 0) << check.all();
    EXPECT_NE(check.output.find("POP3: encrypted, certificate trusted, login accepted"),
              std::string::npos)
        << check.output;
    EXPECT_NE(check.output.find("SMTP: encrypted, certificate trusted, login accepted"),
              std::string::npos)
        << check.output;
    EXPECT_NE(check.output.find("STARTTLS"), std::string::npos) << "capabilities shown";
    // The certificate as the server presented it: the test CA's server certificate, three days.
    EXPECT_NE(check.output.find("Certificate: CN=localhost\n"), std::string::npos) << check.output;
    EXPECT_NE(check.output.find("issued by: CN=Test Mail CA"), std::string::npos) << check.output;
    // "valid until: " is 13 characters long, so parsing starts at until + 13; timegm reads the
    // parsed time as UTC, matching the literal UTC in the format.
    size_t until = check.output.find("valid until: ");
    ASSERT_NE(until, std::string::npos) << check.output;
    std::tm expiry{};
    ASSERT_NE(::strptime(check.output.c_str() + until + 13, "%Y-%m-%d %H:%M UTC", &expiry),
              nullptr)
        << check.output;
    // Seconds until expiry divided by 86400 give days; a three-day certificate checked a few
    // minutes after the servers start gives about 2.99, inside the 2.9 to 3.1 window.
    double days = std::difftime(::timegm(&expiry), std::time(nullptr)) / 86400;
    EXPECT_GT(days, 2.9);
    EXPECT_LT(days, 3.1);
    EXPECT_EQ(check.all().find(servers.password), std::string::npos);

    const fs::path letter = fs::path(PELMAR_SOURCE_DIR) / "samples" / "letter.tif";
    CommandRun sent = installation.run({"mail", "send", "--to", servers.address, letter.string()});
    ASSERT_EQ(sent.status, 0) << sent.all();
    // The server's message count is 1 after the send and must drop to 0 after the fetch below.
    EXPECT_EQ(servers.messageCount(), 1);

    CommandRun fetched = installation.run({"mail", "fetch", "--trace"});
    ASSERT_EQ(fetched.status, 0) << fetched.all();
    EXPECT_NE(fetched.output.find("Faxes stored in InBox: 1, mail left on the server: 0"),
              std::string::npos)
        << fetched.output;
    // With --trace the fetch's standard error is searched for the password too.
    EXPECT_EQ(fetched.errors.find(servers.password), std::string::npos) << "trace masks PASS";
    EXPECT_EQ(servers.messageCount(), 0) << "deleted once stored";
    const fs::path inbox = folder.path() / "home" / "InBox";
    EXPECT_EQ(slurp(inbox / "letter.tif"), slurp(letter)) << "the very bytes mailed";

    CommandRun journal = installation.run({"journal"});
    EXPECT_EQ(journal.status, 0) << journal.all();
    EXPECT_NE(journal.output.find("letter.tif"), std::string::npos) << journal.output;
}

// The steps run in order on one installation: a fetch before any account exists expects 1, a wrong
// stored password expects 5, and a CA that did not issue the server's certificate expects 4.
TEST(PmfaxMail, RefusalsAndMissingSettingsHaveTheirExitStatus) {
    MailServers servers;
    ASSERT_TRUE(servers.ready()) << servers.problem();
    pelmar::testing::TempFolder folder;
    Installation installation(folder.path());
    // Russian is chosen at setup, so the messages below are matched in Russian.
    ASSERT_EQ(installation.run({"setup", "--language", "ru"}).status, 0);

    CommandRun unset = installation.run({"mail", "fetch"});
    EXPECT_EQ(unset.status, 1) << unset.all();
    // The error names the missing setting by its key.
    EXPECT_NE(unset.errors.find("POP3Server"), std::string::npos) << unset.errors;

    configureAccount(folder, servers);
    // Storing a wrong password still succeeds; only the fetch's login shows the refusal.
    ASSERT_EQ(installation.run({"mail", "password", "pop3"}, {}, "wrong\n").status, 0);
    CommandRun refused = installation.run({"mail", "fetch"});
    EXPECT_EQ(refused.status, 5) << refused.all();
    EXPECT_NE(refused.errors.find("Вход отклонён"), std::string::npos) << refused.errors;

    // This writes through the test process's own settings, which the environment set in
    // configureAccount points at this installation's config folder.
    ASSERT_TRUE(pelmar::Settings::forCurrentUser().set(pelmar::setting::CAFile,
                                                       servers.otherCaFile().string()));
    CommandRun untrusted = installation.run({"mail", "check"});
    EXPECT_EQ(untrusted.status, 4) << untrusted.all();
    EXPECT_NE(untrusted.output.find("Сертификат не признан"), std::string::npos)
        << untrusted.output;
    // What was refused is shown, so that the user can see whose certificate it is.
    EXPECT_NE(untrusted.output.find("Сертификат: CN=localhost"), std::string::npos)
        << untrusted.output;
}

}  // namespace
