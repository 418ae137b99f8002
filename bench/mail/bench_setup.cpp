/*
 * Prepares what the mail benchmarks share. start checks that the loopback servers came up, then
 * sets the fax path, install folder, session timeout and both accounts; the file makers write to
 * that path, so start must run first. Noise is a fixed-seed linear congruential generator, so
 * every run writes the same bytes. makeNoiseTiff builds its TIFF in a forked child and learns only
 * its exit status, and emptyMailbox clears the maildir between rounds.
 */
#include "bench_setup.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "pelmar/imaging/tiff_writer.h"

namespace fs = std::filesystem;

namespace pelmar::mail::bench {

namespace {

// unsigned arithmetic wraps modulo 2^32. next returns the top 8 bits, because the low bits of such
// a generator repeat in short cycles.
struct Noise {
    unsigned state = 7;
    char next() {
        state = state * 1103515245 + 12345;
        return static_cast<char>(state >> 24);
    }
};

}  // namespace

bool BenchSetup::start() {
    if (!servers.ready()) {
        std::fprintf(stderr, "%s\n", servers.problem().c_str());
        return false;
    }
    // The noise makers write to this path.
    file = servers.folder() / "fax.tif";
    fs::create_directories(servers.folder() / "install");
    context.installFolder = servers.folder() / "install";
    context.timeouts.session = std::chrono::minutes(30);
    smtp = MailAccount{servers.smtp(Security::StartTls), servers.user, servers.password};
    pop3 = MailAccount{servers.pop3(Security::StartTls), servers.user, servers.password};
    return true;
}

void BenchSetup::makeNoiseFile(std::size_t bytes) {
    std::string data(bytes, '\0');
    Noise noise;
    for (char& c : data)
        c = noise.next();
    std::ofstream(file, std::ios::binary) << data;
}

bool BenchSetup::makeNoiseTiff(std::size_t bytes) {
    // Flushing before fork keeps buffered output from being written once by each process.
    std::fflush(stdout);
    pid_t child = ::fork();
    if (child == 0) {
        imaging::TiffWriter writer;
        imaging::PageImage page;
        page.width = imaging::kFaxWidth;
        page.height = 2300;  // an A4 page at fine resolution
        page.bytes.resize(page.stride() * static_cast<std::size_t>(page.height));
        Noise noise;
        std::string error;
        std::size_t coded = 0;
        // Pages are added until the whole file so far reaches bytes, with at most 60 pages. After
        // each page the file is sized again by streaming it to a counter.
        for (int pages = 0; coded < bytes && pages < 60; ++pages) {
            for (auto& b : page.bytes)
                b = static_cast<std::uint8_t>(noise.next()) | 0xE7;  // mostly white, some runs
            if (!writer.addPage(page, 0, &error))
                ::_exit(1);
            coded = 0;  // the file's size so far
            writer.writeChunks(
                [&](std::string_view chunk) {
                    coded += chunk.size();
                    return true;
                },
                &error);
        }
        std::ofstream out(file, std::ios::binary);
        // The child exits 0 only if every chunk was written and the flush succeeded.
        bool ok = writer.writeChunks(
            [&](std::string_view chunk) {
                return static_cast<bool>(
                    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size())));
            },
            &error);
        ::_exit(ok && out.flush() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that was killed, or that exited nonzero, gives false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BenchSetup::emptyMailbox() const {
    // Removes every entry in new and cur. directory_iterator throws if either folder is missing.
    for (const char* sub : {"new", "cur"})
        for (const auto& entry : fs::directory_iterator(servers.maildir() / sub))
            fs::remove(entry.path());
}

}  // namespace pelmar::mail::bench
