/*
 * Runs one scan job from the settings to a page file on disk, either directly or on a background
 * thread. runScanJob first calls prepareScan, which checks the installation folder and its work
 * folder, takes an exclusive lock file there and removes any earlier page file. Only then does it
 * open a SANE session, scan one page with the request built by scanRequestFrom, close the session,
 * and write the page as a bitmap. ScanLock holds the lock through an owned file descriptor that it
 * closes on destruction or move-assignment. BackgroundScan passes the outcome from its thread to
 * callers through a mutex-guarded flag and a condition variable.
 */
#include "pelmar/scanner/scan_job.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "pelmar/imaging/bmp_file.h"
#include "pelmar/platform/data_paths.h"
#include "pelmar/platform/file_lock.h"

namespace fs = std::filesystem;

namespace pelmar::scanner {

namespace {

constexpr double kA4LengthMm = 297.0;
constexpr double kLetterLengthMm = 279.0;
// A fax page's width: 1728 pixels at 204 dpi, 215.15 mm.
constexpr double kFaxWidthMm = imaging::kFaxWidth / 204.0 * 25.4;

fs::path workFolderOf(const fs::path& installFolder) {
    return installFolder / std::string(names::kWorkFolder);
}

}  // namespace

ScanLock& ScanLock::operator=(ScanLock&& other) noexcept {
    // Self-assignment does nothing. Otherwise this lock's own descriptor is closed first, then
    // ownership moves, and other is left at -1 so its destructor closes nothing.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

ScanLock::~ScanLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

ScanOutcome ScanLock::acquire(const fs::path& workFolder, ScanLock* lock) {
    const fs::path path = workFolder / std::string(names::kScanLockFile);
    // O_NOFOLLOW refuses a symbolic link at the lock path, and O_CLOEXEC keeps the descriptor out
    // of child processes. The file is created readable and writable by its owner only.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return ScanOutcome::ofFile(ScanExit::NotWritten,
                                   {FailureKind::cannotOpen, path.string(), errno});
    // A non-blocking exclusive flock makes a second job fail at once instead of waiting. The lock
    // lasts as long as the descriptor stays open.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        // EWOULDBLOCK means the lock is already held, and it is reported as a busy scanner rather
        // than a file error.
        if (error == EWOULDBLOCK)
            return ScanOutcome::failure(ScanExit::Busy, ScanReason::anotherScan);
        return ScanOutcome::ofFile(ScanExit::NotWritten,
                                   {FailureKind::cannotLock, path.string(), error});
    }
    *lock = ScanLock();
    // *lock was reset just above, which closes any lock it already held, and it now owns the new
    // descriptor.
    lock->fd_ = fd;
    return ScanOutcome::success();
}

ScanRequest scanRequestFrom(const Settings& settings) {
    ScanRequest request;
    request.deviceName = settings.get(setting::ScannerDevice);
    request.deviceModel = settings.get(setting::ScannerModel);
    // The width is always a fax page's width, whatever the paper size.
    request.widthMm = kFaxWidthMm;
    const std::string paper = settings.get(setting::ScanPaperSize);
    // Only "Letter", in any letter case, selects Letter. Any other value, including an empty one,
    // selects A4.
    request.lengthMm = ::strcasecmp(paper.c_str(), "Letter") == 0 ? kLetterLengthMm : kA4LengthMm;
    request.conversion.threshold = settings.get(setting::ScanThreshold);
    request.conversion.halftone =
        settings.get(setting::ScanHalftone) == 1 ? Halftone::ErrorDiffusion : Halftone::Threshold;
    return request;
}

ScanOutcome prepareScan(const fs::path& installFolder, ScanLock* lock) {
    if (installFolder.empty())
        return ScanOutcome::failure(ScanExit::NotWritten, ScanReason::noInstallFolder);
    std::error_code ec;
    // The error_code overload returns false instead of throwing when the folder cannot be checked.
    if (!fs::is_directory(installFolder, ec))
        return ScanOutcome::failure(ScanExit::NotWritten, ScanReason::installFolderMissing,
                                    installFolder.string());
    const fs::path work = workFolderOf(installFolder);
    struct stat info {};
    // lstat reports a symbolic link as a link, not as its target, so the S_ISDIR check below
    // rejects a link in place of the work folder.
    if (::lstat(work.c_str(), &info) != 0)
        return ScanOutcome::ofFile(ScanExit::NotWritten,
                                   {FailureKind::cannotUseFolder, work.string(), errno});
    if (!S_ISDIR(info.st_mode))
        return ScanOutcome::ofFile(ScanExit::NotWritten, {FailureKind::notAFolder, work.string()});
    // The lock is taken before the old page is removed, so only the job holding the lock deletes
    // it.
    if (ScanOutcome locked = ScanLock::acquire(work, lock); !locked.ok())
        return locked;
    // A page left from before must never pass for this scan's.
    const fs::path page = work / std::string(names::kScanPageFile);
    // An absent page (ENOENT) is not an error.
    if (::unlink(page.c_str()) != 0 && errno != ENOENT)
        return ScanOutcome::ofFile(ScanExit::NotWritten,
                                   {FailureKind::cannotReplace, page.string(), errno});
    return ScanOutcome::success();
}

ScanOutcome writeScannedPage(const fs::path& installFolder, const imaging::PageImage& page) {
    const fs::path path = workFolderOf(installFolder) / std::string(names::kScanPageFile);
    std::string bytes;
    try {
        // Running out of memory while encoding becomes an outcome; any other exception propagates.
        bytes = imaging::encodeBitmap(page);
    } catch (const std::bad_alloc&) {
        return ScanOutcome::failure(ScanExit::NotWritten, ScanReason::outOfMemory);
    }
    // A work file: the console takes it as soon as this program ends, and a crash means a new
    // scan, so it is not waited onto the disk.
    if (Status written = replaceFileContent(path, bytes, 0600, Flush::bySystem); !written)
        return ScanOutcome::ofStatus(ScanExit::NotWritten, written);
    return ScanOutcome::success();
}

ScanOutcome runScanJob(const Settings& settings, ScanControl& control) {
    ScanLock lock;
    if (ScanOutcome prepared = prepareScan(settings.installFolder(), &lock); !prepared.ok())
        return prepared;
    imaging::PageImage page;
    {
        // The session lives only inside this block, so the SANE library is shut down before the
        // page is written.
        SaneSession session;
        if (ScanOutcome scanned = scanOnePage(session, scanRequestFrom(settings), control, &page);
            !scanned.ok())
            return scanned;
    }
    // A cancel that arrives after the scan has finished still stops the write.
    if (control.cancelled())
        return ScanOutcome::failure(ScanExit::Cancelled);
    return writeScannedPage(settings.installFolder(), page);
}

BackgroundScan::BackgroundScan(const Settings& settings, ScanControl& control) {
    // settings and control are captured by reference, so both must outlive this BackgroundScan.
    thread_ = std::thread([this, &settings, &control]() {
        ScanOutcome outcome = runScanJob(settings, control);
        std::lock_guard<std::mutex> lock(mutex_);
        outcome_ = std::move(outcome);
        // The outcome is stored before finished_ is set, both under the mutex, so a waiter that
        // sees finished_ set also finds the outcome in place.
        finished_ = true;
        ended_.notify_all();
    });
}

BackgroundScan::~BackgroundScan() {
    // The destructor waits for the scan to end; it does not cancel it.
    if (thread_.joinable())
        thread_.join();
}

bool BackgroundScan::waitFor(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Returns true once the job has finished and false on timeout. The predicate also covers
    // spurious wake-ups.
    return ended_.wait_for(lock, timeout, [this]() { return finished_; });
}

bool BackgroundScan::finished() {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_;
}

ScanOutcome BackgroundScan::outcome() {
    // Blocks until the thread ends. The join makes outcome_ visible without taking the mutex.
    if (thread_.joinable())
        thread_.join();
    return outcome_;
}

ScanOutcome storeChosenDevice(const Settings& settings, const DeviceInfo& device) {
    // The device name is stored first, so if storing the model fails, the new name is already
    // saved.
    if (Status s = settings.set(setting::ScannerDevice, device.name); !s)
        return ScanOutcome::ofStatus(ScanExit::NotWritten, s);
    if (Status s = settings.set(setting::ScannerModel, device.vendorAndModel()); !s)
        return ScanOutcome::ofStatus(ScanExit::NotWritten, s);
    return ScanOutcome::success();
}

}  // namespace pelmar::scanner
