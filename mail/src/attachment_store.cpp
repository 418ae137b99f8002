#include "pelmar/mail/attachment_store.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <span>

#include "pelmar/imaging/pmx_file.h"
#include "pelmar/imaging/tiff_reader.h"
#include "pelmar/records/attachment_name.h"

namespace fs = std::filesystem;

namespace pelmar::mail {

namespace {

constexpr int kMaxNameTries = 1000;

std::mutex faultMutex;
std::function<bool(const fs::path&)> writeFault;

bool faultAllows(const fs::path& path) {
    std::lock_guard guard(faultMutex);
    return !writeFault || writeFault(path);
}

std::string lowerText(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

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

}  // namespace

void setWriteFaultForTesting(std::function<bool(const fs::path&)> fault) {
    std::lock_guard guard(faultMutex);
    writeFault = std::move(fault);
}

std::optional<std::string> faxFileName(std::string_view attachmentName, std::string_view bytes) {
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
    std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                       bytes.size());
    if (extension == "pmx") {
        if (!imaging::decodePmx(data, 1))
            return std::nullopt;
        return stem + ".pmx";
    }
    if (extension == "tif" || extension == "tiff") {
        if (!imaging::readTiff(data, imaging::kMaxTiffDirectories).ok())
            return std::nullopt;
        return stem + ".tif";
    }
    return std::nullopt;
}

fs::path companionPath(const fs::path& file) {
    std::string name = file.filename().string();
    if (name.size() >= 3)
        name.replace(name.size() - 3, 3, "txt");
    else
        name += ".txt";
    return file.parent_path() / name;
}

std::optional<StoredFax> AttachmentStore::reserve(std::string_view fileName,
                                                  std::string* error) const {
    std::string name(fileName);
    std::size_t dot = name.rfind('.');
    std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    for (int n = 1; n <= kMaxNameTries; ++n) {
        std::string candidate = n == 1 ? name : stem + " (" + std::to_string(n) + ")" + extension;
        StoredFax names{inbox_ / candidate, companionPath(inbox_ / candidate)};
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

Status writeFileWhole(const fs::path& path, std::string_view bytes) {
    if (!faultAllows(path))
        return Status::failure(path.string() + ": writing refused");
    unsigned char random[6];
    RAND_bytes(random, sizeof random);
    std::string suffix;
    for (unsigned char c : random)
        suffix += "0123456789abcdef"[c & 15];
    fs::path temporary = path.parent_path() / (".~" + path.filename().string() + "." + suffix);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return Status::failure(errnoMessage(temporary.string(), errno));
    std::string_view rest = bytes;
    while (!rest.empty()) {
        ssize_t written = ::write(fd, rest.data(), rest.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            int saved = written < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(temporary.c_str());
            return Status::failure(errnoMessage(path.string(), saved));
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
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

Status AttachmentStore::write(const StoredFax& names, std::string_view bytes,
                              std::string_view companionText) const {
    if (Status written = writeFileWhole(names.file, bytes); !written)
        return written;
    return writeFileWhole(names.companion, companionText);
}

void AttachmentStore::release(const StoredFax& names) const {
    ::unlink(names.file.c_str());
    ::unlink(names.companion.c_str());
}

}  // namespace pelmar::mail
