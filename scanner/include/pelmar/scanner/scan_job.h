// The scan of one page as the console asks for it: checks the installation folder, holds the
// scan lock, removes the last page file, scans with the stored scanner and settings, and
// writes TFD/~scan.bmp through a temporary file, so that the file exists only after a
// complete, successful scan.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "pelmar/imaging/page_image.h"
#include "pelmar/platform/settings.h"
#include "pelmar/scanner/sane_scanner.h"
#include "pelmar/scanner/scan_outcome.h"

namespace pelmar::scanner {

// The scan lock on TFD/~scan.lck, held until the object goes; released by the system when
// the process dies.
class ScanLock {
  public:
    // Busy when another process holds it; NotWritten when the file cannot be made.
    static ScanOutcome acquire(const std::filesystem::path& workFolder, ScanLock* lock);
    ScanLock() = default;
    ScanLock(ScanLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    ScanLock& operator=(ScanLock&& other) noexcept;
    ~ScanLock();

  private:
    int fd_ = -1;
};

// The scan as the settings ask for it: the stored scanner, paper length, threshold, halftone.
ScanRequest scanRequestFrom(const Settings& settings);

// Checks the installation folder and its "TFD", takes the lock and deletes the last page file.
ScanOutcome prepareScan(const std::filesystem::path& installFolder, ScanLock* lock);

// Writes the page as TFD/~scan.bmp (mode 0600; a link in its place is replaced, not followed).
ScanOutcome writeScannedPage(const std::filesystem::path& installFolder,
                             const imaging::PageImage& page);

// All of it: prepare, scan, write.
ScanOutcome runScanJob(const Settings& settings, ScanControl& control);

// The scan job on a thread of its own, so that a window is made only for a scan that takes
// long enough to need one.
class BackgroundScan {
  public:
    BackgroundScan(const Settings& settings, ScanControl& control);
    ~BackgroundScan();  // waits for the job
    BackgroundScan(const BackgroundScan&) = delete;
    BackgroundScan& operator=(const BackgroundScan&) = delete;

    // Whether the job ended within the time.
    bool waitFor(std::chrono::milliseconds timeout);
    bool finished();
    // The job's outcome; waits for it.
    ScanOutcome outcome();

  private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool finished_ = false;
    ScanOutcome outcome_;
    std::thread thread_;
};

// Stores the chosen scanner for the next scans.
ScanOutcome storeChosenDevice(const Settings& settings, const DeviceInfo& device);

}  // namespace pelmar::scanner
