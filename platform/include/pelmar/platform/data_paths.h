// Every file and folder name of the data (installation) folder, spelled once, and the mapping
// of stored relative paths ("\Tonel\Msg1.wav") into that folder. Linux names are
// case-sensitive: nothing here changes a name's case.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace pelmar::names {

// Folders.
inline constexpr std::string_view kWorkFolder = "TFD";
inline constexpr std::string_view kInBox = "InBox";
inline constexpr std::string_view kOutBox = "OutBox";
inline constexpr std::string_view kSounds = "Tonel";

// Files of the data folder.
inline constexpr std::string_view kSettingsFile = "Pelmar.ini";
inline constexpr std::string_view kJournalFile = "Sesjrn.dat";
inline constexpr std::string_view kTaskListFile = "Tl.dat";
inline constexpr std::string_view kServerListFile = "SrvTl.dat";
inline constexpr std::string_view kPhoneBookFile = "Phref.dat";
inline constexpr std::string_view kSectionsFile = "Sections.lst";
inline constexpr std::string_view kCodesRussianFile = "CodesR.dat";
inline constexpr std::string_view kCodesEnglishFile = "CodesE.dat";
inline constexpr std::string_view kPrintErrorLog = "Prnerror.log";
// Mail the fetcher left on the server on purpose or has stored and not yet deleted.
inline constexpr std::string_view kMailSeenFile = "MailSeen.lst";

// Work files in "TFD": the scanned page the scanning program leaves, and the lock that lets one
// scan run at a time.
inline constexpr std::string_view kScanPageFile = "~scan.bmp";
inline constexpr std::string_view kScanLockFile = "~scan.lck";
// The fax printer's hand-over in "TFD": printouts wait in the spool folder; the oldest becomes
// "~New.pmx" or "~New.tif", complete once "~done.fms" exists; "~print.lck" orders the writers
// and the taker.
inline constexpr std::string_view kPrinterSpoolFolder = "FaxPrinter";
inline constexpr std::string_view kPrintedDocumentPmx = "~New.pmx";
inline constexpr std::string_view kPrintedDocumentTiff = "~New.tif";
inline constexpr std::string_view kPrintDoneMarker = "~done.fms";
inline constexpr std::string_view kPrintLockFile = "~print.lck";

// Files of the user's configuration folder.
inline constexpr std::string_view kRegistryFile = "registry.ini";
inline constexpr std::string_view kWinIniFile = "win.ini";
inline constexpr std::string_view kSecretsFile = "secrets.ini";

}  // namespace pelmar::names

namespace pelmar {

// Maps a stored path into the data folder. A value that starts with "\" is relative
// to the data folder ("\Tonel\Msg1.wav" becomes <data>/Tonel/Msg1.wav); any other value is a
// native path and is returned as it is. Returns nothing for a relative value that holds a
// ".." element, which would leave the data folder.
std::optional<std::filesystem::path> resolveStoredPath(const std::filesystem::path& dataFolder,
                                                       std::string_view stored);

}  // namespace pelmar
