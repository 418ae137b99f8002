// pmfax printer install|remove|status [--server SOCKET]: the "Pelmar" fax printer queue in
// CUPS, set up by lpadmin with an argument list (the packaging calls "install").
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "messages.h"
#include "pelmar/console/prepare/converter_process.h"
#include "pelmar/platform/file_lock.h"
#include "pelmar/platform/shipped_data.h"

namespace pmfax {
namespace {

namespace fs = std::filesystem;
using pelmar::console::ConverterRun;

// Exit statuses of the printer command; kNotInstalled is returned only by status when the queue is
// absent.
enum Exit { kDone = 0, kFailed = 1, kUsage = 2, kNotInstalled = 3 };

// The queue name, description, device URI and PPD file are passed to lpadmin on install, and
// status and remove address the same queue name.
constexpr const char* kQueue = "Pelmar";
constexpr const char* kQueueDescription = "Pelmar fax";
constexpr const char* kDeviceUri = "pelmar:/";
constexpr const char* kPpdName = "Pelmar.ppd";
// lpadmin and lpstat answer at once; a daemon that does not is reported, not waited for.
constexpr std::chrono::milliseconds kCupsToolLimit{30'000};

// Prints the reason when one is given and then the usage line on stderr, returning kUsage so
// callers can return the result directly.
int usage(const std::string& why) {
    if (!why.empty())
        complain(why);
    std::fprintf(stderr, "%s\n",
                 say("usage: pmfax printer install|remove|status [--server SOCKET]",
                     "использование: pmfax printer install|remove|status [--server СОКЕТ]")
                     .c_str());
    return kUsage;
}

// A private folder for a CUPS tool's output, removed afterwards.
class ToolFolder {
  public:
    // mkdtemp replaces XXXXXX in place and creates the folder with owner-only access. On failure
    // path_ stays empty, and the destructor removes nothing.
    ToolFolder() {
        std::string pattern = (fs::temp_directory_path() / "pmfax-cups-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    // Removal errors go into an error_code rather than throwing, so destruction cannot fail.
    ~ToolFolder() {
        std::error_code ignored;
        if (!path_.empty())
            fs::remove_all(path_, ignored);
    }
    // Copying is deleted, so exactly one object removes the folder.
    ToolFolder(const ToolFolder&) = delete;
    ToolFolder& operator=(const ToolFolder&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// missing means the program was not found, and ran means it finished within the time limit.
// exitStatus stays -1 only when the program was not found.
struct ToolResult {
    bool missing = false;  // CUPS's tools are not installed
    bool ran = false;
    int exitStatus = -1;
    std::string reason;  // the tool's last error lines, or why it did not run
    std::string output;
};

ToolResult runCupsTool(const std::string& tool, const std::optional<std::string>& server,
                       const std::vector<std::string>& args) {
    ToolResult result;
    std::optional<fs::path> program = pelmar::console::findProgram(tool);
    if (!program) {
        result.missing = true;
        result.reason = say("CUPS NOT FOUND", "НЕ НАЙДЕН CUPS") + " (" + tool +
                        say(" missing: install cups-client and cups-daemon",
                            " отсутствует: установите cups-client и cups-daemon") +
                        ")";
        return result;
    }
    // The -h SERVER pair goes before the caller's arguments, as in "lpstat -h SOCKET -r".
    std::vector<std::string> argv = {program->string()};
    if (server) {
        argv.push_back("-h");
        argv.push_back(*server);
    }
    argv.insert(argv.end(), args.begin(), args.end());
    ToolFolder folder;
    // The tools' own words are read below: in one language whatever the user's locale.
    ConverterRun run = pelmar::console::runConverter(argv, {"LC_ALL=C", "LANG=C"}, folder.path(),
                                                     kCupsToolLimit, {});
    // ran is true only for a finished run. A timed-out run keeps its copied status, but its reason
    // is replaced below by the no-answer message.
    result.ran = run.end == ConverterRun::End::Finished;
    result.exitStatus = run.exitStatus;
    result.reason = printable(run.errorTail);
    // The output is read from converter.out in the private folder, and a missing file gives empty
    // output.
    result.output = pelmar::readWholeFile(folder.path() / "converter.out", nullptr).value_or("");
    if (run.end == ConverterRun::End::TimedOut)
        result.reason = tool + say(": no answer from CUPS", ": CUPS не отвечает");
    return result;
}

// Serves both lpstat -p and lpadmin: a finished run with exit 0 means the queue exists or the
// change was made.
bool installed(const ToolResult& status) {
    return status.ran && status.exitStatus == 0;
}

// Whether the scheduler answers at all: without it no queue can be asked about or changed.
bool schedulerAnswers(const std::optional<std::string>& server) {
    // lpstat -r must exit 0 and print the phrase below; the C locale set in runCupsTool keeps that
    // phrase in English.
    ToolResult running = runCupsTool("lpstat", server, {"-r"});
    if (running.missing) {
        complain(running.reason);
        return false;
    }
    if (running.ran && running.exitStatus == 0 &&
        running.output.find("scheduler is running") != std::string::npos)
        return true;
    complain(say("CUPS DOES NOT ANSWER", "CUPS НЕ ОТВЕЧАЕТ") +
             (server ? " (" + printable(*server) + ")" : std::string()) +
             (running.reason.empty() ? "" : ": " + running.reason));
    return false;
}

}  // namespace

int runPrinter(const std::vector<std::string>& args) {
    std::optional<std::string> action;
    std::optional<std::string> server;
    // --server may come before or after the action, and a second action word is reported as an
    // unknown argument.
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--server") {
            if (i + 1 >= args.size())
                return usage("--server" + say(" needs a value", " требует значения"));
            server = args[++i];
        } else if (!action &&
                   (args[i] == "install" || args[i] == "remove" || args[i] == "status")) {
            action = args[i];
        } else {
            return usage(say("unknown argument: ", "неизвестный аргумент: ") + printable(args[i]));
        }
    }
    if (!action)
        return usage("");

    // Every action checks the scheduler first, so a stopped daemon gives kFailed rather than a
    // not-installed answer.
    if (!schedulerAnswers(server))
        return kFailed;
    if (*action == "status") {
        // Any unfinished run or non-zero exit of lpstat -p counts as not installed and returns
        // kNotInstalled.
        ToolResult status = runCupsTool("lpstat", server, {"-p", kQueue});
        if (!installed(status)) {
            std::printf("%s\n", say("PRINTER IS NOT INSTALLED", "ПРИНТЕР НЕ УСТАНОВЛЕН").c_str());
            return kNotInstalled;
        }
        std::printf("%s\n", say("The fax printer \"Pelmar\" is installed",
                                "Факс-принтер \"Pelmar\" установлен")
                                .c_str());
        return kDone;
    }

    if (*action == "remove") {
        // lpadmin -x deletes the queue; any failure prints the tool's reason and gives kFailed.
        ToolResult removed = runCupsTool("lpadmin", server, {"-x", kQueue});
        if (!installed(removed)) {
            complain(say("the fax printer was not removed", "факс-принтер не удалён") +
                     (removed.reason.empty() ? "" : ": " + removed.reason));
            return kFailed;
        }
        return kDone;
    }

    // Install requires the shipped PPD to be a regular file before lpadmin runs; a missing file or
    // a failed check gives kFailed.
    const fs::path ppd = pelmar::shippedDataFolder() / kPpdName;
    std::error_code error;
    if (!fs::is_regular_file(ppd, error)) {
        complain(printable(ppd.string()) +
                 say(": missing; reinstall Pelmar", ": отсутствует; переустановите Pelmar"));
        return kFailed;
    }
    // Not shared on the network: faxes are sent from this user's own line.
    ToolResult added = runCupsTool(
        "lpadmin", server,
        {"-p", kQueue, "-D", kQueueDescription, "-v", kDeviceUri, "-P", ppd.string(), "-E", "-o",
         "printer-is-shared=false", "-o", "printer-error-policy=abort-job"});
    if (!installed(added)) {
        complain(say("the fax printer was not installed", "факс-принтер не установлен") +
                 (added.reason.empty() ? "" : ": " + added.reason));
        return kFailed;
    }
    std::printf("%s\n",
                say("The fax printer \"Pelmar\" is installed", "Факс-принтер \"Pelmar\" установлен")
                    .c_str());
    return kDone;
}

}  // namespace pmfax
