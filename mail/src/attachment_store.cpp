/*
 * Stores fax attachments fetched from mail in the InBox folder, each with a text file beside it.
 * An attachment is decoded into an IncomingFile, a temporary file with a random name that stays
 * locked with flock until it is placed or removed, so a later run's removeLeftOvers deletes only
 * files no live run holds. AttachmentStore::reserve first claims a free pair of names (document
 * and companion) by creating both empty. place then renames the incoming file over the document
 * name and writes the companion through writeFileWhole, and release unlinks a pair. faxNameFor and
 * the PMX and TIFF readers decide which attachments count as faxes, and a test hook can refuse
 * writes by path.
 */
#include "pelmar/mail/attachment_store.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <span>

#include "pelmar/imaging/pmx_file.h"
#include "pelmar/imaging/tiff_reader.h"
#include "pelmar/mail/mapped_file.h"
#include "pelmar/mail/smtp_session.h"
#include "pelmar/records/attachment_name.h"

namespace fs = std::filesystem;

namespace pelmar::mail {

namespace {

// Bound on name attempts, used both for random temporary names and for the numbered " (n)" names
// in reserve.
constexpr int kMaxNameTries = 1000;

std::mutex faultMutex;
// Read and set only under faultMutex.
std::function<bool(const fs::path&)> writeFault;

// With no hook every write is allowed; a hook returning false makes writeFileWhole and place fail
// with "writing refused".
bool faultAllows(const fs::path& path) {
    std::lock_guard guard(faultMutex);
    return !writeFault || writeFault(path);
}

// Lowers letters byte by byte; the unsigned char cast keeps tolower's argument in range for bytes
// above 0x7F.
std::string lowerText(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Fsyncs the directory itself so that a rename or new entry in it is made durable; errno is saved
// before close can change it.
Status syncFolder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Status::failure(errnoMessage(folder.string(), errno));
    int result = ::fsync(fd);
    int saved = errno;
    ::close(fd);
    if (result != 0)
        return Status::failure(errnoMessage(folder.string(), saved));
    return Status::success();
}

// Six random bytes give six hex digits, each from the low four bits of one byte, e.g. byte 0x3A
// gives "a".
std::string randomSuffix() {
    unsigned char random[6];
    RAND_bytes(random, sizeof random);
    std::string suffix;
    for (unsigned char c : random)
        suffix += "0123456789abcdef"[c & 15];
    return suffix;
}

// Writes every byte, or fails naming `path`.
Status writeAll(int fd, std::string_view rest, const fs::path& path) {
    // Partial writes go on from where they stopped and EINTR retries; a write of zero bytes is
    // reported as ENOSPC, since errno says nothing then.
    while (!rest.empty()) {
        ssize_t written = ::write(fd, rest.data(), rest.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return Status::failure(errnoMessage(path.string(), written < 0 ? errno : ENOSPC));
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    return Status::success();
}

}  // namespace

// Installs the hook faultAllows consults, or removes it when given an empty function.
void setWriteFaultForTesting(std::function<bool(const fs::path&)> fault) {
    std::lock_guard guard(faultMutex);
    writeFault = std::move(fault);
}

// Derives the name a fax attachment is kept as, or nothing. After safeAttachmentName, leading dots
// and hyphens are stripped, a dot is needed past the first character, and the extension, compared
// case-insensitively, must be pmx, tif or tiff, with tiff written as tif: "-.Scan.TIFF" becomes
// "Scan.tif", while "--" or ".pmx" give nothing.
std::optional<std::string> faxNameFor(std::string_view attachmentName) {
    std::string name = records::journal::safeAttachmentName(attachmentName);
    std::size_t lead = name.find_first_not_of(".-");
    if (lead == std::string::npos)
        return std::nullopt;
    name.erase(0, lead);
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return std::nullopt;
    std::string extension = lowerText(name.substr(dot + 1));
    std::string stem = name.substr(0, dot);
    if (extension == "pmx")
        return stem + ".pmx";
    if (extension == "tif" || extension == "tiff")
        return stem + ".tif";
    return std::nullopt;
}

namespace {

// Reads the document a page at a time; `page` is told after each page.
bool readsAsFax(std::string_view keptName, std::span<const std::uint8_t> data,
                const std::function<void()>& page) {
    // A name ending ".pmx" is read as PMX and needs a valid header and at least one page; any
    // other name is read as TIFF up to kMaxTiffDirectories directories. The page images are
    // dropped.
    if (keptName.ends_with(".pmx")) {
        imaging::PmxReadSummary summary = imaging::readPmxPages(data, 0, [&](imaging::PageImage&&) {
            page();
            return true;
        });
        return summary.headerValid && summary.pagesRead > 0;
    }
    return imaging::readTiffPages(data, imaging::kMaxTiffDirectories,
                                  [&](imaging::PageImage&&, int) {
                                      page();
                                      return true;
                                  })
        .ok();
}

}  // namespace

// Checks an attachment held in memory: the name must map through faxNameFor and the bytes must
// read as that kind of document; the result is the kept name.
std::optional<std::string> faxFileName(std::string_view attachmentName, std::string_view bytes) {
    std::optional<std::string> name = faxNameFor(attachmentName);
    if (!name)
        return std::nullopt;
    std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                       bytes.size());
    if (!readsAsFax(*name, data, [] {}))
        return std::nullopt;
    return name;
}

// The same check for a file on disk, mapped rather than read; a file that cannot be mapped is not
// a fax.
bool isFaxDocumentFile(const fs::path& file, std::string_view keptName) {
    MappedFile mapped;
    if (!mapped.open(file, nullptr))
        return false;
    // Only the page being read stays resident.
    return readsAsFax(keptName, mapped.bytes(), [&] { mapped.releaseResident(); });
}

// An IncomingFile that was never placed is closed and deleted here, so a dropped or failed
// attachment leaves nothing behind.
IncomingFile::~IncomingFile() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!path_.empty())
        ::unlink(path_.c_str());
}

// The moved-from object gets an empty path and fd -1, so only the new owner closes and unlinks.
IncomingFile::IncomingFile(IncomingFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), size_(other.size_) {
    other.path_.clear();
    other.fd_ = -1;
}

// O_EXCL makes the random name exclusive; EEXIST tries another name, any other error stops at
// once.
Status IncomingFile::create(const fs::path& folder) {
    for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
        fs::path candidate = folder / (std::string(kIncomingPrefix) + randomSuffix());
        fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd_ >= 0) {
            // Held while the file is ours, so that a later run knows a left-over file.
            ::flock(fd_, LOCK_EX);
            path_ = candidate;
            return Status::success();
        }
        if (errno != EEXIST)
            return Status::failure(errnoMessage(candidate.string(), errno));
    }
    return Status::failure(folder.string() + ": no free name for a temporary file");
}

// size_ grows only after all the bytes are written.
Status IncomingFile::append(std::string_view bytes) {
    if (Status written = writeAll(fd_, bytes, path_); !written)
        return written;
    size_ += bytes.size();
    return Status::success();
}

// sync chooses whether the data is fsynced now; without it nothing is done here.
Status IncomingFile::finish(bool sync) {
    // The descriptor (and its lock) stays open until the file is placed or removed.
    if (sync && ::fsync(fd_) != 0)
        return Status::failure(errnoMessage(path_.string(), errno));
    return Status::success();
}

// Called once the file has been renamed into place: clearing the path keeps the destructor from
// unlinking the placed file.
void IncomingFile::placed() {
    path_.clear();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

// Only names starting with kIncomingPrefix are touched, symlinks are not opened (O_NOFOLLOW), and
// a folder that cannot be listed is skipped silently.
void IncomingFile::removeLeftOvers(const fs::path& folder) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().filename().string().rfind(kIncomingPrefix, 0) != 0)
            continue;
        int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // Locked: another run is still writing it.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(entry.path().c_str());
        ::close(fd);
    }
}

// The last three characters of the name become "txt", so "Scan (2).pmx" gives "Scan (2).txt"
// beside it; a name shorter than three characters gets ".txt" added. Names from faxNameFor always
// end in a three-letter extension.
fs::path companionPath(const fs::path& file) {
    std::string name = file.filename().string();
    if (name.size() >= 3)
        name.replace(name.size() - 3, 3, "txt");
    else
        name += ".txt";
    return file.parent_path() / name;
}

namespace {

// One mailbox at most (no list or group separators, at most one "<" outside quotes) and, when
// the address is in angle brackets, no "@" in the name before it: a name that looks like an
// address is the usual disguise of a forged sender.
bool namesOneMailboxPlainly(std::string_view from) {
    // atInName records an "@" outside angle brackets, quoted or not; angles counts "<" seen
    // outside quotes.
    bool quoted = false;
    bool inAngles = false;
    bool atInName = false;
    int angles = 0;
    for (std::size_t i = 0; i < from.size(); ++i) {
        char c = from[i];
        if (quoted) {
            // A backslash inside quotes skips the next character, so \" does not end the quote.
            if (c == '\\')
                ++i;
            else if (c == '"')
                quoted = false;
            else if (c == '@')
                atInName = true;
        } else if (inAngles) {
            // Inside angle brackets everything up to ">" is the address and is not checked.
            if (c == '>')
                inAngles = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',' || c == ';' || c == ':') {
            return false;
        } else if (c == '<') {
            if (++angles > 1)
                return false;
            inAngles = true;
        } else if (c == '@') {
            atInName = true;
        }
    }
    // An unclosed quote fails; an "@" in the name fails only when there is a bracketed address, so
    // a bare "a@b" passes.
    return !quoted && !(angles == 1 && atInName);
}

}  // namespace

// The sender shown in the companion file: the bare address when the text plainly names one mailbox
// and bareAddress finds it, otherwise the whole text with bytes below 0x20 and 0x7F turned into
// spaces, so it stays on its one "From:" line.
std::string companionSender(std::string_view from) {
    if (namesOneMailboxPlainly(from))
        if (std::optional<std::string> bare = bareAddress(from))
            return *bare;
    std::string whole(from);
    for (char& c : whole)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return whole;
}

std::optional<StoredFax> AttachmentStore::reserve(std::string_view fileName,
                                                  std::string* error) const {
    // Split at the last dot, the extension keeping its dot; a name without a dot has no extension.
    std::string name(fileName);
    std::size_t dot = name.rfind('.');
    std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    for (int n = 1; n <= kMaxNameTries; ++n) {
        // Try 1 uses the name as is, later tries insert " (n)": "Scan.pmx", "Scan (2).pmx", "Scan
        // (3).pmx", up to kMaxNameTries.
        std::string candidate = n == 1 ? name : stem + " (" + std::to_string(n) + ")" + extension;
        StoredFax names{inbox_ / candidate, companionPath(inbox_ / candidate)};
        // Creating the file empty with O_EXCL claims the name; the empty files stand until place
        // or write fills them or release removes them.
        int file = ::open(names.file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (file < 0) {
            if (errno == EEXIST)
                continue;
            if (error)
                *error = errnoMessage(names.file.string(), errno);
            return std::nullopt;
        }
        ::close(file);
        int companion =
            ::open(names.companion.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // When the companion name is taken, the document just claimed is unlinked so no half pair
        // stays, and the next number is tried.
        if (companion < 0) {
            int saved = errno;
            ::unlink(names.file.c_str());
            if (saved == EEXIST)
                continue;
            if (error)
                *error = errnoMessage(names.companion.string(), saved);
            return std::nullopt;
        }
        ::close(companion);
        return names;
    }
    if (error)
        *error = "no free name for " + name;
    return std::nullopt;
}

// Replaces path atomically: the bytes go to a hidden ".~name.xxxxxx" file in the same folder,
// which is fsynced, closed and renamed over path before the folder is synced. A failure before the
// rename unlinks the temporary and leaves path as it was.
Status writeFileWhole(const fs::path& path, std::string_view bytes) {
    if (!faultAllows(path))
        return Status::failure(path.string() + ": writing refused");
    fs::path temporary =
        path.parent_path() / (".~" + path.filename().string() + "." + randomSuffix());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return Status::failure(errnoMessage(temporary.string(), errno));
    if (Status written = writeAll(fd, bytes, path); !written) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return written;
    }
    // errno is saved at once because unlink may change it.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int saved = errno;
        ::unlink(temporary.c_str());
        return Status::failure(errnoMessage(path.string(), saved));
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        int saved = errno;
        ::unlink(temporary.c_str());
        return Status::failure(errnoMessage(path.string(), saved));
    }
    return syncFolder(path.parent_path());
}

// Writes the document, then its companion; if the companion fails the document stays written.
Status AttachmentStore::write(const StoredFax& names, std::string_view bytes,
                              std::string_view companionText) const {
    if (Status written = writeFileWhole(names.file, bytes); !written)
        return written;
    return writeFileWhole(names.companion, companionText);
}

// Moves a decoded file onto the reserved document name, replacing the empty placeholder reserve
// made, then syncs the folder and writes the companion. placed() follows the rename at once, so a
// later failure does not unlink the placed document.
Status AttachmentStore::place(const StoredFax& names, IncomingFile& file,
                              std::string_view companionText) const {
    if (!faultAllows(names.file))
        return Status::failure(names.file.string() + ": writing refused");
    if (::rename(file.path().c_str(), names.file.c_str()) != 0)
        return Status::failure(errnoMessage(names.file.string(), errno));
    file.placed();
    if (Status synced = syncFolder(names.file.parent_path()); !synced)
        return synced;
    return writeFileWhole(names.companion, companionText);
}

// Unlinks both names, ignoring errors such as a name that does not exist.
void AttachmentStore::release(const StoredFax& names) const {
    ::unlink(names.file.c_str());
    ::unlink(names.companion.c_str());
}

}  // namespace pelmar::mail
