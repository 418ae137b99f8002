// A 2 MB fax over TLS through the real servers (aiosmtpd, dovecot): our SMTP and POP3 against
// Python's smtplib and poplib in the same run. Run by hand; prints seconds and ratios.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "bench_setup.h"
#include "pelmar/mail/mail_workers.h"
#include "pelmar/mail/mime_parser.h"
#include "pelmar/mail/pop3_session.h"

namespace fs = std::filesystem;
using namespace pelmar::mail;
using namespace pelmar::mail::testing;

namespace {

// Converts a steady_clock duration into floating-point seconds.
double seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Prepends the interpreter and the script path to the given subcommand and arguments. The script's
// result is read back from a file. The old file is removed first, so a stale result cannot be read
// back. A nonzero exit or an unreadable number gives -1.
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

}  // namespace

int main() {
    bench::BenchSetup setup;
    if (!setup.start())
        return 1;
    // 2 << 20 bytes, that is 2 MiB of noise.
    setup.makeNoiseFile(2u << 20);
    const MailServers& servers = setup.servers;
    const fs::path& file = setup.file;
    const WorkerContext& context = setup.context;
    const MailAccount& smtp = setup.smtp;
    std::string ca = servers.caFile().string();
    std::string port = std::to_string(servers.smtpPort);
    std::string pop3Port = std::to_string(servers.pop3Port);
    const int rounds = 3;
    double ours = 0, python = 0, oursFetch = 0, pythonFetch = 0;
    for (int round = 0; round < rounds; ++round) {
        // Emptying the mailbox first makes the mail just sent POP3 message 1.
        setup.emptyMailbox();
        auto start = std::chrono::steady_clock::now();
        SendResult sent = sendFaxMail(
            smtp, SendJob{servers.address, {servers.address}, "pelmar: fax", "text", file},
            context);
        ours += seconds(std::chrono::steady_clock::now() - start);
        // The error converts to true on success, so a false one stops the run with its detail.
        if (!sent.error)
            return std::fprintf(stderr, "send: %s\n", sent.error.detail.c_str()), 1;
        // Read it back with each client.
        start = std::chrono::steady_clock::now();
        {
            MailConnection connection;
            Pop3Session session(connection);
            std::string text;
            // Message 1 is retrieved with a limit of 64 << 20 bytes, that is 64 MiB.
            if (!session.open(servers.pop3(), servers.user, servers.password) ||
                !session.retrieve(1, text, 64 << 20))
                return std::fprintf(stderr, "fetch failed\n"), 1;
            ParsedMail mail = parseMail(text);
            // Parsing and decoding the attachment fall inside our fetch timing, along with opening
            // and quitting the session.
            if (mail.attachments.size() == 1 && !attachmentBytes(mail.attachments[0]))
                return std::fprintf(stderr, "the attachment does not decode\n"), 1;
            session.quit();
            if (mail.attachments.size() != 1)
                return std::fprintf(stderr, "no attachment\n"), 1;
        }
        oursFetch += seconds(std::chrono::steady_clock::now() - start);
        // poplib reads the same message that our SMTP client sent.
        pythonFetch +=
            pythonSeconds(servers, {"pop3", pop3Port, ca, servers.user, servers.password});
        // The mailbox is emptied again so that smtplib's mail does not sit beside the next
        // round's.
        setup.emptyMailbox();
        python += pythonSeconds(servers,
                                {"smtp", port, ca, servers.user, servers.password, file.string()});
    }
    // A ratio above 1 means our client was slower: 0.300 s against 0.200 s prints 1.50x.
    std::printf(
        "2 MB over STARTTLS, mean of %d: SMTP ours %.3f s, smtplib %.3f s (%.2fx); "
        "POP3 ours %.3f s, poplib %.3f s (%.2fx)\n",
        rounds, ours / rounds, python / rounds, ours / python, oursFetch / rounds,
        pythonFetch / rounds, oursFetch / pythonFetch);
    return 0;
}
