// A fax sent through the modem on `device` with the installation's settings, as pmfax send
// does it: the shared part of send and of the queue's run.
#pragma once

#include <filesystem>

#include "pelmar/engine/transmitter.h"
#include "pelmar/platform/settings.h"

namespace pmfax {

// Sends the job (a .pmx or TIFF document already read) and returns pmfax send's exit code;
// *journalled tells whether the session wrote its journal record.
int transmitJob(const pelmar::Settings& settings, const std::filesystem::path& device,
                const pelmar::engine::TransmitJob& job, bool trace, bool* journalled);

}  // namespace pmfax
