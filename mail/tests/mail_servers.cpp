/*
 * Runs real mail servers for the tests. openssl makes a test CA, a second unrelated CA, and a
 * localhost server certificate signed by the first. dovecot then serves POP3 from a maildir, and a
 * Python script serves SMTP, each on free loopback ports. The constructor runs these three steps
 * in order and stops at the first failure, leaving ready_ false and a reason in problem_. Servers
 * run as children that get SIGTERM if the test process dies, and the destructor stops them.
 * deliver drops a message into the maildir through tmp, then a rename into new.
 */
#include "mail_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

// Passed to spawned programs so they inherit the test's environment.
extern char** environ;

namespace fs = std::filesystem;

namespace pelmar::mail::testing {

namespace {

// Starts a program found on PATH, with stdout and stderr both appended to output (or /dev/null
// when output is empty); returns -1 if the spawn fails.
pid_t spawn(const std::vector<std::string>& argv, const fs::path& output) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string out = output.empty() ? "/dev/null" : output.string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t pid = -1;
    int result = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? pid : -1;
}

// Starts a server that gets SIGTERM when the test process ends in any way, so a crashed or
// killed test never leaves a server behind.
pid_t spawnServer(const std::vector<std::string>& argv, const fs::path& output) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::string out = output.string();
    // Taken before fork so the child can tell whether its parent already died before prctl took
    // effect.
    pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent exited between fork and prctl, the death signal would never come, so the child
    // quits instead of running unsupervised.
    if (::getppid() != parent)
        ::_exit(127);
    // O_CLOEXEC closes this descriptor at exec, while the dup2 copies on 1 and 2 stay open.
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::dup2(fd, 1);
        ::dup2(fd, 2);
    }
    ::execv(args[0], args.data());
    ::_exit(127);
}

// Asks for a clean exit with SIGTERM and polls 100 times at 50 ms (about 5 s) before SIGKILL. pid
// is reset to -1, so a second call does nothing.
void stop(pid_t& pid) {
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

int runProgram(const std::vector<std::string>& argv, const fs::path& output) {
    pid_t pid = spawn(argv, output);
    if (pid < 0)
        return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Binds port 0 on loopback so the kernel picks a free port, reads the chosen port back, and closes
// the socket so the server can bind it.
std::uint16_t freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Tries a TCP connect every 50 ms until one succeeds or the time is spent; a port that accepts is
// taken as a ready server.
bool waitForPort(std::uint16_t port, int milliseconds) {
    for (int waited = 0; waited < milliseconds; waited += 50) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (connected)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

MailServers::MailServers(std::vector<std::string> refusals, Certificate certificate) {
    // dovecot's auth process runs as its own user and must reach the passwd file.
    fs::permissions(folder(),
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::create_directories(maildir() / "new");
    fs::create_directories(maildir() / "cur");
    fs::create_directories(maildir() / "tmp");
    // Short-circuit order: no server starts without certificates, and no SMTP server starts
    // without dovecot.
    ready_ = makeCertificates(certificate) && startDovecot() && startSmtp(refusals);
}

MailServers::~MailServers() {
    // Both servers are stopped even if startup failed, since stop ignores a pid that was never
    // set.
    stop(smtp_);
    stop(dovecot_);
}

bool MailServers::makeCertificates(Certificate certificate) {
    fs::path d = folder();
    fs::path log = d / "openssl.log";
    // Each key is an unencrypted P-256 EC key (-nodes), so the servers can read it without a
    // passphrase.
    auto ec = [](const fs::path& key) {
        return std::vector<std::string>{
            "-newkey", "ec",      "-pkeyopt",  "ec_paramgen_curve:prime256v1",
            "-nodes",  "-keyout", key.string()};
    };
    auto run = [&](std::vector<std::string> argv) {
        if (runProgram(argv, log) != 0) {
            problem_ = "openssl failed: " + readText(log);
            return false;
        }
        return true;
    };
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The extension gives the server certificate the DNS name localhost, as clients checking the
    // host name need.
    writeText(d / "server.ext", "subjectAltName=DNS:localhost\n");
    // Two self-signed CAs, of which only ca.crt signs the server certificate, so a client trusting
    // other-ca.crt must reject the server. Certificate::Expired uses -days -1 so the server
    // certificate's validity has already ended.
    return run(with({"openssl", "req", "-x509"},
                    with(ec(d / "ca.key"), {"-out", (d / "ca.crt").string(), "-days", "3", "-subj",
                                            "/CN=Test Mail CA"}))) &&
           run(with({"openssl", "req", "-x509"},
                    with(ec(d / "other-ca.key"), {"-out", (d / "other-ca.crt").string(), "-days",
                                                  "3", "-subj", "/CN=Unknown CA"}))) &&
           run(with({"openssl", "req"},
                    with(ec(d / "server.key"),
                         {"-out", (d / "server.csr").string(), "-subj", "/CN=localhost"}))) &&
           run({"openssl", "x509", "-req", "-in", (d / "server.csr").string(), "-CA",
                (d / "ca.crt").string(), "-CAkey", (d / "ca.key").string(), "-CAcreateserial",
                "-out", (d / "server.crt").string(), "-days",
                certificate == Certificate::Expired ? "-1" : "3", "-extfile",
                (d / "server.ext").string()});
}

bool MailServers::startDovecot() {
    fs::path d = folder();
    pop3Port = freePort();
    pop3sPort = freePort();
    fs::create_directories(d / "run");
    fs::create_directories(d / "state");
    // dovecot never gives mail to root: as root, the mailbox belongs to "nobody".
    uid_t uid = ::getuid() == 0 ? 65534 : ::getuid();
    gid_t gid = ::getuid() == 0 ? 65534 : ::getgid();
    mailUid_ = uid;
    mailGid_ = gid;
    // The empty entry is the maildir itself.
    for (const char* sub : {"", "new", "cur", "tmp"})
        ::chown((maildir() / sub).c_str(), uid, gid);
    // The running user's name, used for dovecot's internal users when not root; it falls back to
    // root if the lookup fails.
    std::string userName = "root";
    if (passwd* pw = ::getpwuid(::getuid()))
        userName = pw->pw_name;
    // One account whose password is stored in plain form in the passwd-file format.
    writeText(d / "passwd", user + ":{PLAIN}" + password + "\n");
    std::string config;
    config += "base_dir = " + (d / "run").string() + "\n";
    config += "state_dir = " + (d / "state").string() + "\n";
    config += "log_path = " + (d / "dovecot.log").string() + "\n";
    config += "protocols = pop3\n";
    config += "listen = 127.0.0.1\n";
    config += "ssl = required\n";
    config += "ssl_cert = <" + (d / "server.crt").string() + "\n";
    config += "ssl_key = <" + (d / "server.key").string() + "\n";
    config += "ssl_min_protocol = TLSv1.2\n";
    config += "auth_mechanisms = plain\n";
    config += "auth_verbose = yes\n";
    config += "first_valid_uid = 0\n";
    config += "first_valid_gid = 0\n";
    config += "mail_location = maildir:" + maildir().string() + "\n";
    config += "pop3_uidl_format = %08Xu%08Xv\n";
    config += "login_log_format_elements = user=<%u> method=%m secured=%c\n";
    // Unprivileged, dovecot cannot switch to separate service users, so every one of them is the
    // current user.
    if (::getuid() != 0) {
        config += "default_login_user = " + userName + "\n";
        config += "default_internal_user = " + userName + "\n";
        config += "default_internal_group = " + userName + "\n";
    }
    config += "passdb {\n  driver = passwd-file\n  args = " + (d / "passwd").string() + "\n}\n";
    // Every login maps to one static uid, gid and home, the same owner the maildir was given
    // above.
    config += "userdb {\n  driver = static\n  args = uid=" + std::to_string(uid) +
              " gid=" + std::to_string(gid) + " home=" + d.string() + "\n}\n";
    config +=
        "service pop3-login {\n  inet_listener pop3 {\n    port = " + std::to_string(pop3Port) +
        "\n  }\n  inet_listener pop3s {\n    port = " + std::to_string(pop3sPort) +
        "\n    ssl = yes\n  }\n}\n";
    // No chroot for these services, so they run without root.
    config += "service anvil {\n  chroot =\n}\nservice stats {\n  chroot =\n}\n";
    config += "protocol pop3 {\n  mail_log_prefix = \"pop3(%u): \"\n}\n";
    config += "mail_plugins =\n";
    writeText(d / "dovecot.conf", config);
    dovecot_ = spawnServer({"/usr/sbin/dovecot", "-F", "-c", (d / "dovecot.conf").string()},
                           d / "dovecot.out");
    // Both listeners must accept connections: up to 10 s for the plain port, then up to 5 s for
    // the TLS port.
    if (dovecot_ < 0 || !waitForPort(pop3Port, 10000) || !waitForPort(pop3sPort, 5000)) {
        problem_ = "dovecot did not start: " + readText(d / "dovecot.out") + dovecotLog();
        return false;
    }
    return true;
}

bool MailServers::startSmtp(const std::vector<std::string>& refusals) {
    fs::path d = folder();
    smtpPort = freePort();
    smtpsPort = freePort();
    // The script gets its two ports, the server certificate and key, the maildir, the account, and
    // a log path, followed by any refusals.
    std::vector<std::string> argv = {
        "/usr/bin/python3",
        std::string(PELMAR_SOURCE_DIR) + "/testing/mail/smtp_server.py",
        std::to_string(smtpPort),
        std::to_string(smtpsPort),
        (d / "server.crt").string(),
        (d / "server.key").string(),
        maildir().string(),
        user,
        password,
        (d / "smtp.log").string()};
    argv.insert(argv.end(), refusals.begin(), refusals.end());
    smtp_ = spawnServer(argv, d / "smtp.out");
    // The same readiness check as for dovecot, on both SMTP ports.
    if (smtp_ < 0 || !waitForPort(smtpPort, 15000) || !waitForPort(smtpsPort, 5000)) {
        problem_ = "the SMTP server did not start: " + readText(d / "smtp.out");
        return false;
    }
    return true;
}

std::string MailServers::dovecotLog() const {
    // Both dovecot's log file and its captured output, so startup errors show up as well.
    return readText(folder() / "dovecot.log") + readText(folder() / "dovecot.out");
}
std::string MailServers::smtpLog() const {
    return readText(folder() / "smtp.log");
}

Endpoint MailServers::pop3(Security security) const {
    // Tls selects the implicit-TLS port; any other security uses the plain port.
    return Endpoint{"localhost", security == Security::Tls ? pop3sPort : pop3Port, security,
                    caFile().string(), true};
}

Endpoint MailServers::smtp(Security security) const {
    return Endpoint{"localhost", security == Security::Tls ? smtpsPort : smtpPort, security,
                    caFile().string(), true};
}

void MailServers::deliver(const std::string& message, const std::string& name) const {
    // When no name is given, a random one is used so deliveries do not collide; the generator is
    // shared across calls.
    static std::mt19937 random(std::random_device{}());
    std::string file = name.empty() ? std::to_string(random()) + ".test" : name;
    // Written into tmp, chowned to the mailbox owner, then renamed into new, so dovecot never sees
    // a half-written mail.
    writeText(maildir() / "tmp" / file, message);
    ::chown((maildir() / "tmp" / file).c_str(), mailUid_, mailGid_);
    fs::rename(maildir() / "tmp" / file, maildir() / "new" / file);
}

// Counts both new and cur, so a mail that was retrieved but not deleted still counts.
int MailServers::messageCount() const {
    int count = 0;
    for (const char* sub : {"new", "cur"})
        for (const auto& entry : fs::directory_iterator(maildir() / sub))
            count += entry.is_regular_file() ? 1 : 0;
    return count;
}

}  // namespace pelmar::mail::testing
