// The commands that read what an installation holds (journal, mail, messages, delivery) need its
// folder to exist already; they never make one behind the user's back.
#pragma once

namespace pelmar {
class Settings;
}

namespace pmfax {

// True when the installation folder of these settings exists; otherwise says so, with the way to
// make one ("pmfax setup"), in the installation's language.
bool installationFolderExists(const pelmar::Settings& settings);

}  // namespace pmfax
