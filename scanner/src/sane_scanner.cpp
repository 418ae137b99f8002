#include "pelmar/scanner/sane_scanner.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "pelmar/scanner/sane_options.h"

namespace pelmar::scanner {

namespace {

constexpr double kMmPerInch = 25.4;
// The lowest resolution that keeps a fax page's detail; the device's next value at or above.
constexpr double kWantedDpi = 200.0;
constexpr SANE_Int kReadBufferBytes = 64 * 1024;

// Ends the scan and closes the device however the page ends.
class OpenDevice {
  public:
    explicit OpenDevice(SANE_Handle handle) : handle_(handle) {}
    ~OpenDevice() {
        // Cancelling after the first page leaves a feeder's other sheets where they are.
        sane_cancel(handle_);
        sane_close(handle_);
    }
    SANE_Handle handle() const { return handle_; }

  private:
    SANE_Handle handle_;
};

ScanOutcome openChosen(const SaneSession& session, const ScanRequest& request,
                       SANE_Handle* handle) {
    if (!request.deviceName.empty()) {
        // By name first: listing can take seconds with network drivers.
        const SANE_Status s = sane_open(request.deviceName.c_str(), handle);
        if (s == SANE_STATUS_GOOD)
            return ScanOutcome::success();
        if (s == SANE_STATUS_DEVICE_BUSY)
            return outcomeOfStatus(s, "cannot open " + cleanDriverText(request.deviceName));
    }
    std::vector<DeviceInfo> devices;
    if (ScanOutcome listed = session.devices(&devices); !listed.ok())
        return listed;
    const std::optional<DeviceInfo> chosen =
        chooseDevice(request.deviceName, request.deviceModel, devices);
    if (!chosen) {
        if (devices.empty())
            return ScanOutcome::failure(ScanExit::NoScanner);
        return ScanOutcome::failure(
            ScanExit::NoScanner,
            request.deviceName.empty() ? ScanReason::noneChosen : ScanReason::notConnected,
            cleanDriverText(request.deviceName));
    }
    const SANE_Status s = sane_open(chosen->name.c_str(), handle);
    if (s == SANE_STATUS_GOOD)
        return ScanOutcome::success();
    return outcomeOfStatus(s, "cannot open " + chosen->name);
}

// One axis of the area: from the device's first position, `lengthMm` long or as far as the
// device goes. Positions in pixels are converted at the axis's resolution.
void setAxis(const DeviceOptions& options, const char* startName, const char* endName,
             double lengthMm, double dpi) {
    if (!options.settable(startName) || !options.settable(endName))
        return;
    const auto start = options.numbers(startName);
    const auto end = options.numbers(endName);
    if (!start || !end)
        return;
    const bool pixels = options.unit(endName) == SANE_UNIT_PIXEL;
    const double length = pixels ? lengthMm / kMmPerInch * dpi : lengthMm;
    const double from = valueAtOrBelow(*start, 0.0);
    options.setNumber(startName, from);
    // Rounded up to the device's step, so the page is filled; the converter crops the rest.
    options.setNumber(endName, valueAtOrAbove(*end, from + length));
}

void setUp(const DeviceOptions& options, const ScanRequest& request) {
    // Settings that a device refuses are left as they are: any mode and depth converts.
    if (options.settable(SANE_NAME_SCAN_MODE))
        if (auto mode = preferredMode(options.strings(SANE_NAME_SCAN_MODE)))
            options.setString(SANE_NAME_SCAN_MODE, *mode);
    // Grey and colour are read at the asked depth (8 bits); a lineart mode keeps its own (its
    // depth option is inactive or does not offer it).
    if (options.settable(SANE_NAME_BIT_DEPTH))
        if (auto depths = options.numbers(SANE_NAME_BIT_DEPTH))
            if (valueAtOrAbove(*depths, request.depth) == request.depth)
                options.setNumber(SANE_NAME_BIT_DEPTH, request.depth);
    if (options.settable(SANE_NAME_SCAN_X_RESOLUTION) &&
        options.settable(SANE_NAME_SCAN_Y_RESOLUTION)) {
        for (const char* name : {SANE_NAME_SCAN_X_RESOLUTION, SANE_NAME_SCAN_Y_RESOLUTION})
            if (auto choices = options.numbers(name))
                options.setNumber(name, valueAtOrAbove(*choices, kWantedDpi));
    } else if (options.settable(SANE_NAME_SCAN_RESOLUTION)) {
        if (auto choices = options.numbers(SANE_NAME_SCAN_RESOLUTION))
            options.setNumber(SANE_NAME_SCAN_RESOLUTION, valueAtOrAbove(*choices, kWantedDpi));
    }
    const double xDpi = options.number(SANE_NAME_SCAN_X_RESOLUTION)
                            .value_or(options.number(SANE_NAME_SCAN_RESOLUTION).value_or(0));
    const double yDpi = options.number(SANE_NAME_SCAN_Y_RESOLUTION).value_or(xDpi);
    setAxis(options, SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_BR_X, request.widthMm, xDpi);
    setAxis(options, SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_Y, request.lengthMm, yDpi);
}

// What the frame's resolution will be, read before the scan starts (drivers refuse to answer
// while scanning): the resolution options, else the area's width in millimetres, from which
// the resolution follows once the pixels per line are known.
struct Resolution {
    double x = 0, y = 0;
    double widthMm = 0;
};

Resolution readResolution(const DeviceOptions& options) {
    Resolution r;
    const auto resolution = options.number(SANE_NAME_SCAN_RESOLUTION);
    r.x = options.number(SANE_NAME_SCAN_X_RESOLUTION).value_or(resolution.value_or(0));
    r.y = options.number(SANE_NAME_SCAN_Y_RESOLUTION).value_or(r.x);
    const auto left = options.number(SANE_NAME_SCAN_TL_X);
    const auto right = options.number(SANE_NAME_SCAN_BR_X);
    if (left && right && *right > *left && options.unit(SANE_NAME_SCAN_BR_X) == SANE_UNIT_MM)
        r.widthMm = *right - *left;
    return r;
}

void applyResolution(const Resolution& r, FrameLayout* layout) {
    layout->xDpi = r.x;
    layout->yDpi = r.y;
    if (r.x <= 0 && r.widthMm > 0)
        layout->xDpi = layout->yDpi = layout->pixelsPerLine / (r.widthMm / kMmPerInch);
}

}  // namespace

SaneSession::SaneSession() {
    SANE_Int version = 0;
    ok_ = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
}

SaneSession::~SaneSession() {
    if (ok_)
        sane_exit();
}

ScanOutcome SaneSession::devices(std::vector<DeviceInfo>* out) const {
    out->clear();
    if (!ok_)
        return ScanOutcome::failure(ScanExit::ScannerError, ScanReason::libraryNotStarted);
    const SANE_Device** list = nullptr;
    const SANE_Status s = sane_get_devices(&list, SANE_FALSE);
    if (s != SANE_STATUS_GOOD)
        return outcomeOfStatus(s, "cannot list the scanners");
    for (size_t i = 0; list && list[i] && i < 1000; ++i) {
        const SANE_Device* d = list[i];
        if (!d->name || !*d->name)
            continue;
        out->push_back({d->name, cleanDriverText(d->vendor ? d->vendor : ""),
                        cleanDriverText(d->model ? d->model : ""),
                        cleanDriverText(d->type ? d->type : "")});
    }
    return ScanOutcome::success();
}

void ScanControl::cancel() {
    // Only a flag: the scanning thread cancels after the read in progress returns. Calling
    // sane_cancel from here, as SANE permits, lets some drivers (the test driver among them)
    // leave a reader thread running past sane_exit, which then crashes the process.
    cancelled_.store(true);
}

ScanOutcome outcomeOfStatus(int saneStatus, const std::string& what) {
    const auto status = static_cast<SANE_Status>(saneStatus);
    switch (status) {
        case SANE_STATUS_GOOD:
            return ScanOutcome::success();
        case SANE_STATUS_CANCELLED:
            return ScanOutcome::failure(ScanExit::Cancelled);
        case SANE_STATUS_DEVICE_BUSY:
            return ScanOutcome::ofDriver(ScanExit::Busy, status, sane_strstatus(status));
        default:
            return ScanOutcome::ofDriver(ScanExit::ScannerError, status,
                                         std::string(sane_strstatus(status)) + " (" + what + ")");
    }
}

ScanOutcome scanOnePage(const SaneSession& session, const ScanRequest& request,
                        ScanControl& control, imaging::PageImage* page) {
    *page = imaging::PageImage{};
    if (!session.ok())
        return ScanOutcome::failure(ScanExit::ScannerError, ScanReason::libraryNotStarted);
    SANE_Handle handle = nullptr;
    if (ScanOutcome opened = openChosen(session, request, &handle); !opened.ok())
        return opened;
    OpenDevice device(handle);
    const DeviceOptions options(handle);
    setUp(options, request);
    const Resolution resolution = readResolution(options);
    if (control.cancelled())
        return ScanOutcome::failure(ScanExit::Cancelled);

    if (SANE_Status s = sane_start(handle); s != SANE_STATUS_GOOD)
        return outcomeOfStatus(s, "start");
    SANE_Parameters p{};
    if (SANE_Status s = sane_get_parameters(handle, &p); s != SANE_STATUS_GOOD)
        return outcomeOfStatus(s, "image size");
    FrameLayout layout;
    if (p.format == SANE_FRAME_GRAY)
        layout.format = PixelFormat::Gray;
    else if (p.format == SANE_FRAME_RGB)
        layout.format = PixelFormat::Rgb;
    else
        return ScanOutcome::nonsense("the scanner sends colours in separate passes");
    layout.depth = p.depth;
    layout.pixelsPerLine = p.pixels_per_line;
    layout.bytesPerLine = p.bytes_per_line;
    layout.lines = p.lines;
    applyResolution(resolution, &layout);
    std::string error;
    auto converter = PageConverter::create(layout, request.conversion, &error);
    if (!converter)
        return ScanOutcome::nonsense(error);

    std::vector<SANE_Byte> buffer(kReadBufferBytes);
    for (;;) {
        SANE_Int length = 0;
        const SANE_Status s = sane_read(handle, buffer.data(), kReadBufferBytes, &length);
        if (control.cancelled())
            return ScanOutcome::failure(ScanExit::Cancelled);  // the device's end cancels
        if (s == SANE_STATUS_EOF)
            break;
        if (s != SANE_STATUS_GOOD)
            return outcomeOfStatus(s, "reading");
        if (length < 0 || length > kReadBufferBytes)
            return ScanOutcome::nonsense("the scanner returned a block of " +
                                         std::to_string(length) + " bytes");
        if (Status fed = converter->feed({buffer.data(), static_cast<size_t>(length)}); !fed)
            return ScanOutcome::nonsense(fed.message());
        const long done = converter->linesRead();
        control.setPercent(layout.lines > 0
                               ? static_cast<int>(std::min(100L, done * 100 / layout.lines))
                               : converter->rows() * 100 / request.conversion.maxRows);
        if (converter->full())
            break;  // a hand scanner past the row limit: the rest is not wanted
    }
    converter->finish();
    *page = converter->takePage();
    if (page->empty())
        return ScanOutcome::failure(ScanExit::ScannerError, ScanReason::noImage);
    control.setPercent(100);
    return ScanOutcome::success();
}

}  // namespace pelmar::scanner
