// Real mail servers on 127.0.0.1 for the tests: dovecot (POP3 with STLS on one port, implicit
// TLS on another, ssl = required) over a maildir, and an aiosmtpd server (STARTTLS and
// implicit TLS, AUTH only after TLS) delivering into the same maildir. Certificates come from a
// test authority made with openssl; each server runs with a private configuration in a
// private folder and is stopped by its process id.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pelmar/mail/mail_socket.h"
#include "pelmar/testing/temp_folder.h"

namespace pelmar::mail::testing {

// Runs a program with arguments (no shell); its exit status, or -1.
int runProgram(const std::vector<std::string>& argv, const std::filesystem::path& output = {});

class MailServers {
  public:
    enum class Certificate { Valid, Expired };
    // refusals: as smtp_server.py takes them ("rcpt:ADDRESS:CODE TEXT", "size:BYTES:CODE TEXT").
    explicit MailServers(std::vector<std::string> refusals = {},
                         Certificate certificate = Certificate::Valid);
    ~MailServers();

    bool ready() const { return ready_; }
    const std::string& problem() const { return problem_; }

    const std::string user = "fax";
    const std::string password = "s3cret-Pw";
    const std::string address = "fax@localhost";

    std::uint16_t pop3Port = 0, pop3sPort = 0, smtpPort = 0, smtpsPort = 0;
    std::filesystem::path folder() const { return temp_.path(); }
    std::filesystem::path caFile() const { return temp_.path() / "ca.crt"; }
    std::filesystem::path otherCaFile() const { return temp_.path() / "other-ca.crt"; }
    std::filesystem::path maildir() const { return temp_.path() / "Maildir"; }
    std::string dovecotLog() const;
    std::string smtpLog() const;

    Endpoint pop3(Security security = Security::StartTls) const;
    Endpoint smtp(Security security = Security::StartTls) const;

    // Puts a message straight into the mailbox (as delivered mail).
    void deliver(const std::string& message, const std::string& name = {}) const;
    // Messages in the mailbox (new and cur).
    int messageCount() const;

  private:
    bool makeCertificates(Certificate certificate);
    bool startDovecot();
    bool startSmtp(const std::vector<std::string>& refusals);

    pelmar::testing::TempFolder temp_;
    uid_t mailUid_ = 0;
    gid_t mailGid_ = 0;
    pid_t dovecot_ = -1;
    pid_t smtp_ = -1;
    bool ready_ = false;
    std::string problem_;
};

// A free TCP port on 127.0.0.1 (free when asked).
std::uint16_t freePort();
// Waits until something accepts connections on 127.0.0.1:port.
bool waitForPort(std::uint16_t port, int milliseconds);

}  // namespace pelmar::mail::testing
