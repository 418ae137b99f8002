/*
 * Installation::run starts pmfax in its own process and gives it an environment that points into
 * one installation's folders. The child reads standard input from stdin.txt and writes to
 * stdout.txt and stderr.txt, and the parent polls waitpid until the child ends or the timeout
 * passes. The parent then reads both files back into a CommandRun. Each run overwrites the same
 * three files in folder_, so runs on one Installation must not overlap. SilentModem opens a raw
 * pseudo-terminal whose master end is non-blocking, so received() drains whatever the program has
 * written and returns.
 */
#include "pmfax_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace pmfax::testing {

namespace {

// A missing file gives an empty string.
std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// openpty fills name with the slave's device path; if openpty fails, both descriptors stay -1 and
// devicePath() is empty.
SilentModem::SilentModem() {
    char name[256] = {};
    termios raw{};
    ::cfmakeraw(&raw);
    // Raw mode passes the program's bytes through unchanged, with no echo or line editing.
    if (::openpty(&master_, &slave_, name, &raw, nullptr) == 0) {
        path_ = name;
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
}

SilentModem::~SilentModem() {
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
}

std::string SilentModem::received() {
    std::string bytes;
    char buffer[512];
    for (;;) {
        ssize_t n = ::read(master_, buffer, sizeof buffer);
        // With nothing pending, a non-blocking read fails with EAGAIN and the loop ends; if
        // master_ is -1 the read fails at once and the result is empty.
        if (n <= 0)
            return bytes;
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

Installation::Installation(const std::filesystem::path& folder)
    : folder_(folder), home_(folder / "home"), config_(folder / "config") {}

CommandRun Installation::run(const std::vector<std::string>& args, const RunOptions& options,
                             const std::string& input) const {
    CommandRun run;
    const std::filesystem::path out = folder_ / "stdout.txt";
    const std::filesystem::path err = folder_ / "stderr.txt";
    std::vector<std::string> argv{PMFAX_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    // An empty LC_ALL or LC_MESSAGES counts as unset, so LANG's C.UTF-8 decides the locale
    // whatever the test process has.
    std::map<std::string, std::string> environment = {
        {"PELMAR_HOME", home_.string()},
        {"XDG_CONFIG_HOME", config_.string()},
        {"XDG_RUNTIME_DIR", folder_.string()},
        {"LANG", "C.UTF-8"},
        {"LC_ALL", ""},
        {"LC_MESSAGES", ""},
    };
    // Entries in options replace these defaults key by key.
    for (const auto& [name, value] : options.environment)
        environment[name] = value;
    const std::filesystem::path in = folder_ / "stdin.txt";
    // Standard input is a file written before the fork; empty input gives the program an immediate
    // end of file.
    std::ofstream(in, std::ios::binary | std::ios::trunc) << input;
    const auto start = std::chrono::steady_clock::now();
    pid_t child = ::fork();
    if (child == 0) {
        int inFd = ::open(in.c_str(), O_RDONLY);
        ::dup2(inFd, 0);
        for (const auto& [name, value] : environment)
            ::setenv(name.c_str(), value.c_str(), 1);
        int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(outFd, 1);
        ::dup2(errFd, 2);
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
        // program, so the program can report the failure itself.
        if (options.fileSizeLimit > 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                         static_cast<rlim_t>(options.fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char*> pointers;
        for (std::string& arg : argv)
            pointers.push_back(arg.data());
        // execv does no PATH search, so PMFAX_PROGRAM must be a path; exit status 127 reports a
        // failed exec.
        pointers.push_back(nullptr);
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    const auto deadline = start + options.timeout;
    int status = 0;
    for (;;) {
        pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            // A signal is mapped above 128, so SIGSEGV (11) gives 139.
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        // Past the deadline the child is killed and reaped, and status stays at its default of -1.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    run.output = slurp(out);
    run.errors = slurp(err);
    return run;
}

}  // namespace pmfax::testing
