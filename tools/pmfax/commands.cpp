#include "command.h"

namespace pmfax {

const std::vector<Command>& commands() {
    static const std::vector<Command> all = {
        {"setup", "            prepare the installation folder and show the settings", runSetup},
        {"info", "[--device PATH] [--trace]  identify the modem and print its profile", runInfo},
        {"send", "[--device PATH] [--fine] [--speed BPS] [--trace] NUMBER FILE  send a fax", runSend},
        {"convert", "[--page N] IN OUT  convert between .pmx, TIFF and .bmp (by extension)", runConvert},
        {"wav-convert", "IN OUT --format alaw|ulaw|pcm8|ima|gsm  convert a sound file for greetings",
         runWavConvert},
        {"receive", "[--device PATH] [--rings N] [--once] [--trace]  answer fax calls and store them in InBox", runReceive},
        {"journal", "          list the session journal", runJournal},
        {"voice-capture", "IN --type T [--rate R] OUT.wav  record a raw voice modem capture, printing its events", runVoiceCapture},
        {"tone", "OUT --freq HZ --samples N [--rate R] [--type T] [--gain G]  make a tone stream for a voice modem", runTone},
        {"caller-number", "FILE.wav [--digits N] [--rate R]  decode a caller's number (two-of-six code) from an answer", runCallerNumber},
    };
    return all;
}

}  // namespace pmfax
