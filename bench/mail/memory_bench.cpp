// Peak memory of sending and fetching one large fax mail (about 20 MB of mail) through the
// real servers: each step runs in its own child process, which reports how far its peak
// resident size (VmHWM) rose over what it held before the step. Run by hand.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "bench_setup.h"
#include "pelmar/mail/attachment_store.h"

namespace fs = std::filesystem;
using namespace pelmar::mail;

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
bool measure(const char* name, Step step) {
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
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main() {
    bench::BenchSetup setup;
    if (!setup.start())
        return 1;
    std::uint64_t lastDone = 0, total = 0;
    setup.context.progress = [&](std::uint64_t done, std::uint64_t all) {
        lastDone = done;
        total = all;
    };
    auto sendAndFetch = [&](const char* what) {
        std::printf("%s: fax file of %.1f MB\n", what, fs::file_size(setup.file) / 1048576.0);
        bool sent = measure("  send (SMTP, STARTTLS)", [&] {
            SendJob job{
                setup.servers.address, {setup.servers.address}, "pelmar: fax", "text", setup.file};
            bool ok = static_cast<bool>(sendFaxMail(setup.smtp, job, setup.context).error);
            return ok && lastDone == total && total == fs::file_size(setup.file);
        });
        bool fetched = measure("  fetch (POP3 into InBox)", [&] {
            setup.context.trace = [](std::string_view line) {
                if (line.rfind("> ", 0) != 0 && line.rfind("< ", 0) != 0)
                    std::printf("  %.*s\n", static_cast<int>(line.size()), line.data());
            };
            FetchResult result = fetchFaxMail(setup.pop3, "", setup.context);
            std::printf("  mail of %.1f MB: stored %d, left %d, failed %d %s\n", total / 1048576.0,
                        result.stored, result.left, result.failed, result.error.detail.c_str());
            fs::path stored = setup.context.installFolder / "InBox" / "fax.tif";
            bool ok = result.error.ok() && result.stored == 1 && fs::exists(stored) &&
                      fs::file_size(stored) == fs::file_size(setup.file);
            fs::remove_all(setup.context.installFolder / "InBox");
            return ok;
        });
        return sent && fetched;
    };
    // What any mail costs (TLS, the libraries' first use): the sample letter.
    fs::copy_file(fs::path(PELMAR_SOURCE_DIR) / "samples" / "letter.tif", setup.file,
                  fs::copy_options::overwrite_existing);
    bool small = sendAndFetch("small");
    // A TIFF of about 15 MB (noise pages: far more coded data per page than a real fax):
    // about 20 MB of mail in base64 lines.
    if (!setup.makeNoiseTiff(15u << 20))
        return std::fprintf(stderr, "the TIFF could not be made\n"), 1;
    bool large = sendAndFetch("large");
    // What the fetch holds at most for reading the fax (one page at a time).
    bool checked = measure("  fax check of the large file",
                           [&] { return isFaxDocumentFile(setup.file, "fax.tif"); });
    return small && large && checked ? 0 : 1;
}
