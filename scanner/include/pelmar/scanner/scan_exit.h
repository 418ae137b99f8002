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

// What a caller (the console's Scan key) shows in its status line for a run's exit code, in
// English or Russian; empty for a page written and for a cancel (the user knows). The line the
// program wrote on stderr is the detail for the protocol window. A code the program does not
// give (it crashed or was killed) is a scanner error too.
inline const char* scanExitStatusText(int code, bool english) {
    switch (code) {
        case static_cast<int>(ScanExit::Written):
        case static_cast<int>(ScanExit::Cancelled):
            return "";
        case static_cast<int>(ScanExit::NoScanner):
            return english ? "NO SCANNER FOUND" : "СКАНЕР НЕ НАЙДЕН";
        case static_cast<int>(ScanExit::Busy):
            return english ? "SCANNER IS BUSY" : "СКАНЕР ЗАНЯТ";
        case static_cast<int>(ScanExit::NotWritten):
            return english ? "SCANNED PAGE NOT SAVED" : "СТРАНИЦА НЕ СОХРАНЕНА";
        case static_cast<int>(ScanExit::Usage):
            return english ? "ERROR IN PROGRAM" : "ОШИБКА В ПРОГРАММЕ";
        default:
            return english ? "SCANNER ERROR" : "ОШИБКА СКАНЕРА";
    }
}

}  // namespace pelmar::scanner
