// The scan of one page as the console asks for it: checks the installation folder, holds the
// scan lock, removes the last page file, scans with the stored scanner and settings, and
// writes TFD/~scan.bmp through a temporary file, so that the file exists only after a
// complete, successful scan.
#pragma once

#include <filesystem>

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

// Stores the chosen scanner for the next scans.
ScanOutcome storeChosenDevice(const Settings& settings, const DeviceInfo& device);

}  // namespace pelmar::scanner
