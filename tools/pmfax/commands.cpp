/*
 * The table of pmfax sub-commands, each with its English and Russian help line and its entry
 * function, built once and handed out by reference.
 */
#include "command.h"

namespace pmfax {

// Callers get the same vector on every call, so a reference or pointer to an entry stays valid for
// the rest of the program.
const std::vector<Command>& commands() {
    // A function-local static: it is built on the first call, and C++ makes that first
    // construction safe even if two threads call at once. The order of the initialiser is the
    // order "pmfax help" lists the commands. Each usage text puts the arguments first, then two
    // spaces, then the help. "journal" and "messages" take no arguments, so their text begins with
    // those two spaces.
    static const std::vector<Command> all = {
        {"setup", "[--port DEVICE] [--language en|ru]  prepare the installation, name the modem",
         "[--port УСТРОЙСТВО] [--language en|ru]  подготовить установку, указать модем", runSetup},
        {"info", "[--device PATH] [--trace]  identify the modem and print its profile",
         "[--device ПУТЬ] [--trace]  определить модем и показать его свойства", runInfo},
        {"send", "[--device PATH] [--fine] [--speed BPS] [--trace] NUMBER FILE  send a fax",
         "[--device ПУТЬ] [--fine] [--speed БИТ/С] [--trace] НОМЕР ФАЙЛ  отправить факс", runSend},
        {"convert", "[--page N] IN OUT  convert between .pmx, TIFF and .bmp (by extension)",
         "[--page N] ВХОД ВЫХОД  преобразовать между .pmx, TIFF и .bmp (по расширению)",
         runConvert},
        {"wav-convert",
         "IN OUT --format alaw|ulaw|pcm8|ima|gsm  convert a sound file for greetings",
         "ВХОД ВЫХОД --format alaw|ulaw|pcm8|ima|gsm  преобразовать звук для приветствий",
         runWavConvert},
        {"receive",
         "[--device PATH] [--rings N] [--once] [--trace]  answer fax calls and store them in InBox",
         "[--device ПУТЬ] [--rings N] [--once] [--trace]  принимать факсы в InBox", runReceive},
        {"play", "[--device PATH] (--dial N | --answer [--rings K]) [--volume G] [--sound-card] FILE  play a sound into a voice call",
         "[--device ПУТЬ] (--dial N | --answer [--rings K]) [--volume G] [--sound-card] ФАЙЛ  проиграть звук в голосовой вызов",
         runPlay},
        {"record", "[--device PATH] (--dial N | --answer [--rings K]) [--seconds S] [--sound-card] [OUT.wav]  record a voice call",
         "[--device ПУТЬ] (--dial N | --answer [--rings K]) [--seconds S] [--sound-card] [ВЫХОД.wav]  записать голосовой вызов",
         runRecord},
        {"journal", "  list the session journal", "  показать журнал сеансов", runJournal},
        {"answer", "[--device PATH] [--rings K] [--once]  answer calls as the answering machine",
         "[--device ПУТЬ] [--rings K] [--once]  отвечать на звонки как автоответчик", runAnswer},
        {"messages", "  list the new voice messages and faxes of the answering period",
         "  новые голосовые сообщения и факсы периода автоответчика", runMessages},
        {"voice-capture", "IN --type T [--rate R] OUT.wav  record a raw voice modem capture, printing its events",
         "ВХОД --type T [--rate R] ВЫХОД.wav  записать поток голосового модема, печатая его события",
         runVoiceCapture},
        {"tone", "OUT --freq HZ --samples N [--rate R] [--type T] [--gain G]  make a tone stream for a voice modem",
         "ВЫХОД --freq ГЦ --samples N [--rate R] [--type T] [--gain G]  сделать тоновый поток для голосового модема",
         runTone},
        {"caller-number", "FILE.wav [--digits N] [--rate R]  decode a caller's number (two-of-six code) from an answer",
         "ФАЙЛ.wav [--digits N] [--rate R]  определить номер звонящего (код два из шести) по записи",
         runCallerNumber},
        {"mail", "check|fetch|send|password ...  check the mail account, fetch or mail faxes",
         "check|fetch|send|password ...  проверить почтовый ящик, получить или отправить факсы",
         runMail},
        {"phonebook", "list|import FILE|export FILE [--section N|--all]  list the phone book, move contacts to or from vCard/CSV",
         "list|import ФАЙЛ|export ФАЙЛ [--section N|--all]  показать телефонную книгу, перенести контакты в vCard/CSV и обратно",
         runPhonebook},
        {"printer", "install|remove|status [--server SOCKET]  set up the fax printer queue in CUPS",
         "install|remove|status [--server СОКЕТ]  установить факс-принтер в CUPS", runPrinter},
        {"deliver", "on|off|status | --once | rules list|add|remove ...  the delivery server between fax and mail",
         "on|off|status | --once | rules list|add|remove ...  сервер рассылки между факсом и почтой",
         runDeliver},
    };
    // The table holds fewer entries than command.h declares run functions; only the functions
    // named here can be reached through it.
    return all;
}

}  // namespace pmfax
