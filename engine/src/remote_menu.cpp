// The remote-control menu's replies.
#include "pelmar/engine/remote_menu.h"

#include "pelmar/engine/spoken_phrase.h"

namespace pelmar::engine {

// Turns a menu command into a reply. Server off and power off are answered without touching the
// messages. Every other command first loads the messages, and a failed load answers with the no
// phrase. Counts are spoken in the language rules.russian picks. Played files are listed in order,
// and a delete answers with the deleted number or with the no phrase.
MenuReply respondToMenu(const MenuCommand& command, MessageOps& messages, const MenuRules& rules) {
    MenuReply reply;
    switch (command.code) {
        case MenuCode::serverOff:
            reply.serverOff = true;
            return reply;
        case MenuCode::powerOff:
            // Switching the computer off from any phone is too much for a four-digit secret
            // unless the owner asked for it.
            (rules.powerOffAllowed ? reply.powerOff : reply.shortBeep) = true;
            return reply;
        default:
            break;
    }
    if (!messages.load()) {
        reply.phrase = noPhrase();
        return reply;
    }
    switch (command.code) {
        case MenuCode::countBoth:
            reply.phrase = youHavePhrase(messages.voiceCount(), messages.faxCount(), rules.russian);
            break;
        case MenuCode::countMessages:
            reply.phrase = youHaveMessagesPhrase(messages.voiceCount(), rules.russian);
            break;
        case MenuCode::countFaxes:
            reply.phrase = youHaveFaxesPhrase(messages.faxCount(), rules.russian);
            break;
        case MenuCode::playAll:
            // Message numbers run from 1 to voiceCount, and numbers without a file are skipped. If
            // none has a file, the reply says there are no messages.
            for (int n = 1; n <= messages.voiceCount(); ++n)
                if (auto file = messages.messageFile(n)) reply.play.push_back(*file);
            if (reply.play.empty()) reply.phrase = youHaveMessagesPhrase(0, rules.russian);
            break;
        case MenuCode::playOne:
            // A number without a message file gets the no phrase instead of a file.
            if (auto file = messages.messageFile(command.number))
                reply.play.push_back(*file);
            else
                reply.phrase = noPhrase();
            break;
        case MenuCode::deleteOne:
            reply.phrase = messages.deleteMessage(command.number) == DeleteOutcome::deleted
                               ? messageDeletedPhrase(command.number)
                               : noPhrase();
            break;
        case MenuCode::serverOff:
        case MenuCode::powerOff:
            break;
    }
    return reply;
}

}  // namespace pelmar::engine
