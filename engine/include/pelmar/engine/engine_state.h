// The engine's state for one console process: the session flags the console reads while a
// session runs (atomics), the reply of the last command, and the modem profile.
#pragma once

#include <atomic>
#include <string>

#include "pelmar/engine/modem_profile.h"

namespace pelmar::engine {

// How a session ended.
enum EndCode {
    kEndFailure = 0,
    kEndCompleted = 1,
    kEndCancelledOrCompleted = 2,
    kEndNoReplyInTime = 3,
    kEndPortClosed = 4,
    kEndAbnormal = 5,
    kEndSilent = 6,
    kEndSilentInformation = 7,
};

struct InitOptions {
    bool answerNow = false;
    bool waitForCalls = false;
    bool voiceSession = false;
    bool identifyOnly = false;
    bool shortCarrierWait = false;
    bool modemInformation = false;
    bool openOnly = false;
};

// What a fax session leaves for its journal record (filled by the sending and receiving code).
struct SessionRecord {
    std::string documentPath;
    std::string fileName;
    int pages = 0;
    bool lastPageConfirmed = false;
    bool highQuality = false;
    std::string remoteIdentity;
    std::string note;
};

struct EngineState {
    std::atomic<bool> cancel{false};
    std::atomic<bool> portOpen{false};
    std::atomic<bool> initialising{false};
    std::atomic<bool> sending{false};
    std::atomic<bool> receiving{false};
    std::atomic<bool> waitingForCalls{false};
    std::atomic<int> ringCount{0};
    // Asked from another thread: a wait for calls that has not begun answering gives way
    // (the console's due task or delivery check) and ends without a trace.
    std::atomic<bool> yieldWait{false};
    bool hdlcCarrierOn = false;
    bool sessionEnding = false;
    bool callerIdentityExpected = false;
    bool dtmfCollection = false;
    std::string dtmfDigits;
    bool faxToneSeen = false;
    bool busyToneSeen = false;
    bool faxOnly = false;

    std::string reply;  // since the last command; after a match, the result word
    size_t receivedCount = 0;
    std::string leftover;     // what followed the matched result word
    std::string numberField;  // the caller's identity or the dialled number

    ModemProfile profile;
    int retriesLeft[3] = {0, 0, 0};  // after busy, no answer, other failures
    InitOptions savedOptions;
    SessionRecord session;
};

}  // namespace pelmar::engine
