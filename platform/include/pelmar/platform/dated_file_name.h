// Names of new documents in "InBox" and "OutBox": the moment they were made, unique within
// their folder ("ddmmyyyy_hhmmss.pmx", then "_2", "_3" ...), created exclusively so that two
// programs making a document in the same second never share a file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "pelmar/platform/clock.h"
#include "pelmar/platform/date_text.h"
#include "pelmar/platform/status.h"

namespace pelmar {

// "ddmmyyyy_hhmmss" (or month first, as the date form says) of a moment.
std::string datedFileStem(const LocalDateTime& moment, DateOrder order);

// Creates the document's file in `folder` (made when missing), empty and exclusively, so that
// two documents of the same second (or of the hour repeated when summer time ends) never share
// a file: "<stem>.pmx", then "<stem>_2.pmx", "<stem>_3.pmx" ... (".tif" for TIFF).
std::optional<std::filesystem::path> reserveDatedFile(const std::filesystem::path& folder,
                                                      const LocalDateTime& moment, DateOrder order,
                                                      bool tiff, Status* error);

}  // namespace pelmar
