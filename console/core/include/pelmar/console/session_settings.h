// A fax session's configuration taken from the installation's settings: the same for the
// console's keys, its automatic modes and pmfax.
#pragma once

#include "pelmar/engine/fax_receiver.h"
#include "pelmar/engine/transmitter.h"
#include "pelmar/platform/settings.h"

namespace pelmar::console {

// Dialling (prefixes from "NDD"/"IDD", else from the country; the calling card), "TonePulse",
// "SecBeforeNext", "MaxFaxSpeed", the station identity, "Sender", the work folder "TFD" and the
// date form of the page header. The caller sets `showField` (and `pause`) itself.
engine::TransmitConfig transmitConfigOf(const Settings& settings);

// The folder "InBox", "FaxDocFormat" (TIFF or ".pmx") and the station identity.
engine::ReceiveSettings receiveSettingsOf(const Settings& settings);

}  // namespace pelmar::console
