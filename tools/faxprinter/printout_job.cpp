/*
 * Turns one CUPS job into a fax document in the job user's Pelmar work folder. The installation
 * folder and its work folder must belong to the user; the job's input is copied into a private
 * temporary folder and typed by its first bytes; pages are rendered and handed straight to the
 * coder; the result is spooled under a name made from local time and job id. Each failure is
 * reported to CUPS as an "ERROR:" line and mapped to a fail or retry code, and the temporary
 * folder is removed on every return after it is made.
 */
#include "printout_job.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "pelmar/console/prepare/coded_document.h"
#include "pelmar/console/prepare/document_rendering.h"
#include "pelmar/console/prepare/printer_spool.h"
#include "pelmar/platform/clock.h"
#include "pelmar/platform/data_paths.h"
#include "pelmar/platform/file_lock.h"
#include "pelmar/platform/install_folder.h"
#include "pelmar/platform/settings.h"

namespace pelmar::faxprinter {
namespace {

namespace fs = std::filesystem;

// A printed document larger than this is refused before anything is rendered.
constexpr off_t kMaxPrintInputBytes = 256 << 20;

// Control characters, line breaks included, become spaces, because CUPS reads standard error one
// prefixed line at a time.
void report(const char* level, const std::string& text) {
    std::string line;
    for (char c : text)
        line += (static_cast<unsigned char>(c) < 0x20) ? ' ' : c;  // one line per message
    std::fprintf(stderr, "%s: %s\n", level, line.c_str());
    std::fflush(stderr);
}

// A folder of this user's, not reached through a link.
bool ownFolder(const fs::path& path) {
    struct stat info {};
    // lstat does not follow links, so a link to a folder fails S_ISDIR; the owner must be the
    // effective user.
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

// A private folder for the job's copy of the document, removed with it.
class JobFolder {
  public:
    JobFolder() {
        std::string pattern = "/tmp/pelmar-print-XXXXXX";
        // TMPDIR is used only when absolute, writable and searchable; otherwise /tmp. If mkdtemp
        // fails, path_ stays empty and the caller checks for that.
        if (const char* tmp = std::getenv("TMPDIR");
            tmp && tmp[0] == '/' && ::access(tmp, W_OK | X_OK) == 0)
            pattern = std::string(tmp) + "/pelmar-print-XXXXXX";
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~JobFolder() {
        std::error_code ignored;
        if (!path_.empty())
            fs::remove_all(path_, ignored);
    }
    JobFolder(const JobFolder&) = delete;
    JobFolder& operator=(const JobFolder&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// Copies the job's document into `target`; the first bytes tell PDF from PostScript.
std::optional<console::DocumentType> copyInput(int fd, const fs::path& target, std::string* error) {
    // O_EXCL refuses an existing file, so only this job's fresh copy is written.
    int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        *error = target.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::string head;
    off_t total = 0;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A signal such as SIGTERM can interrupt read; it is retried, and cancellation is left to
        // the renderer's hook.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *error = std::string("reading the job: ") + std::strerror(errno);
            ::close(out);
            return std::nullopt;
        }
        if (got == 0)
            break;
        // Collects the first 8 bytes even when the first reads are shorter than that.
        if (head.size() < 8)
            head.append(buffer, std::min<size_t>(static_cast<size_t>(got), 8 - head.size()));
        // Checked before writing: at 256 << 20 = 268435456 bytes, a read that would pass that
        // total fails before any of it is written.
        if (total + got > kMaxPrintInputBytes) {
            *error = "the printed document is larger than " +
                     std::to_string(kMaxPrintInputBytes >> 20) + " MB";
            ::close(out);
            return std::nullopt;
        }
        Status written = writeAllAt(out, std::string_view(buffer, static_cast<size_t>(got)), total);
        if (!written) {
            *error = written.message();
            ::close(out);
            return std::nullopt;
        }
        total += got;
    }
    ::close(out);
    // rfind at 0 is a prefix test; empty input matches neither prefix.
    if (head.rfind("%PDF-", 0) == 0)
        return console::DocumentType::Pdf;
    if (head.rfind("%!", 0) == 0)
        return console::DocumentType::PostScript;
    *error = "the job is neither PDF nor PostScript";
    return std::nullopt;
}

}  // namespace

int runPrintJob(const PrintJob& job, const std::function<bool()>& cancelled) {
    const fs::path folder = locateInstallFolder(UserConfig());
    const fs::path work = folder / names::kWorkFolder;
    // Both must be real folders owned by the job's user, so the backend never writes through a
    // link into another user's files.
    if (!ownFolder(folder) || !ownFolder(work)) {
        report("ERROR", "no Pelmar installation folder of user \"" + job.user + "\" (" +
                            folder.string() + "); start Pelmar once to make it");
        return kBackendFailed;
    }
    const Settings settings(folder, UserConfig());
    const bool tiff = settings.get(setting::FaxDocFormat) != 0;

    JobFolder jobFolder;
    if (jobFolder.path().empty()) {
        report("ERROR", std::string("no temporary folder: ") + std::strerror(errno));
        // A missing temporary folder may pass, so CUPS is asked to try again.
        return kBackendRetry;
    }
    std::string error;
    const fs::path input = jobFolder.path() / "job";
    std::optional<console::DocumentType> type = copyInput(job.inputFd, input, &error);
    if (!type) {
        report("ERROR", error);
        return kBackendFailed;
    }

    report("INFO", "Making the fax document");
    console::CodedDocument coded(tiff);
    std::string addError;
    console::PrepareHooks hooks;
    hooks.cancelled = cancelled;
    console::RenderOutcome rendered =
        console::renderDocumentPages(input, *type, console::RenderOptions{}, hooks,
                                     [&](imaging::PageImage&& page, int rowsPerInch) {
                                         // Each page is coded as soon as it is rendered; a coding
                                         // failure leaves its message in addError.
                                         return coded.add(page, rowsPerInch, &addError);
                                     });
    if (!rendered.ok()) {
        // A cancelled job stores nothing and reports nothing more.
        if (rendered.message == console::PrepareMessage::Cancelled)
            return kBackendFailed;
        std::string text = console::prepareMessageText(rendered.message, false);
        // When coding a page failed, its message is shown instead of the renderer's reason.
        std::string reason = addError.empty() ? rendered.reason : addError;
        report("ERROR", text + (reason.empty() ? "" : ": " + reason));
        return kBackendFailed;
    }

    const std::string name = console::printoutName(processClock().localNow(), job.id);
    Status spooled =
        console::spoolPrintout(work, name, tiff, [&](int fd) { return coded.writeTo(fd); });
    if (!spooled) {
        // A full disk or the like: the job stays with CUPS and is tried again.
        report("ERROR", "the fax document could not be stored: " + spooled.message());
        return kBackendRetry;
    }
    report("INFO", "Fax document ready: " + std::to_string(rendered.pages) + " page(s)");
    return kBackendOk;
}

}  // namespace pelmar::faxprinter
