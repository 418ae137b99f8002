// The modem's voice compressions: asked for, chosen, and set once per session.
#include "pelmar/engine/voice_session.h"

namespace pelmar::engine {

bool VoiceSession::detectVoiceCompression() {
    listed_ = true;
    found_ = {};
    // Within the information reply limit: a modem that never ends its list is not used for
    // voice.
    InfoReply reply = engine_.readInfoReply(hashSet() ? "AT#VSM=?" : "AT+VSM=?");
    if (reply.failed())
        return false;
    found_ = parseCompressionList(reply.text);
    return found_.any();
}

bool VoiceSession::chooseCompression() {
    if (chosen_)
        return true;
    if (voiceFamily(family_).compression.empty() && !listed_)
        detectVoiceCompression();
    chosen_ = engine::chooseCompression(family_, found_);
    return chosen_.has_value();
}

bool VoiceSession::setCompression() {
    if (compressionSet_)
        return true;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!chooseCompression())
            return false;
        command(compressionCommand(hashSet(), family_, chosen_->setting), 5000);
        if (engine_.lastResult() == ResultWord::ok || engine_.lastResult() == ResultWord::vcon) {
            compressionSet_ = true;
            return true;
        }
        if (engine_.state().cancel)
            return false;
        // Refused: this session forgets the family (one odd reply must not spoil later
        // calls) and asks the modem for its list.
        family_ = 0;
        chosen_.reset();
        listed_ = false;
    }
    return false;
}

}  // namespace pelmar::engine
