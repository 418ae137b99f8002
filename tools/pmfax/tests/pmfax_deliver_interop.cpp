// pmfax deliver as a new user meets it, against real mail servers on 127.0.0.1 and the virtual
// line: a received fax mailed on as a TIFF that Python's email module and tiffinfo read, mailed
// faxes from forged senders refused, and the trusted one faxed to the remote machine.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "mail_servers.h"
#include "pelmar/imaging/page_header_line.h"
#include "pelmar/imaging/page_image.h"
#include "pelmar/imaging/tiff_writer.h"
#include "pelmar/platform/base64.h"
#include "pelmar/platform/clock.h"
#include "pelmar/platform/settings.h"
#include "pelmar/records/journal_record.h"
#include "pelmar/records/journal_writer.h"
#include "pelmar/records/record_store.h"
#include "pelmar/testing/temp_folder.h"
#include "interop_support.h"
#include "pelmar/vline/virtual_line.h"
#include "pmfax_runner.h"

namespace fs = std::filesystem;
namespace journal = pelmar::records::journal;
using pelmar::mail::testing::MailServers;
using pelmar::mail::testing::runProgram;
using pmfax::testing::CommandRun;
using pmfax::testing::Installation;
using pmfax::testing::RunOptions;

namespace {

// Reads the whole file as raw bytes, so TIFF data and mail text come back unchanged; a file that
// cannot be opened gives an empty string.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Truncates any earlier content, and binary mode keeps the shell script's "\n" line ends exact.
void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A mail with a TIFF attached, as a mail program would write it.
std::string mailFrom(const std::string& from, const std::string& subject, const std::string& name,
                     const std::string& tiff) {
    // Splits the base64 text into 76-character CRLF lines, the MIME line limit; for example, 200
    // encoded characters become lines of 76, 76 and 48.
    std::string encoded = pelmar::encodeBase64(tiff);
    std::string lines;
    for (std::size_t i = 0; i < encoded.size(); i += 76)
        lines += encoded.substr(i, 76) + "\r\n";
    // Builds a two-part multipart/mixed mail with boundary "b": a plain-text body and then the
    // TIFF attachment under the given file name, closed by "--b--".
    return "From: " + from + "\r\nTo: fax@localhost\r\nSubject: " + subject +
           "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
           "--b\r\nContent-Type: text/plain\r\n\r\nPlease fax.\r\n--b\r\nContent-Type: image/tiff\r\n"
           "Content-Disposition: attachment; filename=\"" + name +
           "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + lines + "--b--\r\n";
}

// The notes of the journal's records by file name (the first record of each: a forwarded fax
// also has the record of its mail).
std::map<std::string, std::string> notes(const fs::path& home) {
    // Record file 3 is the journal that the test creates with createDB(3); record n starts at n *
    // kRecordSize, and try_emplace keeps the first record seen for each file name, so a later
    // record with the same name does not overwrite it.
    std::map<std::string, std::string> out;
    pelmar::records::RecordStore store(home);
    pelmar::records::LoadedRecords loaded = store.fileOf(3)->load();
    for (std::uint32_t n = 0; n < loaded.result.count; ++n) {
        journal::JournalEntry entry =
            journal::readJournalRecord(loaded.records.substr(n * journal::kRecordSize));
        out.try_emplace(entry.fileName, entry.note);
    }
    return out;
}

// Sets up mail servers, a virtual line and an installation, adds one rule in each direction, then
// runs one delivery cycle over two received faxes and five mails and checks the counts, the
// journal notes, the pages on the remote machine and the forwarded TIFF.
TEST(PmfaxDeliver, FaxMailedOnAsTiffAndOnlyTheTrustedSendersMailGoesToTheLine) {
    MailServers servers;
    ASSERT_TRUE(servers.ready()) << servers.problem();
    pelmar::testing::TempFolder folder;
    Installation installation(folder.path());
    // The remote fax machine at 5551234 takes one call.
    const std::string port = (folder.path() / ("ttyDeliver" + std::to_string(::getpid()))).string();
    const fs::path remotePages = folder.path() / "remote.tif";
    std::string lineError;
    // The remote machine receives as number 5551234, writes its pages to remotePages and takes a
    // single call, so a second dial would find no answer.
    auto line = pelmar::vline::VirtualLine::start(
        {"--modem", port + "=100", "--machine",
         "role=receive,number=5551234,file=" + remotePages.string() +
             ",result=" + (folder.path() / "results.txt").string(),
         "--calls", "1", "--timeout", "100"},
        folder.path().string(), &lineError);
    ASSERT_TRUE(line) << lineError;
    ASSERT_EQ(installation.run({"setup", "--language", "en", "--port", port}).status, 0);
    ::setenv("PELMAR_HOME", installation.home().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder.path() / "config").c_str(), 1);
    {
        // The environment variables set just above point the current user's settings into the
        // temporary installation and config folder, so every value written here stays inside the
        // test folder.
        pelmar::Settings settings = pelmar::Settings::forCurrentUser();
        namespace s = pelmar::setting;
        ASSERT_TRUE(settings.set(s::POP3Server, servers.pop3().host));
        ASSERT_TRUE(settings.set(s::POP3Port, servers.pop3Port));
        ASSERT_TRUE(settings.set(s::POP3Security, "starttls"));
        ASSERT_TRUE(settings.set(s::User, servers.user));
        ASSERT_TRUE(settings.set(s::SMTPServer, servers.smtp().host));
        ASSERT_TRUE(settings.set(s::SMTPPort, servers.smtpPort));
        ASSERT_TRUE(settings.set(s::SMTPSecurity, "starttls"));
        ASSERT_TRUE(settings.set(s::SMTPUser, servers.user));
        ASSERT_TRUE(settings.set(s::MailSender, servers.address));
        ASSERT_TRUE(settings.set(s::CAFile, servers.caFile().string()));
        ASSERT_TRUE(settings.set(s::DUPConnectionName, "Office"));
    }
    // Each password is fed on standard input with a trailing newline, once for POP3 and once for
    // SMTP.
    for (const char* which : {"pop3", "smtp"})
        ASSERT_EQ(installation.run({"mail", "password", which}, {}, servers.password + "\n").status, 0);
    // NetworkManager as a machine with the office connection up would answer.
    const fs::path nmcli = folder.path() / "nmcli";
    // The stub prints the "Office" connection as activated only when its fifth argument is "show"
    // and exits 0 in every case.
    writeText(nmcli, "#!/bin/sh\n[ \"$5\" = show ] && echo 'Office:gsm:ttyUSB0:activated'\nexit 0\n");
    fs::permissions(nmcli, fs::perms::owner_all);
    // Only the delivery cycles get the stub nmcli; the other commands run without it.
    RunOptions withNetwork;
    withNetwork.environment["PELMAR_NMCLI"] = nmcli.string();

    // Fax-to-mail rule: faxes from +7 495 1234567 are mailed to the servers' address, which the
    // list below shows as fax@localhost.
    ASSERT_EQ(installation.run({"deliver", "rules", "add", "fm", "+7 495 1234567", servers.address})
                  .status, 0);
    CommandRun mf = installation.run({"deliver", "rules", "add", "mf", "boss@co.com", "5551234"});
    ASSERT_EQ(mf.status, 0) << mf.all();
    std::size_t shown = mf.output.find("Secret word (shown once): ");
    ASSERT_NE(shown, std::string::npos) << mf.output;
    // The secret is the 12 characters after the 26-character prefix "Secret word (shown once): ".
    const std::string secret = mf.output.substr(shown + 26, 12);
    // Every regular file under the home must lack the secret in plain text.
    for (const fs::path& file : fs::recursive_directory_iterator(installation.home())) {
        if (fs::is_regular_file(file)) {
            EXPECT_EQ(slurp(file).find(secret), std::string::npos) << "secret in clear in " << file;
        }
    }
    CommandRun list = installation.run({"deliver", "rules", "list"});
    EXPECT_NE(list.output.find("1  FM  +7 495 1234567 -> fax@localhost"), std::string::npos)
        << list.output;
    EXPECT_NE(list.output.find("2  MF  boss@co.com -> 5551234"), std::string::npos) << list.output;
    CommandRun refusedOn = installation.run({"deliver", "on"});
    EXPECT_EQ(refusedOn.status, 1);
    EXPECT_NE(refusedOn.errors.find("Auto delivering server operates\n"
                                    "together with the answering machine only"),
              std::string::npos)
        << refusedOn.all();
    ASSERT_TRUE(pelmar::Settings::forCurrentUser().set(pelmar::setting::ARMOn, true));
    CommandRun on = installation.run({"deliver", "on"});
    ASSERT_EQ(on.status, 0) << on.all();
    EXPECT_NE(on.output.find("Delivery server: on\n  interval: 5 min\n"), std::string::npos)
        << on.output;

    // Two short pages with a black bar each (short pages keep the call on the line brief).
    pelmar::imaging::TiffWriter writer;
    std::string writeError;
    std::vector<pelmar::imaging::PageImage> ours;
    for (int pageNumber = 0; pageNumber < 2; ++pageNumber) {
        // Each page is 1728 by 80 pixels with a black bar on rows 20 to 39: columns 100 to 299 on
        // page 0 and 400 to 599 on page 1, so the pages can be told apart on the far side.
        pelmar::imaging::PageImage page = pelmar::imaging::PageImage::filled(1728, 80);
        for (int y = 20; y < 40; ++y)
            for (int x = 100 + 300 * pageNumber; x < 300 + 300 * pageNumber; ++x)
                page.setPixel(x, y, false);
        ASSERT_TRUE(writer.addPage(page, 98, &writeError)) << writeError;
        ours.push_back(page);
    }
    // finish returns the complete multi-page TIFF that serves as both the received fax and the
    // mail attachment.
    std::optional<std::string> written = writer.finish(&writeError);
    ASSERT_TRUE(written) << writeError;
    const std::string tiff = *written;
    // Two received faxes: from the rule's number, and from a station that merely holds it.
    pelmar::records::RecordStore store(installation.home());
    // Creates the journal file that notes() reads back.
    ASSERT_TRUE(store.createDB(3).ok());
    pelmar::LocalDateTime now = pelmar::SystemClock().localNow();
    // Only "received.tif" matches the rule's number exactly; "spoofed.tif" has the number plus "
    // 00" and must not be mailed on.
    for (auto [name, station] : {std::pair{"received.tif", "+7 495 1234567"},
                                 std::pair{"spoofed.tif", "+7 495 1234567 00"}}) {
        fs::path file = installation.home() / "InBox" / name;
        writeText(file, tiff);
        ASSERT_TRUE(journal::appendJournalEvent(
                        store,
                        journal::faxReceivedEvent(file.string(), now, 2, journal::Resolution::Normal,
                                                  journal::Outcome::Received, station, ""),
                        {}).ok());
    }
    // Mailed faxes: the trusted sender and four forgeries.
    const std::string subject = "pelmar: fax " + secret;
    // The trusted sender in different letter case, with the secret in the subject.
    servers.deliver(mailFrom("The Boss <Boss@Co.com>", subject, "good.tif", tiff));
    // The forgeries are a look-alike domain, the address only in the display name, two addresses
    // in one From, and the right address without the secret.
    servers.deliver(mailFrom("x <boss@co.com.evil.net>", subject, "lookalike.tif", tiff));
    servers.deliver(mailFrom("\"boss@co.com\" <evil@x.net>", subject, "named.tif", tiff));
    servers.deliver(mailFrom("Evil <evil@x.net>, Boss <boss@co.com>", subject, "two.tif", tiff));
    servers.deliver(mailFrom("boss@co.com", "pelmar: fax", "nosecret.tif", tiff));

    CommandRun once = installation.run({"deliver", "--once"}, withNetwork);
    EXPECT_EQ(once.status, 0) << once.all();
    // Expected counts: one fax mailed on (received.tif), one mail faxed (good.tif), and the four
    // forgeries refused.
    EXPECT_NE(once.output.find("mailed on: 1, faxed: 1, refused: 4, failed: 0"), std::string::npos)
        << once.all();
    EXPECT_NE(once.output.find("Faxing to 5551234"), std::string::npos) << once.all();
    // Searches for a second "Faxing to" after the first and must find none.
    EXPECT_EQ(once.output.find("Faxing to", once.output.find("Faxing to") + 1), std::string::npos)
        << "only the trusted mail reaches the line";
    // The secret appears in neither the output nor the errors, although it is in every subject.
    EXPECT_EQ(once.all().find(secret), std::string::npos) << "the secret is never traced";

    // Missing names read as "" through operator[], so spoofed.tif must have no note or an empty
    // one.
    std::map<std::string, std::string> after = notes(installation.home());
    EXPECT_EQ(after["received.tif"], "Done");
    EXPECT_EQ(after["spoofed.tif"], "");
    EXPECT_EQ(after["good.tif"], "Done");
    // The virtual line must finish its one call and exit with 0 within 30 seconds.
    EXPECT_EQ(line->wait(std::chrono::seconds(30)), 0);
    // The remote machine holds the mailed pages in order: below the header line, each page's
    // black bar where the mailed page has it and nowhere else (the rows are scaled to the
    // line's resolution, so bars are compared by their columns).
    const std::vector<vline::testing::Page> theirs = vline::testing::readTiffPages(remotePages);
    ASSERT_EQ(theirs.size(), ours.size());
    for (std::size_t i = 0; i < theirs.size(); ++i) {
        std::array<long, 2> blackInBar{0, 0};
        // Rows start below the header rows added when sending, so only the mailed content counts;
        // page i must have black in its own bar and none in the other bar.
        for (std::size_t y = pelmar::imaging::kHeaderRows; y < theirs[i].rows.size(); ++y)
            for (std::size_t bar = 0; bar < 2; ++bar)
                for (std::size_t x = 100 + 300 * bar; x < 300 + 300 * bar; ++x)
                    blackInBar[bar] += theirs[i].rows[y][x];
        EXPECT_GT(blackInBar[i], 0) << "page " << i + 1;
        EXPECT_EQ(blackInBar[1 - i], 0) << "page " << i + 1;
    }

    // The forwarded fax is the one mail left in the mailbox: its TIFF as a mail reader finds it.
    ASSERT_EQ(servers.messageCount(), 1);
    fs::path message;
    // With one message left, the last entry found in "new" or "cur" is that message.
    for (const char* sub : {"new", "cur"})
        for (const auto& entry : fs::directory_iterator(servers.maildir() / sub))
            message = entry.path();
    const fs::path extracted = folder.path() / "extracted.tif";
    // Python's email module parses the message and decodes the first image/tiff part into
    // extracted.tif.
    ASSERT_EQ(runProgram({"python3", "-c",
                          "import email,sys\n"
                          "m=email.message_from_binary_file(open(sys.argv[1],'rb'))\n"
                          "p=[x for x in m.walk() if x.get_content_type()=='image/tiff']\n"
                          "open(sys.argv[2],'wb').write(p[0].get_payload(decode=True))\n",
                          message.string(), extracted.string()}),
              0);
    const fs::path info = folder.path() / "tiffinfo.txt";
    ASSERT_EQ(runProgram({"tiffinfo", extracted.string()}, info), 0);
    std::string text = slurp(info);
    std::size_t pages = 0;
    // tiffinfo prints one "TIFF Directory" heading per page, so counting them gives the page
    // count.
    for (std::size_t at = text.find("TIFF Directory"); at != std::string::npos;
         at = text.find("TIFF Directory", at + 1))
        ++pages;
    EXPECT_EQ(pages, 2u) << text;

    // A second cycle finds nothing new to do.
    CommandRun again = installation.run({"deliver", "--once"}, withNetwork);
    // The received fax is already noted and the mails are gone, so all counts stay at zero.
    EXPECT_NE(again.output.find("mailed on: 0, faxed: 0, refused: 0"), std::string::npos)
        << again.all();
}

}  // namespace
