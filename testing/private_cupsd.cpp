/*
 * Builds a CUPS daemon that lives entirely in a fresh folder under /tmp: `start` writes its two
 * configuration files there, links in the system's filter, driver and other program folders,
 * copies each requested backend beside them, starts /usr/sbin/cupsd in the foreground with
 * posix_spawn and polls its Unix socket until a connection succeeds. `run` finds a client tool on
 * PATH, points it at that socket with "-h" and collects its output through a file in the daemon's
 * log folder. The destructor stops the daemon with SIGTERM, then SIGKILL if it outlives the limit,
 * and only then removes the folder.
 */
#include "pelmar/testing/private_cupsd.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

// Passed to posix_spawn so that children get this process's current environment, including
// variables a test has set.
extern char** environ;

namespace pelmar::testing {
namespace {

namespace fs = std::filesystem;

// The system's parts the private daemon uses as they are.
constexpr const char* kCupsd = "/usr/sbin/cupsd";
// Its subfolders are linked into the private ServerBin, so the daemon runs the installed filters
// while backends come only from the private copy.
constexpr const char* kSystemServerBin = "/usr/lib/cups";
// Only checked for presence, as the sign that cups-filters is installed.
constexpr const char* kPdfFilter = "/usr/lib/cups/filter/pdftopdf";
// `start` waits this long for the socket to answer; `stop` waits kStopLimit after each signal, and
// `run` uses it to reap a killed tool.
constexpr std::chrono::seconds kStartLimit{20};
constexpr std::chrono::seconds kStopLimit{10};

// Reads the whole file as bytes; a missing file gives an empty string, which only shortens an
// error message.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Tries each PATH folder in order and returns the first executable match; empty entries are
// skipped, so the current folder is not searched. With PATH "/a::/b" and lp only in /b, the result
// is "/b/lp".
std::optional<fs::path> inPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && ::access((fs::path(folder) / name).c_str(), X_OK) == 0)
            return fs::path(folder) / name;
    return std::nullopt;
}

// Starts argv with standard output and error into `output` (when given).
pid_t spawn(const std::vector<std::string>& argv, const fs::path& output) {
    // The actions run in the child in this order: stdin from /dev/null, stdout opened and
    // truncated, then stderr copied from fd 1; the dup2 must follow the open or stderr would get
    // the old stdout.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The pointers refer into `argv`, which outlives the spawn call; posix_spawn needs the closing
    // nullptr.
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so callers pass absolute paths (kCupsd or an inPath
    // result); a nonzero return means nothing was started.
    if (::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit status, or -1 when the process is still running at the deadline.
int waitFor(pid_t pid, std::chrono::milliseconds limit) {
    // Polls with WNOHANG every 20 ms instead of blocking, so a hung process cannot stall the test
    // past the limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        // A death by signal becomes 128 plus its number, as a shell reports it: SIGKILL (9) gives
        // 137.
        if (done == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // A waitpid error, such as a process already reaped, also gives -1.
        if (done < 0 || std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// True only once cupsd is listening: a connect attempt that is closed at once.
bool answers(const fs::path& socketPath) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zero-initialised and at most size minus one bytes are copied, so sun_path
    // stays terminated.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

}  // namespace

// Judged by files alone; each package name appears at most once, in the order daemon, client,
// filters.
std::vector<std::string> PrivateCupsd::missingPackages() {
    std::vector<std::string> missing;
    if (::access(kCupsd, X_OK) != 0)
        missing.push_back("cups-daemon");
    if (!inPath("lp") || !inPath("lpstat") || !inPath("lpadmin"))
        missing.push_back("cups-client");
    if (::access(kPdfFilter, X_OK) != 0)
        missing.push_back("cups-filters");
    return missing;
}

std::unique_ptr<PrivateCupsd> PrivateCupsd::start(const Options& options, std::string* error) {
    std::unique_ptr<PrivateCupsd> daemon(new PrivateCupsd);
    // mkdtemp fills in the X's in place, which writing through data() allows.
    std::string pattern = "/tmp/pelmar-cupsd-XXXXXX";  // short: the socket's path is limited
    if (!::mkdtemp(pattern.data())) {
        *error = "cannot create the daemon's folder";
        return nullptr;
    }
    // Root and socket are set before anything else can fail, so every later `return nullptr`
    // destroys the daemon and its destructor removes the folder.
    const fs::path root = pattern;
    daemon->root_ = root;
    daemon->socket_ = root / "cups.sock";
    // Shared by the setup calls below; only a failed backend copy ends `start`.
    std::error_code failure;
    // The daemon runs filters as "lp": they must reach the spool inside this folder.
    fs::permissions(root, fs::perms(0755), failure);
    for (const char* sub : {"conf", "bin/backend", "spool/tmp", "run", "cache", "log"})
        fs::create_directories(root / sub, failure);
    for (const char* part : {"filter", "daemon", "driver", "notifier", "monitor"})
        if (fs::exists(fs::path(kSystemServerBin) / part))
            fs::create_directory_symlink(fs::path(kSystemServerBin) / part, root / "bin" / part,
                                         failure);
    // Each backend is named after its scheme, since CUPS picks the backend by a device URI's
    // scheme.
    for (const auto& [scheme, program] : options.backends) {
        const fs::path copy = root / "bin/backend" / scheme;
        fs::copy_file(program, copy, fs::copy_options::overwrite_existing, failure);
        if (failure) {
            *error = "cannot copy the backend " + program.string() + ": " + failure.message();
            return nullptr;
        }
        fs::permissions(copy, fs::perms(0700), failure);
    }

    // Every path the daemon writes to lies inside the private folder.
    std::ofstream files(root / "conf/cups-files.conf");
    files << "ServerRoot " << (root / "conf").string() << "\n"
          << "ServerBin " << (root / "bin").string() << "\n"
          << "RequestRoot " << (root / "spool").string() << "\n"
          << "TempDir " << (root / "spool/tmp").string() << "\n"
          << "StateDir " << (root / "run").string() << "\n"
          << "CacheDir " << (root / "cache").string() << "\n"
          << "AccessLog " << (root / "log/access_log").string() << "\n"
          << "ErrorLog " << (root / "log/error_log").string() << "\n"
          << "PageLog " << (root / "log/page_log").string() << "\n"
          << "Printcap " << (root / "run/printcap").string() << "\n"
          << "FileDevice No\nUser lp\nGroup lp\nSystemGroup root\n";
    // One SetEnv line per pair, in the given order.
    for (const auto& [name, value] : options.environment)
        files << "SetEnv " << name << " " << value << "\n";
    files.close();
    // The daemon listens only on the private socket and lets any request through without
    // authentication, so lpadmin and lp need no password; JobRetryInterval 1 retries a failed job
    // after one second.
    std::ofstream conf(root / "conf/cupsd.conf");
    conf << "LogLevel info\n"
         << "Listen " << daemon->socket_.string() << "\n"
         << "Browsing Off\nDefaultShared No\nWebInterface No\nDefaultAuthType None\n"
         << "PreserveJobHistory Yes\nJobRetryInterval 1\n";
    conf << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
         << "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n"
         << "</Policy>\n";
    conf.close();

    // "-f" keeps cupsd in the foreground, so the spawned pid is the daemon itself and can be
    // signalled and waited for.
    daemon->pid_ = spawn({kCupsd, "-f", "-c", (root / "conf/cupsd.conf").string(), "-s",
                          (root / "conf/cups-files.conf").string()},
                         root / "log/cupsd.out");
    if (daemon->pid_ < 0) {
        *error = std::string("cannot start ") + kCupsd;
        return nullptr;
    }
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (!answers(daemon->socket_)) {
        int status = 0;
        if (::waitpid(daemon->pid_, &status, WNOHANG) == daemon->pid_) {
            // Already reaped, so `stop` must not signal this pid again.
            daemon->pid_ = -1;
            *error = "cupsd ended at once: " + slurp(root / "log/cupsd.out") + daemon->errorLog();
            return nullptr;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            *error = "cupsd did not answer: " + daemon->errorLog();
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return daemon;
}

// Stops before removing, so the daemon is no longer writing into the folder being deleted.
PrivateCupsd::~PrivateCupsd() {
    stop();
    std::error_code ignored;
    if (!root_.empty())
        fs::remove_all(root_, ignored);
}

// Safe to call twice: pid_ becomes -1 after the first stop, and a daemon that never started is
// skipped.
void PrivateCupsd::stop() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    if (waitFor(pid_, kStopLimit) < 0) {
        ::kill(pid_, SIGKILL);
        waitFor(pid_, kStopLimit);
    }
    pid_ = -1;
}

// Gives exitStatus -1 and empty output when the tool is not on PATH or cannot start.
PrivateCupsd::ToolRun PrivateCupsd::run(const std::string& tool,
                                        const std::vector<std::string>& args,
                                        std::chrono::milliseconds limit) const {
    ToolRun result;
    std::optional<fs::path> program = inPath(tool);
    if (!program)
        return result;
    std::vector<std::string> argv = {program->string(), "-h", server()};
    argv.insert(argv.end(), args.begin(), args.end());
    // Each run truncates the same file, so runs against one daemon must not overlap.
    const fs::path output = root_ / "log/tool.out";
    pid_t pid = spawn(argv, output);
    if (pid < 0)
        return result;
    result.exitStatus = waitFor(pid, limit);
    // On timeout the tool is killed and reaped; exitStatus stays -1 and the output is whatever it
    // wrote so far.
    if (result.exitStatus < 0) {
        ::kill(pid, SIGKILL);
        waitFor(pid, kStopLimit);
    }
    result.output = slurp(output);
    return result;
}

std::string PrivateCupsd::errorLog() const {
    return slurp(root_ / "log/error_log");
}

}  // namespace pelmar::testing
