// The voice settings of a session, read from the suite's settings.
#include "pelmar/engine/voice_session.h"
#include "pelmar/platform/settings.h"

namespace pelmar::engine {

// Copies each setting into a VoiceSettings field as it is, except CallerID, which becomes a flag
// set by any non-zero value. The data folder is the install folder, so the work files and InBox
// sit under it.
VoiceSettings readVoiceSettings(const Settings& settings) {
    namespace s = setting;
    VoiceSettings v;
    v.dataFolder = settings.installFolder();
    v.recordLimitSeconds = settings.get(s::VRecTime);
    v.outWaveFormat = settings.get(s::OutWavFormat);
    v.soundVolume = settings.get(s::SoundVol);
    v.speakerGain = settings.get(s::SPVolume);
    v.microphoneGain = settings.get(s::SMVolume);
    v.callerId = settings.get(s::CallerID) != 0;
    v.numDigits = settings.get(s::NumDigits);
    v.numberRequestDelayMs = settings.get(s::CIDRqDelay);
    v.numberRequestLevel = settings.get(s::TV);
    v.dateOrder = settings.dateOrder();
    return v;
}

}  // namespace pelmar::engine
