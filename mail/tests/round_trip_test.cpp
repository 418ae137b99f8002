// Our SMTP client to aiosmtpd, into a maildir, out through dovecot to our POP3 client: the
// attachment's bytes come back identical in both encodings.
#include <gtest/gtest.h>

#include <algorithm>

#include "mail_interop_support.h"
#include "pelmar/mail/mime_parser.h"
#include "pelmar/mail/pop3_session.h"

namespace fs = std::filesystem;
using namespace pelmar::mail;
using namespace pelmar::mail::testing;

namespace {

// Each byte is (i*37 + 11) & 0xFF, so byte 0 is 11 and byte 1 is 48; the pattern repeats every 256
// bytes.
std::string patternBytes(std::size_t size) {
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i)
        bytes += static_cast<char>((i * 37 + 11) & 0xFF);
    return bytes;
}

// Every message in the mailbox, read through our POP3 client.
std::vector<ParsedMail> fetchAll(const MailServers& servers) {
    // Opens a session, asks STAT for the count, and retrieves messages 1 up to that count with a
    // 64 MiB limit each. Nothing is deleted. EXPECT failures let it carry on and return whatever
    // it read.
    MailConnection connection;
    Pop3Session session(connection);
    std::vector<ParsedMail> mails;
    EXPECT_TRUE(session.open(servers.pop3(), servers.user, servers.password).ok());
    MailboxStatus status;
    EXPECT_TRUE(session.stat(status).ok());
    for (int n = 1; n <= status.messages; ++n) {
        std::string text;
        EXPECT_TRUE(session.retrieve(n, text, 64 << 20).ok());
        mails.push_back(parseMail(std::move(text)));
    }
    session.quit();
    return mails;
}

// Progress calls for one transfer: never backwards, never past the total, ending whole.
void expectProgressTo(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& calls,
                      std::uint64_t total) {
    // An empty list fails at once, because calls.back() below needs at least one element.
    ASSERT_FALSE(calls.empty());
    std::uint64_t last = 0;
    for (auto [done, all] : calls) {
        EXPECT_EQ(all, total);
        EXPECT_GE(done, last);
        EXPECT_LE(done, all);
        last = done;
    }
    EXPECT_EQ(calls.back().first, total);
}

}  // namespace

TEST(MailRoundTrip, AttachmentsOfEverySizeComeBackIdenticalInBothEncodings) {
    MailServers servers;
    ASSERT_TRUE(servers.ready()) << servers.problem();
    Installation install;
    // 0 and 1 are the smallest files, and 45 and 90 are one and two whole uuencode lines of 45
    // bytes. 14 ends base64 on a group of two bytes, and 59 is just past one base64 line of 57
    // bytes.
    const std::vector<std::size_t> sizes = {0, 1, 14, 45, 59, 90};
    std::vector<std::pair<std::string, std::string>> sent;  // name, bytes
    for (AttachmentEncoding encoding : {AttachmentEncoding::Mime, AttachmentEncoding::Uuencode}) {
        for (std::size_t size : sizes) {
            // The m or u prefix keeps names distinct between the two encodings. The checks below
            // pair each fetched mail with sent[i] by position and compare this name.
            std::string name = std::string(encoding == AttachmentEncoding::Mime ? "m" : "u") +
                               std::to_string(size) + ".bin";
            fs::path file = install.folder.path() / name;
            pelmar::testing::writeFile(file, patternBytes(size));
            // The body has a lone dot line and a line that starts with two dots. These must
            // survive SMTP dot-stuffing and come back unchanged, apart from CRLF line ends.
            SendJob job{servers.address,
                        {servers.address},
                        "pelmar: fax " + name,
                        "first line\n.\n..two dots\nlast line",
                        file,
                        encoding};
            SendResult result = sendFaxMail(smtpAccount(servers), job, install.context());
            ASSERT_TRUE(result.error.ok()) << name << ": " << result.error.detail;
            sent.emplace_back(name, patternBytes(size));
        }
    }
    std::vector<ParsedMail> mails = fetchAll(servers);
    ASSERT_EQ(mails.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        // The mailbox keeps delivery order.
        const ParsedMail& mail = mails[i];
        SCOPED_TRACE(sent[i].first);
        EXPECT_FALSE(mail.damaged) << mail.problem;
        ASSERT_EQ(mail.attachments.size(), 1u);
        EXPECT_EQ(mail.attachments[0].name, sent[i].first);
        EXPECT_EQ(attachmentBytes(mail.attachments[0]), sent[i].second);
        EXPECT_EQ(mail.text, "first line\r\n.\r\n..two dots\r\nlast line");
        EXPECT_EQ(mail.from, servers.address);
        EXPECT_FALSE(mail.date.empty());
        EXPECT_FALSE(mail.messageId.empty());
    }
    // One journal record per mail sent.
    auto records = install.journal();
    // Only sends happened in this test, so every record must be an OK of kind '4'.
    ASSERT_EQ(records.size(), sent.size());
    for (const auto& record : records) {
        EXPECT_EQ(record.result, "OK");
        EXPECT_EQ(record.kind, '4');
    }
}

TEST(MailRoundTrip, AThreePageTiffIsStoredInInBoxWithOneRecordInBothEncodings) {
    MailServers servers;
    ASSERT_TRUE(servers.ready()) << servers.problem();
    Installation install;
    std::string tiff = threePageTiff();
    ASSERT_GT(tiff.size(), 1000u);
    // Both files are sent from an OutBox folder inside the installation, one per encoding. Their
    // names are the names checked later in InBox.
    fs::path outbox = install.folder.path() / "OutBox";
    fs::create_directories(outbox);
    for (const char* name : {"fax.tif", "old.tif"}) {
        pelmar::testing::writeFile(outbox / name, tiff);
        SendJob job{servers.address,
                    {servers.address},
                    "Pelmar: FAX",
                    "Здравствуйте",
                    outbox / name,
                    std::string(name) == "fax.tif" ? AttachmentEncoding::Mime
                                                   : AttachmentEncoding::Uuencode};
        ASSERT_TRUE(sendFaxMail(smtpAccount(servers), job, install.context()).error.ok());
        // Progress is taken after each send, so each list covers one transfer and must end at the
        // file's own size.
        expectProgressTo(install.takeProgress(), tiff.size());
    }
    // The fetch uses implicit TLS and a lower-case filter that must still match the subject
    // Pelmar: FAX. On failure the client trace and dovecot's log are printed.
    FetchResult fetched =
        fetchFaxMail(pop3Account(servers, Security::Tls), "pelmar: fax", install.context());
    ASSERT_TRUE(fetched.error.ok()) << fetched.error.detail << "\n"
                                    << install.trace() << servers.dovecotLog();
    EXPECT_EQ(fetched.stored, 2);
    EXPECT_EQ(servers.messageCount(), 0);
    // Each mail's progress runs up to its whole size (more than the file: base64 and headers).
    auto progress = install.takeProgress();
    ASSERT_FALSE(progress.empty());
    // The two mails' progress calls are told apart by their totals: the second mail starts at the
    // first call whose total differs from the first call's. This works only while the MIME and
    // uuencode mails differ in size.
    auto secondStart = std::find_if(progress.begin() + 1, progress.end(),
                                    [&](auto call) { return call.second != progress[0].second; });
    for (auto mail :
         {std::vector(progress.begin(), secondStart), std::vector(secondStart, progress.end())}) {
        ASSERT_FALSE(mail.empty());
        EXPECT_GT(mail.back().second, tiff.size());
        expectProgressTo(mail, mail.back().second);
    }
    // The mail was read through a work file, gone now.
    EXPECT_TRUE(fs::is_empty(install.folder.path() / "TFD"));
    // Each mail leaves its attachment under its own name, plus a .txt companion with the same
    // stem, listed here in sorted order.
    EXPECT_EQ(install.inboxFiles(),
              (std::vector<std::string>{"fax.tif", "fax.txt", "old.tif", "old.txt"}));
    EXPECT_EQ(pelmar::testing::readFile(install.inbox() / "fax.tif"), tiff);
    EXPECT_EQ(pelmar::testing::readFile(install.inbox() / "old.tif"), tiff);
    std::string companion = pelmar::testing::readFile(install.inbox() / "fax.txt");
    // The companion must begin with the From and Subject lines, then carry the mail's text after
    // the blank line.
    EXPECT_EQ(companion.rfind("From: " + servers.address + "\r\nSubject: Pelmar: FAX\r\n", 0), 0u)
        << companion;
    EXPECT_NE(companion.find("\r\n\r\nЗдравствуйте"), std::string::npos) << companion;
    auto records = install.journal();
    int fetchedRecords = 0;
    for (const auto& record : records)
        if (record.kind == '3') {
            ++fetchedRecords;
            EXPECT_EQ(record.result, "OK");
        }
    EXPECT_EQ(fetchedRecords, 2);
    // The second run finds nothing and changes nothing.
    FetchResult again = fetchFaxMail(pop3Account(servers), "pelmar: fax", install.context());
    EXPECT_TRUE(again.error.ok());
    EXPECT_EQ(again.stored, 0);
    EXPECT_EQ(install.inboxFiles().size(), 4u);
}

TEST(MailRoundTrip, PythonsEmailLibraryReadsOursAndOursReadsPythons) {
    MailServers servers;
    ASSERT_TRUE(servers.ready()) << servers.problem();
    Installation install;
    std::string tiff = threePageTiff();
    std::string script = std::string(PELMAR_SOURCE_DIR) + "/testing/mail/python_mail.py";
    // Ours, as delivered by aiosmtpd, read by Python.
    fs::path file = install.folder.path() / "Факс 1.tif";
    pelmar::testing::writeFile(file, tiff);
    SendJob job{servers.address,         {servers.address}, "Факс: страница 1", "text", file,
                AttachmentEncoding::Mime};
    ASSERT_TRUE(sendFaxMail(smtpAccount(servers), job, install.context()).error.ok());
    // The servers are new for this test and one mail was sent, so new holds a single file and the
    // loop ends on its path.
    fs::path delivered;
    for (const auto& entry : fs::directory_iterator(servers.maildir() / "new"))
        delivered = entry.path();
    fs::path report = install.folder.path() / "report.txt";
    // The script's read mode writes the attachment's name, size and SHA-256, then the subject, as
    // tab-separated lines into report.
    ASSERT_EQ(runProgram({"/usr/bin/python3", script, "read", delivered.string()}, report), 0);
    std::string sha;
    ASSERT_EQ(runProgram({"sha256sum", file.string()}, install.folder.path() / "sha.txt"), 0);
    // sha256sum prints the 64 hex digits first, then the file name, so the first 64 characters are
    // the digest.
    sha = pelmar::testing::readFile(install.folder.path() / "sha.txt").substr(0, 64);
    EXPECT_EQ(pelmar::testing::readFile(report), "Факс 1.tif\t" + std::to_string(tiff.size()) +
                                                     "\t" + sha + "\nsubject\tФакс: страница 1\n");
    // Removing the delivered mail leaves the mailbox holding only the message that Python makes
    // next.
    fs::remove(delivered);
    // Python's, with a Cyrillic RFC 2231 name and a KOI8-R subject, stored by us.
    fs::path made = install.folder.path() / "python.eml";
    ASSERT_EQ(runProgram({"/usr/bin/python3", script, "make", made.string(), file.string(),
                          "Счёт №5.tif"}),
              0);
    servers.deliver(pelmar::testing::readFile(made));
    // The upper-case filter must match the lower-case Cyrillic word in the subject of Python's
    // mail, so case folding has to cover Cyrillic.
    FetchResult result = fetchFaxMail(pop3Account(servers), "ФАКС", install.context());
    ASSERT_TRUE(result.error.ok()) << result.error.detail;
    EXPECT_EQ(result.stored, 1);
    EXPECT_EQ(pelmar::testing::readFile(install.inbox() / "Счёт №5.tif"), tiff);
    EXPECT_NE(pelmar::testing::readFile(install.inbox() / "Счёт №5.txt")
                  .find("Subject: pelmar: fax Факс для отдела\r\n"),
              std::string::npos);
}
