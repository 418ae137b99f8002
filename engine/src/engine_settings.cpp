/*
 * Copies the stored settings into one EngineSettings value, so the engine reads plain fields
 * instead of asking Settings each time. Switches kept as numbers become booleans by testing for a
 * value above zero.
 */
#include "pelmar/engine/engine_settings.h"

#include "pelmar/platform/settings.h"

namespace pelmar::engine {

EngineSettings readEngineSettings(const Settings& settings) {
    namespace s = pelmar::setting;
    EngineSettings e;
    e.english = settings.english();
    e.dateOrder = settings.dateOrder();
    e.serialMode = settings.get(s::TAPICOM) > 0;
    e.comPort = settings.get(s::ComPort);
    // Uses the comPort read on the line above, so these two lines must stay in this order.
    e.portDevice = portDevicePath(settings.config(), e.comPort);
    e.lineDevice = settings.get(s::TAPIDevice);
    e.deviceName = settings.get(s::TAPIDeviceName);
    e.resetCommand = settings.get(s::ModemResetCmd);
    e.waitCalls = settings.get(s::WaitCalls);
    e.hangUpIn = settings.get(s::HangUpIn);
    e.useVoiceForAnswering = settings.get(s::GetUseVoice) > 0;
    e.connectTries[0] = settings.get(s::ConnectTries);
    e.connectTries[1] = settings.get(s::ConnectTries1);
    e.connectTries[2] = settings.get(s::ConnectTries2);
    e.playSound = settings.get(s::PlaySound) > 0;
    e.showTrace = settings.get(s::ShowPWindow) > 0;
    e.answeringEnd = settings.get(s::AnswerPeriodEnd);
    return e;
}

}  // namespace pelmar::engine
