// TLS with both real servers: implicit and STARTTLS, certificates checked, credentials only
// ever sent encrypted, plain only to this computer when allowed, and the servers' refusals named.
#include <gtest/gtest.h>

#include "mail_interop_support.h"
#include "pelmar/mail/pop3_session.h"
#include "pelmar/mail/smtp_session.h"
#include "pelmar/platform/base64.h"

using namespace pelmar::mail;
using namespace pelmar::mail::testing;

namespace {

// Opens a POP3 session with the account of `servers`; only when the open result tests true does it
// run STAT and QUIT, and then the STAT result is returned in its place, so a login that succeeds
// but cannot serve STAT still fails.
MailError openPop3(const Endpoint& endpoint, const MailServers& servers,
                   std::string* trace = nullptr) {
    MailConnection connection(Timeouts{std::chrono::seconds(5), std::chrono::seconds(5)});
    // The lambda captures the trace pointer by value; with a null trace every reported line is
    // discarded, so callers without a trace need pass nothing.
    Pop3Session session(connection, [trace](std::string_view line) {
        if (trace)
            *trace += std::string(line) + "\n";
    });
    MailError opened = session.open(endpoint, servers.user, servers.password);
    if (opened) {
        MailboxStatus status;
        opened = session.stat(status);
        session.quit();
    }
    return opened;
}

// Opens an SMTP session and quits whatever the open gave, returning only the open's result. An
// empty `password` falls back to the account's own, so a caller can substitute a wrong one.
MailError openSmtp(const Endpoint& endpoint, const MailServers& servers,
                   std::string* trace = nullptr, const std::string& password = {}) {
    MailConnection connection(Timeouts{std::chrono::seconds(5), std::chrono::seconds(5)});
    SmtpSession session(connection, [trace](std::string_view line) {
        if (trace)
            *trace += std::string(line) + "\n";
    });
    MailError opened = session.open(
        endpoint, SmtpLogin{servers.user, password.empty() ? servers.password : password, "test"});
    session.quit();
    return opened;
}

}  // namespace

// One trace is shared by all four logins (two modes, two protocols), so the checks below cover
// every line any of them reported.
TEST(MailTls, BothServersSpeakImplicitTlsAndStartTlsAndSeeCredentialsOnlyEncrypted) {
    MailServers servers;
    ASSERT_TRUE(servers.ready()) << servers.problem();
    std::string trace;
    for (Security security : {Security::Tls, Security::StartTls}) {
        MailError pop3 = openPop3(servers.pop3(security), servers, &trace);
        EXPECT_TRUE(pop3.ok()) << mailErrorText(pop3, false);
        MailError smtp = openSmtp(servers.smtp(security), servers, &trace);
        EXPECT_TRUE(smtp.ok()) << mailErrorText(smtp, false);
    }
    std::string token;
    // The AUTH PLAIN token is NUL, user, NUL, password; `'\0' + servers.user` builds a std::string
    // that begins with the NUL byte, so both NULs survive.
    token += '\0' + servers.user + '\0' + servers.password;
    EXPECT_EQ(trace.find(servers.password), std::string::npos) << trace;
    EXPECT_EQ(trace.find(pelmar::encodeBase64(token)), std::string::npos);
    // The masked commands must appear, which proves logins were traced at all and keeps the two
    // absence checks above from passing on an empty trace.
    EXPECT_NE(trace.find("PASS ****"), std::string::npos) << trace;
    EXPECT_NE(trace.find("AUTH PLAIN ****"), std::string::npos) << trace;
    // The servers' own logs: every login over TLS.
    std::string smtpLog = servers.smtpLog();
    // The SMTP server's own log must show a successful login over TLS and no session without it.
    EXPECT_NE(smtpLog.find("tls=yes ok=True"), std::string::npos) << smtpLog;
    EXPECT_EQ(smtpLog.find("tls=no"), std::string::npos) << smtpLog;
    std::string dovecotLog = servers.dovecotLog();
    int logins = 0;
    // Steps through every "Login: " in the dovecot log, resuming at at + 1 to pass the current
    // match; when no newline follows, find gives npos and substr takes the rest.
    for (std::size_t at = dovecotLog.find("Login: "); at != std::string::npos;
         at = dovecotLog.find("Login: ", at + 1)) {
        ++logins;
        std::string line = dovecotLog.substr(at, dovecotLog.find('\n', at) - at);
        EXPECT_NE(line.find("secured=TLS"), std::string::npos) << line;
    }
    // Two logins: one POP3 session for Tls and one for StartTls.
    EXPECT_EQ(logins, 2);
}

TEST(MailTls, UntrustedCertificatesAreRefusedWithTheirReasonBeforeAnyLogin) {
    MailServers servers;
    // A second set of servers presenting an expired certificate.
    MailServers expired({}, MailServers::Certificate::Expired);
    ASSERT_TRUE(servers.ready()) << servers.problem();
    ASSERT_TRUE(expired.ready()) << expired.problem();
    struct Case {
        const char* what;
        // A reference, so each case names one of the two running server sets.
        const MailServers& peer;
        std::string host;
        bool otherAuthority;
        std::string reason;
    };
    std::vector<Case> cases = {
        {"wrong name", servers, "127.0.0.1", false, "mismatch"},
        {"unknown authority", servers, "localhost", true, "local issuer"},
        {"expired", expired, "localhost", false, "expired"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (Security security : {Security::Tls, Security::StartTls}) {
            Endpoint pop3 = c.peer.pop3(security), smtp = c.peer.smtp(security);
            pop3.host = smtp.host = c.host;
            // Verifies against a CA that did not sign the servers' certificate, so no local issuer
            // is found.
            if (c.otherAuthority)
                pop3.caFile = smtp.caFile = c.peer.otherCaFile().string();
            for (MailError error : {openPop3(pop3, c.peer), openSmtp(smtp, c.peer)}) {
                EXPECT_EQ(error.failure, MailFailure::CertificateRefused) << error.detail;
                EXPECT_NE(error.detail.find(c.reason), std::string::npos) << error.detail;
                // rfind(prefix, 0) == 0 tests that the text starts with the prefix.
                EXPECT_EQ(mailErrorText(error, false).rfind("Certificate not trusted: ", 0), 0u);
                EXPECT_EQ(mailErrorText(error, true).rfind("Сертификат не признан: ", 0), 0u);
            }
        }
    }
    // Neither server logged a login or AUTH, so every refusal came before credentials were sent.
    for (const MailServers* peer : {&servers, &expired}) {
        EXPECT_EQ(peer->dovecotLog().find("Login: "), std::string::npos);
        EXPECT_EQ(peer->smtpLog().find("AUTH"), std::string::npos);
    }
}

// A plain endpoint with allowPlainLoopback false must fail with PlainRefused before any line is
// exchanged; the same endpoint opens once the flag is set.
TEST(MailTls, PlainIsOnlyForThisComputerAndOnlyWhenAllowed) {
    MailServers servers;
    ASSERT_TRUE(servers.ready()) << servers.problem();
    Endpoint plain = servers.pop3(Security::Plain);
    plain.allowPlainLoopback = false;
    std::string trace;
    MailError refused = openPop3(plain, servers, &trace);
    EXPECT_EQ(refused.failure, MailFailure::PlainRefused);
    EXPECT_EQ(mailErrorText(refused, false), "Unencrypted: this computer only");
    EXPECT_EQ(mailErrorText(refused, true), "Без шифрования — только с этим компьютером");
    EXPECT_TRUE(trace.empty()) << trace;  // refused before connecting
    plain.allowPlainLoopback = true;
    EXPECT_TRUE(openPop3(plain, servers).ok());
}

// The servers are given a 550 reply for nobody@localhost and a 552 reply tied to a size of 20000;
// each case must end in its failure kind with its reply code in the English text.
TEST(MailSmtp, RefusalsAreNamedInTheResultAndJournalledAsErrors) {
    MailServers servers(
        {"rcpt:nobody@localhost:550 5.1.1 No such user", "size:20000:552 5.3.4 Message too big"});
    ASSERT_TRUE(servers.ready()) << servers.problem();
    Installation install;
    std::filesystem::path small = install.folder.path() / "small.tif";
    std::filesystem::path big = install.folder.path() / "big.tif";
    // The small file is 1000 bytes, under 20000; the big one is 30000 bytes, over it.
    pelmar::testing::writeFile(small, threePageTiff().substr(0, 1000));
    pelmar::testing::writeFile(big, std::string(30000, 'x'));
    struct Case {
        const char* what;
        std::string password, recipient;
        std::filesystem::path file;
        MailFailure failure;
        std::string code;
    };
    std::vector<Case> cases = {
        {"wrong password", "wrong", servers.address, small, MailFailure::LoginRefused, "535"},
        {"unknown recipient", servers.password, "nobody@localhost", small,
         MailFailure::ServerRefused, "550 5.1.1 No such user"},
        {"too big", servers.password, servers.address, big, MailFailure::ServerRefused, "552"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MailAccount account = smtpAccount(servers);
        account.password = c.password;
        SendJob job{servers.address, {c.recipient},           "pelmar: fax", "",
                    c.file,          AttachmentEncoding::Mime};
        SendResult result = sendFaxMail(account, job, install.context());
        EXPECT_EQ(result.error.failure, c.failure);
        EXPECT_NE(mailErrorText(result.error, false).find(c.code), std::string::npos)
            << mailErrorText(result.error, false);
    }
    auto records = install.journal();
    // Each failed send leaves exactly one journal record, each with result "Error" and kind '4'.
    ASSERT_EQ(records.size(), cases.size());
    for (const auto& record : records) {
        EXPECT_EQ(record.result, "Error");
        EXPECT_EQ(record.kind, '4');
    }
    // No case delivered a message.
    EXPECT_EQ(servers.messageCount(), 0);
}
