// The fax printer's hand-over to the console, in the user's work folder "TFD": every printout is
// stored whole in the spool folder "TFD/FaxPrinter"; the oldest one waiting becomes "TFD/~New.pmx"
// (or ".tif") and only then is "TFD/~done.fms" made; the console takes that document into
// "OutBox", removes the marker and so lets the next one through. Writers and the taker hold
// "TFD/~print.lck", so no printout is ever overwritten, lost or taken half-written.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "pelmar/platform/clock.h"
#include "pelmar/platform/date_text.h"
#include "pelmar/platform/status.h"

namespace pelmar::console {

// Stores a printout in the spool as "<name>.pmx" (".tif" when `tiff`): `write` fills a temporary
// file from offset 0 (writeAllAt), which is flushed to disk and renamed into place without
// replacing anything; then the oldest waiting printout is handed on. On failure (a full disk
// included) nothing is left of this printout and the reason is returned. *spooled, when given,
// receives the stored file's path.
Status spoolPrintout(const std::filesystem::path& workFolder, const std::string& name, bool tiff,
                     const std::function<Status(int fd)>& write,
                     std::filesystem::path* spooled = nullptr);

// The spool name of a job: "yyyymmdd_hhmmss-<job>" with the job number zero-padded, so that
// names sort in the order the printouts came.
std::string printoutName(const LocalDateTime& moment, int job);

// When neither "~New.*" nor "~done.fms" is there, the oldest spooled printout becomes "~New.*"
// and the marker follows. A "~New.*" left without its marker by a crash gets its marker.
Status promoteNextPrintout(const std::filesystem::path& workFolder);

// Whether a printout is ready to be taken (its marker exists): the cheap check for a timer or
// a folder watch.
bool printoutReady(const std::filesystem::path& workFolder);

struct TakenPrintout {
    bool taken = false;                 // a document was moved into "OutBox"
    std::filesystem::path document;     // its new path
    Status status = Status::success();  // why nothing was taken (a refused or unmovable file)
};

// The console's call once it is idle: when the marker is there, moves "~New.pmx" or "~New.tif"
// (whichever exists; a regular file of this user, never through a link) into `outBox` under a
// new unique name, then removes the marker, then hands on the next spooled printout. Nothing
// ready: not taken, success. A failed move keeps the printout and its marker for a later try.
// A "~New.*" that is not this user's regular file is removed (the name only) and refused.
TakenPrintout takeNextPrintout(const std::filesystem::path& workFolder,
                               const std::filesystem::path& outBox, const LocalDateTime& moment,
                               DateOrder order);

}  // namespace pelmar::console
