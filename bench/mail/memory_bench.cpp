// Peak memory of sending and fetching one large fax mail (20 MB of mail) through the real
// servers: each step runs in its own child process, which reports how far its peak resident
// size (VmHWM) rose over what it held before the step. Run by hand.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "mail_servers.h"
#include "pelmar/mail/mail_workers.h"
#include "pelmar/mail/mime_parser.h"
#include "pelmar/mail/pop3_session.h"

namespace fs = std::filesystem;
using namespace pelmar::mail;
using namespace pelmar::mail::testing;

namespace {

long peakKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Runs `step` in a child; prints the rise of its peak resident size.
template <class Step>
void measure(const char* name, Step step) {
    std::fflush(stdout);
    pid_t child = ::fork();
    if (child == 0) {
        long before = peakKb();
        bool ok = step();
        long after = peakKb();
        std::printf("%s: %s, peak resident size rose by %.1f MB (from %.1f MB)\n", name,
                    ok ? "done" : "FAILED", (after - before) / 1024.0, before / 1024.0);
        std::fflush(stdout);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
}

}  // namespace

int main() {
    MailServers servers;
    if (!servers.ready()) {
        std::fprintf(stderr, "%s\n", servers.problem().c_str());
        return 1;
    }
    // 15 MB of attachment: about 20 MB of mail in base64 lines.
    fs::path file = servers.folder() / "fax.tif";
    {
        std::string bytes(15u << 20, '\0');
        unsigned state = 7;
        for (char& c : bytes) {
            state = state * 1103515245 + 12345;
            c = static_cast<char>(state >> 24);
        }
        std::ofstream(file, std::ios::binary) << bytes;
    }
    fs::create_directories(servers.folder() / "install");
    WorkerContext context;
    context.installFolder = servers.folder() / "install";
    context.timeouts.session = std::chrono::minutes(30);
    MailAccount smtp{servers.smtp(Security::StartTls), servers.user, servers.password};
    measure("send (SMTP, STARTTLS)", [&] {
        return static_cast<bool>(
            sendFaxMail(smtp, SendJob{servers.address, {servers.address}, "pelmar: fax", "text", file},
                        context)
                .error);
    });
    measure("fetch (POP3 RETR and parse)", [&] {
        MailConnection connection;
        Pop3Session session(connection);
        std::string text;
        connection.allowBytes(40u << 20);
        if (!session.open(servers.pop3(), servers.user, servers.password) ||
            !session.retrieve(1, text, 64u << 20))
            return false;
        std::printf("mail of %.1f MB\n", text.size() / 1048576.0);
        ParsedMail mail = parseMail(text);
        session.quit();
        return mail.attachments.size() == 1 && mail.attachments[0].bytes.size() == (15u << 20);
    });
    return 0;
}
