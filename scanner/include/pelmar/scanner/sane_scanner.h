// One SANE scanner and one page from it: the session with the SANE library, the device list,
// opening the chosen device, choosing mode, resolution and area, and reading the page line by
// line into the fax page converter.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "pelmar/imaging/page_image.h"
#include "pelmar/scanner/device_choice.h"
#include "pelmar/scanner/page_converter.h"
#include "pelmar/scanner/scan_outcome.h"

namespace pelmar::scanner {

// The SANE library for the lifetime of the object (sane_init ... sane_exit). One per process
// at a time; all SANE calls but ScanControl::cancel() on the thread that made it.
class SaneSession {
  public:
    SaneSession();
    ~SaneSession();
    SaneSession(const SaneSession&) = delete;
    SaneSession& operator=(const SaneSession&) = delete;

    bool ok() const { return ok_; }
    // Every device the drivers find (network drivers may take seconds).
    ScanOutcome devices(std::vector<DeviceInfo>* out) const;

  private:
    bool ok_ = false;
};

// Cancelling a running scan from another thread or from a signal handler, and its progress.
class ScanControl {
  public:
    // Asks the running scan to stop once the read in progress returns. Safe from any thread
    // and from a signal handler.
    void cancel();
    bool cancelled() const { return cancelled_.load(); }
    // 0..100; for a scanner that does not know the page length, the share of the row limit.
    int percent() const { return percent_.load(); }

    void setPercent(int p) { percent_.store(p); }
    void attach(void* handle) { handle_.store(handle); }

  private:
    std::atomic<bool> cancelled_{false};
    std::atomic<int> percent_{0};
    std::atomic<void*> handle_{nullptr};
};

struct ScanRequest {
    std::string deviceName;   // stored name; may be empty or gone
    std::string deviceModel;  // stored vendor and model
    double widthMm = 215.0;
    double lengthMm = 297.0;
    // Bits per sample asked of a grey or colour mode (1 reads lineart from a grey-only device).
    int depth = 8;
    ConversionOptions conversion;
};

// Opens the device the request names (falling back as chooseDevice says), sets it up, reads
// one page into *page and ends the scan (a feeder keeps its other sheets). Needs a session.
ScanOutcome scanOnePage(const SaneSession& session, const ScanRequest& request,
                        ScanControl& control, imaging::PageImage* page);

// The exit code for a SANE status (busy, cancelled, or an error of the scanner).
ScanOutcome outcomeOfStatus(int saneStatus, const std::string& what);

}  // namespace pelmar::scanner
