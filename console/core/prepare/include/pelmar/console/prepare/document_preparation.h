// Preparing any file the user names as the current document: a ".pmx" or TIFF is taken as it is;
// a bitmap, PDF, PostScript, office or text file becomes a new fax document in "OutBox", named
// by the moment ("ddmmyyyy_hhmmss", "_2", "_3"... when taken) and written whole or not at all.
// The console runs this off its UI thread; Stop sets the cancel hook.
#pragma once

#include <filesystem>

#include "pelmar/console/prepare/document_rendering.h"
#include "pelmar/console/prepare/preparation_result.h"
#include "pelmar/platform/clock.h"
#include "pelmar/platform/date_text.h"

namespace pelmar::console {

struct PrepareRequest {
    std::filesystem::path input;
    std::filesystem::path outBox;  // the installation's "OutBox"
    bool tiff = false;             // "FaxDocFormat": new documents as TIFF, else ".pmx"
    LocalDateTime moment;          // names the new document
    DateOrder dateOrder = DateOrder::DayFirst;
    RenderOptions render;
};

PrepareOutcome prepareDocument(const PrepareRequest& request, const PrepareHooks& hooks = {});

}  // namespace pelmar::console
