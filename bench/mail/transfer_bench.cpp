// A 2 MB fax over TLS through the real servers (aiosmtpd, dovecot): our SMTP and POP3 against
// Python's smtplib and poplib in the same run. Run by hand; prints seconds and ratios.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "mail_servers.h"
#include "pelmar/mail/mail_workers.h"
#include "pelmar/mail/mime_parser.h"
#include "pelmar/mail/pop3_session.h"

namespace fs = std::filesystem;
using namespace pelmar::mail;
using namespace pelmar::mail::testing;

namespace {

double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double pythonSeconds(const MailServers& servers, std::vector<std::string> argv) {
    fs::path out = servers.folder() / "python-time.txt";
    fs::remove(out);
    argv.insert(argv.begin(), {"/usr/bin/python3", std::string(PELMAR_SOURCE_DIR) +
                                                       "/testing/mail/python_transfer.py"});
    if (runProgram(argv, out) != 0)
        return -1;
    std::ifstream in(out);
    double value = -1;
    in >> value;
    return value;
}

void emptyMailbox(const MailServers& servers) {
    for (const char* sub : {"new", "cur"})
        for (const auto& entry : fs::directory_iterator(servers.maildir() / sub))
            fs::remove(entry.path());
}

}  // namespace

int main() {
    MailServers servers;
    if (!servers.ready()) {
        std::fprintf(stderr, "%s\n", servers.problem().c_str());
        return 1;
    }
    fs::path file = servers.folder() / "fax.tif";
    {
        std::string bytes(2u << 20, '\0');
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
    MailAccount smtp{servers.smtp(Security::StartTls), servers.user, servers.password};
    std::string ca = servers.caFile().string();
    std::string port = std::to_string(servers.smtpPort);
    std::string pop3Port = std::to_string(servers.pop3Port);
    const int rounds = 3;
    double ours = 0, python = 0, oursFetch = 0, pythonFetch = 0;
    for (int round = 0; round < rounds; ++round) {
        emptyMailbox(servers);
        auto start = std::chrono::steady_clock::now();
        SendResult sent = sendFaxMail(
            smtp, SendJob{servers.address, {servers.address}, "pelmar: fax", "text", file},
            context);
        ours += seconds(std::chrono::steady_clock::now() - start);
        if (!sent.error)
            return std::fprintf(stderr, "send: %s\n", sent.error.detail.c_str()), 1;
        // Read it back with each client.
        start = std::chrono::steady_clock::now();
        {
            MailConnection connection;
            Pop3Session session(connection);
            std::string text;
            if (!session.open(servers.pop3(), servers.user, servers.password) ||
                !session.retrieve(1, text, 64 << 20))
                return std::fprintf(stderr, "fetch failed\n"), 1;
            ParsedMail mail = parseMail(text);
            session.quit();
            if (mail.attachments.size() != 1)
                return std::fprintf(stderr, "no attachment\n"), 1;
        }
        oursFetch += seconds(std::chrono::steady_clock::now() - start);
        pythonFetch +=
            pythonSeconds(servers, {"pop3", pop3Port, ca, servers.user, servers.password});
        emptyMailbox(servers);
        python += pythonSeconds(servers,
                                {"smtp", port, ca, servers.user, servers.password, file.string()});
    }
    std::printf(
        "2 MB over STARTTLS, mean of %d: SMTP ours %.3f s, smtplib %.3f s (%.2fx); "
        "POP3 ours %.3f s, poplib %.3f s (%.2fx)\n",
        rounds, ours / rounds, python / rounds, ours / python, oursFetch / rounds,
        pythonFetch / rounds, oursFetch / pythonFetch);
    return 0;
}
