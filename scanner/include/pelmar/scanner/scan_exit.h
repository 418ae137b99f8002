// What a run of the scanning program ("imquir") tells its caller.
//
//   imquir /72     lets the user choose the scanner; stores [SCANNER] "Device" and
//                  "DeviceModel" in Pelmar.ini on OK.
//   imquir /71     scans one page into <installation folder>/TFD/~scan.bmp: a monochrome
//                  bitmap (62-byte prefix, palette black then white, rows bottom-up, bit 0
//                  black), 1728 pixels wide at 204 x 196 dpi, mode 0600. The file is deleted
//                  at the start and appears, complete, only when the run exits 0.
//   imquir --list  the scanners, one per line: name, tab, vendor and model.
//   imquir --help  the usage.
// The argument must be one of these, byte for byte; anything else touches no scanner.
// On failure one line on stderr says why, in the language of the settings.
#pragma once

namespace pelmar::scanner {

enum class ScanExit : int {
    Written = 0,       // "/71": the page file is written; "/72": a scanner was chosen or kept
    Cancelled = 1,     // by the user or the scanner; no file
    NoScanner = 2,     // no scanner found (or the chosen one is gone and none can stand in)
    Busy = 3,          // another scan runs, or the scanner says it is busy
    ScannerError = 4,  // jammed, no paper, cover open, I/O error, nonsense from the driver
    NotWritten = 5,    // no installation folder, or "TFD" missing or not writable
    Usage = 64,        // bad arguments
};

inline int exitCode(ScanExit e) {
    return static_cast<int>(e);
}

}  // namespace pelmar::scanner
