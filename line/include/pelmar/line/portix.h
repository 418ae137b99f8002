// The line library's flat exports over one process-wide LineAccess: the names and results the
// engine and the options dialogs call (1 or a count on success, 0 on failure). Lintap, the
// older variant, is the same set (lintap.h).
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pelmar/line/line_access.h"

namespace pelmar::portix {

// The process-wide line; configure() replaces its configuration (lock folders, line devices)
// and closes whatever was open.
line::LineAccess& processLine();
void configure(line::LineAccessConfig config);

// "COMn" (mapped through the port table) or a device path. 1 when open, else 0.
int OpenCommL(std::string_view port);
int SetPState(int bitsPerSecond);
int GetBR();
// Reads at most buffer.size() bytes of what is queued; the rest stays queued.
int ReadCommL(std::span<std::byte> buffer);
// Writes with a time limit; the bytes written.
int WriteCommL(std::span<const std::byte> bytes);
int GetInQue();
int GetOutQue();
int CommAction(int purgeFlags);

// Opens a line device (by default the one "TAPIDevice" names); 1 when open, else 0. The
// process line's devices are the port table's modems unless configure() said otherwise.
int OpenLineL(int device);
int OpenLineL();
// Makes the dialling-location services ready without opening a line: 0 when they are (the
// country table is there), else kLocationServicesUnavailable.
inline constexpr int kLocationServicesUnavailable = 1;
int OpenLineA();
int IsLineOpen();
int MConnectL();
int CloseLineL();
// Whether an offered call is taken over by MConnectL; the flag as 0/1.
int HandleAcceptL(bool accept);
// The function that receives notifications (600 ring, 777 line lost).
void GetWnd(std::function<void(int)> notify);
int PU();
// The caller identity into a fixed buffer, always terminated; its length.
int GetCID(std::span<char> buffer);
// The country list, "Name (code)" each.
std::vector<std::string> GetCList();
// A dialling-location item of the current user's settings (line::LocationItem codes 0..8);
// nothing when the item writes nothing or the code is unknown.
std::optional<std::string> GetCCInfo(int item, std::string_view canonicalNumber = {});
// Stores line device `index` of the process line as the chosen device; 1 when stored.
int SelectDevice(int index);
// Records the break request; nothing reads it.
void SetBreak();
bool breakRequested();

}  // namespace pelmar::portix
