// The fetcher against dovecot: what it asks the server, what it stores, and that no fault or
// crash loses a mail or stores one twice.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "mail_interop_support.h"
#include "pelmar/mail/attachment_store.h"
#include "pelmar/mail/mime_writer.h"
#include "pelmar/mail/uuencode.h"
#include "pelmar/platform/base64.h"

namespace fs = std::filesystem;
using namespace pelmar::mail;
using namespace pelmar::mail::testing;

namespace {

// An attachment's file name as written in the mail and its raw bytes, which mailWith encodes as
// base64.
struct Part {
    std::string name;
    std::string bytes;
};

// A mail with the given attachments (base64 parts), as another mail program would write it.
std::string mailWith(const std::string& subject, const std::vector<Part>& parts,
                     const std::string& text = "See the fax.") {
    // CRLF line ends and one fixed boundary b; the text part comes first, so every attachment is a
    // later part.
    std::string message =
        "From: Sender <sender@example.org>\r\nTo: fax@localhost\r\nSubject: " + subject +
        "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; "
        "boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n" +
        text + "\r\n";
    for (const Part& part : parts)
        message +=
            "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: "
            "attachment; filename=\"" +
            part.name + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64Lines(part.bytes);
    // The closing boundary; the tests cut a mail before it to simulate a truncated mail.
    return message + "--b--\r\n";
}

// The commands sent after login, from the trace.
std::vector<std::string> commandsAfterLogin(const std::string& trace) {
    std::vector<std::string> commands;
    std::istringstream lines(trace);
    std::string line;
    bool loggedIn = false;
    while (std::getline(lines, line)) {
        // Only lines starting with "> " are commands the client sent; the other trace lines are
        // replies or notes.
        if (line.rfind("> ", 0) != 0)
            continue;
        if (loggedIn)
            commands.push_back(line.substr(2));
        // The flag turns on at PASS only after the check above, so the PASS line and anything
        // before it never enter the list.
        loggedIn = loggedIn || line.rfind("> PASS", 0) == 0;
    }
    return commands;
}

// Counts journal records of kind '3', which these tests treat as one fetched fax each.
int fetchedRecords(Installation& install) {
    int count = 0;
    for (const auto& record : install.journal())
        count += record.kind == '3';
    return count;
}

}  // namespace

TEST(MailFetch, AsksOnlyWhatItNeedsAndTakesOnlyMatchingMail) {
    MailServers servers;
    ASSERT_TRUE(servers.ready()) << servers.problem();
    {
        Installation install;
        // With an empty mailbox the fetcher asks only STAT and quits, without UIDL or LIST.
        FetchResult empty = fetchFaxMail(pop3Account(servers), "pelmar: fax", install.context());
        EXPECT_TRUE(empty.error.ok()) << empty.error.detail;
        EXPECT_EQ(commandsAfterLogin(install.trace()), (std::vector<std::string>{"STAT", "QUIT"}));
    }
    std::string tiff = threePageTiff();
    servers.deliver(mailWith("Hello", {{"a.tif", tiff}}), "1.mail");
    servers.deliver(mailWith("=?UTF-8?B?UEVMTUFSOiBGQVgg0L7RgiDQmNCy0LDQvdCw?=", {{"b.tif", tiff}}),
                    "2.mail");
    servers.deliver(mailWith("Other", {{"c.tif", tiff}}), "3.mail");
    Installation install;
    // The filter is matched without regard to case against the decoded subject. Mails 1 and 3 are
    // looked at by headers only (TOP n 0); mail 2 matches, so it is retrieved and deleted.
    FetchResult result = fetchFaxMail(pop3Account(servers), "Pelmar: fax", install.context());
    ASSERT_TRUE(result.error.ok()) << result.error.detail << install.trace();
    EXPECT_EQ(commandsAfterLogin(install.trace()),
              (std::vector<std::string>{"STAT", "UIDL", "LIST", "TOP 1 0", "TOP 2 0", "RETR 2",
                                        "DELE 2", "TOP 3 0", "QUIT"}));
    // del=1/3 in dovecot's log confirms that one of the three mails was deleted at QUIT.
    EXPECT_NE(servers.dovecotLog().find("del=1/3"), std::string::npos) << servers.dovecotLog();
    EXPECT_EQ(servers.messageCount(), 2);
    EXPECT_EQ(install.inboxFiles(), (std::vector<std::string>{"b.tif", "b.txt"}));
    // The companion holds the sender address, the decoded subject and the text part, separated by
    // CRLF.
    EXPECT_EQ(pelmar::testing::readFile(install.inbox() / "b.txt"),
              "From: sender@example.org\r\nSubject: PELMAR: FAX от Ивана\r\n\r\nSee the fax.");
    EXPECT_EQ(fetchedRecords(install), 1);
}

TEST(MailFetch, StoresOnlyInsideInBoxAndReplacesNothing) {
    MailServers servers;
    ASSERT_TRUE(servers.ready()) << servers.problem();
    Installation install;
    std::string tiff = threePageTiff();
    // A settings file sits one level above InBox, so the ../Pelmar.ini attachment can be checked
    // against overwriting it.
    pelmar::testing::writeFile(install.folder.path() / "Pelmar.ini", "[EMAIL]\n");
    pelmar::testing::writeFile(install.inbox() / "dup.tif", "an earlier fax");
    servers.deliver(mailWith("pelmar: fax", {{"../Pelmar.ini", "[EMAIL]\nPW=stolen\n"},
                                             {"../Pelmar.tif", tiff},
                                             {"/etc/x.tif", tiff},
                                             {"a\\\\..\\\\b.tif", tiff},
                                             {"", tiff},
                                             {"notes.txt", "hello"},
                                             {"-x.tif", tiff},
                                             {"dup.tif", tiff},
                                             {"y.pmx", "PLMR not a document"},
                                             {"y.tif", tiff}}));
    // An empty subject filter takes every mail.
    FetchResult result = fetchFaxMail(pop3Account(servers), "", install.context());
    ASSERT_TRUE(result.error.ok()) << result.error.detail;
    // Six are kept: Pelmar.tif, x.tif, b.tif, x (2).tif from -x.tif (x.tif was already taken), dup
    // (2).tif and y.tif. The .ini, the empty name, the text and the false PMX are dropped.
    EXPECT_EQ(result.stored, 6);
    EXPECT_EQ(pelmar::testing::readFile(install.folder.path() / "Pelmar.ini"), "[EMAIL]\n");
    EXPECT_EQ(pelmar::testing::readFile(install.inbox() / "dup.tif"), "an earlier fax");
    EXPECT_EQ(install.inboxFiles(),
              (std::vector<std::string>{"Pelmar.tif", "Pelmar.txt", "b.tif", "b.txt", "dup (2).tif",
                                        "dup (2).txt", "dup.tif", "x (2).tif", "x (2).txt", "x.tif",
                                        "x.txt", "y.tif", "y.txt"}));
    std::set<std::string> outside;
    for (const auto& entry : fs::recursive_directory_iterator(install.folder.path()))
        if (entry.is_regular_file() && entry.path().parent_path() != install.inbox())
            outside.insert(entry.path().filename().string());
    // Outside InBox only the settings file, the journal Sesjrn.dat and MailSeen.lst may exist.
    EXPECT_EQ(outside, (std::set<std::string>{"Pelmar.ini", "Sesjrn.dat", "MailSeen.lst"}));
    EXPECT_EQ(fetchedRecords(install), 6);
    // The mail is deleted once its faxes are stored, even though some of its parts were dropped.
    EXPECT_EQ(servers.messageCount(), 0);
}

TEST(MailFetch, MailWhoseFaxCannotBeKeptStaysOnTheServerUnjournalled) {
    MailServers servers;
    ASSERT_TRUE(servers.ready()) << servers.problem();
    std::string tiff = threePageTiff();
    // The fax is uuencoded in the body rather than sent as a MIME part; cutting the mail in half
    // removes the encoding's end.
    std::string uuencoded = "Subject: pelmar: fax\r\n\r\ntext\r\n" + uuencode(tiff, "u.tif");
    struct Case {
        const char* what;
        std::string mail;
        // Runs after delivery and before the fetch, to make one step of storing fail; an empty
        // function means no fault.
        std::function<void(Installation&)> fault;
    };
    std::vector<Case> cases = {
        {"no fax", mailWith("pelmar: fax", {{"notes.txt", "hello"}}), {}},
        {"truncated uuencode", uuencoded.substr(0, uuencoded.size() / 2), {}},
        {"bad base64",
         "Subject: pelmar: fax\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n"
         "Content-Type: image/tiff; name=a.tif\r\nContent-Transfer-Encoding: base64\r\n\r\n"
         "SUkq!!AA\r\n--b--\r\n",
         {}},
        {"no end boundary", mailWith("pelmar: fax", {{"a.tif", tiff}}).substr(0, 2000), {}},
        {"InBox refuses writing", mailWith("pelmar: fax", {{"a.tif", tiff}}),
         [](Installation&) { setWriteFaultForTesting([](const fs::path&) { return false; }); }},
        {"journal cannot be written", mailWith("pelmar: fax", {{"a.tif", tiff}}),
         [](Installation& install) { fs::create_directory(install.folder.path() / "Sesjrn.dat"); }},
        {"no work folder for the mail", mailWith("pelmar: fax", {{"a.tif", tiff}}),
         [](Installation& install) {
             // Replacing the TFD folder with a plain file leaves the fetcher no work folder.
             fs::remove(install.folder.path() / "TFD");
             pelmar::testing::writeFile(install.folder.path() / "TFD", "a file, not a folder");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Installation install;
        servers.deliver(c.mail);
        if (c.fault)
            c.fault(install);
        FetchResult result = fetchFaxMail(pop3Account(servers), "", install.context());
        // Cleared right after the fetch so the write fault never reaches the next case.
        setWriteFaultForTesting({});
        EXPECT_TRUE(result.error.ok()) << result.error.detail;
        EXPECT_EQ(result.stored, 0);
        // Each case delivers one mail, which must be counted as left or failed, never as stored.
        EXPECT_EQ(result.stored + result.left + result.failed, 1);
        EXPECT_EQ(servers.messageCount(), 1);
        EXPECT_TRUE(install.inboxFiles().empty());
        EXPECT_EQ(fetchedRecords(install), 0);
        // The session still ends with QUIT and sends no DELE, so the mail stays on the server.
        EXPECT_EQ(commandsAfterLogin(install.trace()).back(), "QUIT");
        for (const std::string& command : commandsAfterLogin(install.trace()))
            EXPECT_NE(command.rfind("DELE", 0), 0u);
        // Empty the mailbox for the next case.
        for (const char* sub : {"new", "cur"})
            for (const auto& entry : fs::directory_iterator(servers.maildir() / sub))
                fs::remove(entry.path());
    }
}

TEST(MailFetch, ARunKilledAfterAnyStepIsFinishedByTheNextWithoutDuplicates) {
    MailServers servers;
    ASSERT_TRUE(servers.ready()) << servers.problem();
    std::string tiff = threePageTiff();
    // Each stage is a point the fetcher reports through the hook; the child kills itself there
    // with SIGKILL, so no cleanup of its own runs.
    for (FetchStage stage : {FetchStage::Retrieved, FetchStage::FileStored, FetchStage::Journalled,
                             FetchStage::Deleted}) {
        SCOPED_TRACE(static_cast<int>(stage));
        Installation install;
        servers.deliver(mailWith("pelmar: fax", {{"a.tif", tiff}}));
        // Forking confines the SIGKILL to the child; the parent then runs a second fetch on the
        // same installation and mailbox.
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setFetchStageHookForTesting([stage](FetchStage reached) {
                if (reached == stage)
                    ::raise(SIGKILL);
            });
            fetchFaxMail(pop3Account(servers), "", install.context());
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Confirms the child died at the hook rather than finishing the fetch normally.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        FetchResult next = fetchFaxMail(pop3Account(servers), "", install.context());
        ASSERT_TRUE(next.error.ok()) << next.error.detail;
        // Whichever stage the crash hit, the next run must leave exactly one fax with its
        // companion, one journal record and an empty mailbox.
        EXPECT_EQ(install.inboxFiles(), (std::vector<std::string>{"a.tif", "a.txt"}));
        EXPECT_EQ(pelmar::testing::readFile(install.inbox() / "a.tif"), tiff);
        EXPECT_EQ(fetchedRecords(install), 1);
        EXPECT_EQ(servers.messageCount(), 0);
        // Nothing half-made is left: no work file, no temporary attachment.
        EXPECT_TRUE(fs::is_empty(install.folder.path() / "TFD"));
    }
}
