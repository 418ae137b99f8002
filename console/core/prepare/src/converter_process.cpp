/*
 * Finds external converter programs and runs them under watch. findProgram turns a name into an
 * executable path, either as given when it holds a slash or by searching the absolute PATH
 * folders. runConverter starts that path with a merged environment in a new process group, with
 * input from /dev/null and output and errors sent to converter.out and converter.err in the work
 * folder. It then polls for the program's end, a cancel or the time limit. Once the process has
 * run, its whole group is killed and the cleaned tail of the error file is returned with the
 * result.
 */
#include "pelmar/console/prepare/converter_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace pelmar::console {
namespace {

// How often a running converter is checked for its end, the limit and a cancel.
constexpr std::chrono::milliseconds kPollInterval{10};
// How much of the converter's error output is kept for the user.
constexpr size_t kErrorTailBytes = 600;

// Requires a regular file with execute permission as checked by access, so a directory with its x
// bit set is refused.
bool isExecutableFile(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// Reads the whole file, keeps its last bytes and folds them into one line; a missing file gives an
// empty string. Example: "err\n\n  bad " becomes "err bad".
std::string tailOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    if (text.size() > kErrorTailBytes)
        text = text.substr(text.size() - kErrorTailBytes);
    // One line of plain text: control characters become blanks, runs of blanks one.
    std::string clean;
    for (char c : text) {
        const bool control = static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        if (control || c == ' ') {
            if (!clean.empty() && clean.back() != ' ')
                clean += ' ';
        } else {
            clean += c;
        }
    }
    while (!clean.empty() && clean.back() == ' ')
        clean.pop_back();
    return clean;
}

// A negative pid signals the whole process group; the child leads its own group because it was
// spawned with group 0, so the group id equals its pid.
void killGroup(pid_t pid) {
    ::kill(-pid, SIGKILL);
}

}  // namespace

// An empty name gives nothing; a name with a slash is made absolute against the current folder and
// checked as is; otherwise the first executable match in the PATH folders wins.
std::optional<std::filesystem::path> findProgram(const std::string& name) {
    if (name.empty())
        return std::nullopt;
    if (name.find('/') != std::string::npos) {
        std::filesystem::path path = std::filesystem::absolute(name);
        return isExecutableFile(path) ? std::optional(path) : std::nullopt;
    }
    const char* searchPath = std::getenv("PATH");
    std::string folders = searchPath ? searchPath : "/usr/local/bin:/usr/bin:/bin";
    std::istringstream list(folders);
    std::string folder;
    while (std::getline(list, folder, ':')) {
        if (folder.empty() || folder[0] != '/')
            continue;  // relative PATH entries would depend on the current folder
        std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

ConverterRun runConverter(const std::vector<std::string>& argv,
                          const std::vector<std::string>& extraEnvironment,
                          const std::filesystem::path& workFolder,
                          std::chrono::milliseconds timeLimit,
                          const std::function<bool()>& cancelled) {
    ConverterRun run;
    if (argv.empty())
        return run;
    const std::filesystem::path outputPath = workFolder / "converter.out";
    const std::filesystem::path errorPath = workFolder / "converter.err";

    std::vector<std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry)
        environment.emplace_back(*entry);
    for (const std::string& setting : extraEnvironment) {
        // The prefix keeps the '=', so SAL_USE_VCLPLUGIN=svp drops an inherited
        // SAL_USE_VCLPLUGIN=x but not SAL_USE_VCLPLUGIN_X=y; the new setting is then appended.
        const std::string name = setting.substr(0, setting.find('=') + 1);
        std::erase_if(environment, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
        environment.push_back(setting);
    }
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& e : environment)
        env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // Standard input from /dev/null keeps the converter from waiting for input; the output and
    // error files are truncated on each run and readable only by the owner.
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&files, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Group 0 puts the child in a new group named by its own pid, which killGroup relies on.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    // These signals are reset to their default action and the mask is cleared, so a converter does
    // not inherit an ignored or blocked signal from this process.
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so args[0] must be a path, as findProgram supplies; it
    // returns an error number instead of setting errno, and on failure run.end keeps its initial
    // value.
    const int spawned = ::posix_spawn(&pid, args[0], &files, &attributes, args.data(), env.data());
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        run.errorTail = std::strerror(spawned);
        return run;
    }

    // Measured on the steady clock, so changes to the wall clock neither shorten nor stretch the
    // limit.
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    for (;;) {
        int status = 0;
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            run.end = ConverterRun::End::Finished;
            // A death by signal is reported as 128 plus the signal number, e.g. SIGKILL (9) gives
            // 137.
            run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            killGroup(pid);  // helpers it left behind
            break;
        }
        const bool stop = cancelled && cancelled();
        if (stop || std::chrono::steady_clock::now() >= deadline) {
            // The killed child is then waited for, so no zombie is left behind.
            killGroup(pid);
            ::waitpid(pid, &status, 0);
            run.end = stop ? ConverterRun::End::Cancelled : ConverterRun::End::TimedOut;
            break;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    // The error tail is read for every run that started, including cancelled and timed-out ones.
    run.errorTail = tailOf(errorPath);
    return run;
}

}  // namespace pelmar::console
