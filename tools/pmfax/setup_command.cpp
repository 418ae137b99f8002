// pmfax setup: finds the installation folder, makes it ready, names the modem's port and the
// language when asked, and prints the settings found.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "command.h"
#include "messages.h"
#include "modem_port.h"
#include "pelmar/platform/codepage.h"
#include "pelmar/platform/install_folder.h"
#include "pelmar/platform/settings.h"
#include "pelmar/platform/shipped_data.h"

namespace pmfax {

namespace {

std::string usageText() {
    return say(
        "usage: pmfax setup [--port DEVICE] [--language en|ru]\n"
        "  prepares the installation folder and shows the settings\n"
        "  --port DEVICE      the modem's serial device (e.g. /dev/ttyACM0)\n"
        "  --language en|ru   the language of messages and the journal\n",
        "использование: pmfax setup [--port УСТРОЙСТВО] [--language en|ru]\n"
        "  готовит папку установки и показывает настройки\n"
        "  --port УСТРОЙСТВО  последовательное устройство модема (например, /dev/ttyACM0)\n"
        "  --language en|ru   язык сообщений и журнала\n");
}

// Reports one problem, then the usage text on stderr, and gives exit 2.
int usageError(const std::string& text) {
    complain(text);
    std::fprintf(stderr, "%s", usageText().c_str());
    return 2;
}

// Names are padded to 16 columns. Values pass through printable(), so control characters in a
// setting are shown escaped.
void show(const char* name, const std::string& value) {
    std::printf("  %-16s %s\n", name, printable(value).c_str());
}

// A text setting as stored: a value that is not text is shown escaped, with the default used
// in its place.
void showText(const pelmar::Settings& s, const char* name, const pelmar::TextSetting& setting) {
    // Reads the raw stored value, not the defaulted one: from the profile file, or from the
    // registry when the setting lives there.
    std::optional<std::string> stored = s.file().value(setting.section, setting.key);
    if (setting.store == pelmar::Store::Registry)
        stored = s.config().registry().value(setting.section, setting.key);
    // A value that is present but not readable text is shown escaped, next to the value get()
    // falls back to. A missing value goes straight to get().
    if (stored && !pelmar::isReadableText(*stored)) {
        std::printf("  %-16s %s (%s \"%s\")\n", name, printable(*stored).c_str(),
                    say("not text: falls back to", "не текст: используется").c_str(),
                    printable(s.get(setting)).c_str());
        return;
    }
    show(name, s.get(setting));
}

// Prints the settings under their stored key names; only the values and the heading follow the
// language.
void showSettings(const pelmar::Settings& s) {
    using namespace pelmar::setting;
    auto number = [](int n) { return std::to_string(n); };
    std::printf("%s\n", say("Settings:", "Настройки:").c_str());
    // english() reflects the language useLanguageOf chose before this runs.
    std::string language = english() ? "English" : "Русский";
    // Without a stored Language, the locale decided, and the hint tells how to choose.
    if (!languageSetIn(s))
        language += say(" (from the locale; choose with --language en|ru)",
                        " (по локали; выбор: --language en|ru)");
    show("Language", language);
    showText(s, "DateFormat", DateFormat);
    // Only the value 1 counts as the serial line; any other value is shown as the telephony line.
    bool serial = s.get(TAPICOM) == 1;
    show("Line", serial ? say("serial port", "последовательный порт")
                        : say("telephony line", "телефонная линия"));
    // For a configured port, ComPort 2 for example shows "COM2 = " followed by the device path
    // mapped to port 2.
    show("ComPort", portConfigured(s) ? "COM" + number(s.get(ComPort)) + " = " +
                                            pelmar::portDevicePath(s.config(), s.get(ComPort))
                                      : say("not configured (pmfax setup --port DEVICE)",
                                            "не настроен (pmfax setup --port УСТРОЙСТВО)"));
    showText(s, "TAPIDeviceName", TAPIDeviceName);
    showText(s, "ModemResetCmd", ModemResetCmd);
    show("WaitCalls", number(s.get(WaitCalls)));
    // Zero means no speed limit.
    show("MaxFaxSpeed", s.get(MaxFaxSpeed) ? number(s.get(MaxFaxSpeed)) + say(" bit/s", " бит/с")
                                           : say("no limit", "без ограничения"));
    showText(s, "FaxNumber", FaxNumber);
    showText(s, "Sender", Sender);
    // Shows the stored setting and, in parentheses, the country code that Settings derives from
    // it.
    show("CountryCode", s.get(CountryCode) + " (" + say("code ", "код ") + s.countryCode() + ")");
    showText(s, "CityCode", CityCode);
    show("FaxDocFormat", s.get(FaxDocFormat) ? "TIFF" : ".pmx");
    show("OutWavFormat", number(s.get(OutWavFormat)));
    show("GetRspFile", s.get(GetRspFile).string());
    show("ARMOn", s.get(ARMOn) ? "True" : "False");
    show("ADServerOn", number(s.get(ADServerOn)));
    showText(s, "SMTPServer", SMTPServer);
    showText(s, "POP3Server", POP3Server);
    // Secrets are never printed, only whether they are set.
    const std::string set = say("(set)", "(задан)"), unset = say("(not set)", "(не задан)");
    // Only whether each secret is set is printed, never its value.
    show("PW", s.get(PW) ? set : unset);
    show("CN", s.get(CN) ? set : unset);
    show("AMPinCode", s.hasPin() ? set : unset);
}

// Names the device behind the configured port number and selects the serial line.
bool storePort(const pelmar::Settings& settings, const std::string& device) {
    // The device must be an absolute path of readable text. A relative name, or one with control
    // bytes, is refused before anything is stored.
    if (device.empty() || device.front() != '/' || !pelmar::isReadableText(device)) {
        complain(say("--port needs the device's full path (e.g. /dev/ttyACM0), not \"",
                     "--port требует полного пути устройства (например, /dev/ttyACM0), а не \"") +
                 printable(device) + "\"");
        return false;
    }
    struct stat info {};
    // A path that cannot be stat'ed only produces a warning with the system's reason, and it is
    // still stored.
    if (::stat(device.c_str(), &info) != 0) {
        // A modem that is unplugged now is still the user's choice: say so, keep it.
        std::fprintf(stderr, "pmfax: %s%s: %s\n", say("warning: ", "предупреждение: ").c_str(),
                     printable(device).c_str(), systemReason(errno).c_str());
    } else if (!S_ISCHR(info.st_mode)) {
        // An existing path that is not a character device, such as a regular file, is refused.
        complain(say("port error: ", "ошибка порта: ") +
                 printable(failureText({pelmar::FailureKind::notSerialDevice, device})));
        return false;
    }
    namespace s = pelmar::setting;
    // The device is tied to the port number already configured: with ComPort 1, the Ports section
    // gets COM1 = device.
    const int port = settings.get(s::ComPort);
    // Each write runs only if the previous one succeeded. The first failure is reported and
    // storePort returns false, though earlier writes stay.
    pelmar::Status stored = settings.config().registry().write(
        pelmar::registry::kPortsSection, "COM" + std::to_string(port), device);
    if (stored)
        stored = settings.set(s::ComPort, port);
    // TAPICOM 1 selects the serial line, the value showSettings shows as "serial port".
    if (stored)
        stored = settings.set(s::TAPICOM, 1);
    if (!stored) {
        complain(printable(failureText(stored)));
        return false;
    }
    return true;
}

}  // namespace

// Exits 0 on success, 2 on a usage error, and 1 when a folder or a setting cannot be prepared or
// stored.
int runSetup(const std::vector<std::string>& args) {
    std::string port;
    std::optional<bool> english;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // --help wins only if it is reached before an invalid argument; the arguments after it are
        // not checked.
        if (arg == "--help" || arg == "-h") {
            std::printf("%s", usageText().c_str());
            return 0;
        }
        if (arg != "--port" && arg != "--language")
            return usageError(say("setup: unknown argument ", "setup: неизвестный параметр ") +
                              printable(arg));
        // Both options need a value; an option given last with nothing after it is a usage error.
        if (i + 1 >= args.size())
            return usageError(arg + say(" needs a value", " требует значения"));
        const std::string& value = args[++i];
        if (arg == "--port") {
            port = value;
        } else if (value == "en" || value == "ru") {
            // A repeated option keeps its last value.
            english = value == "en";
        } else {
            return usageError(say("--language must be en or ru (not \"",
                                  "--language должен быть en или ru (а не \"") +
                              printable(value) + "\")");
        }
    }
    pelmar::Settings settings = pelmar::Settings::forCurrentUser();
    // The configuration folder must exist before Language can be stored in it.
    if (pelmar::Status ready = settings.config().ensureFolder(); !ready) {
        complain(printable(failureText(ready)));
        return 1;
    }
    // Language is stored before useLanguageOf, so everything printed afterwards follows the new
    // choice.
    if (english) {
        if (pelmar::Status stored = settings.set(pelmar::setting::Language, *english ? 1 : 0);
            !stored) {
            complain(printable(failureText(stored)));
            return 1;
        }
    }
    useLanguageOf(settings);
    // The installation folder is prepared after the language is set, so its failure message is
    // already in that language.
    if (pelmar::Status ready = pelmar::prepareInstallFolder(settings.installFolder()); !ready) {
        complain(printable(failureText(ready)));
        return 1;
    }
    // The shipped sounds the folder lacks; a sound the user put there is kept.
    pelmar::installDefaultSounds(settings.installFolder(), pelmar::shippedDataFolder() / "sounds");
    // The port is stored after the folder is prepared. A failure here returns 1 without printing
    // the settings.
    if (!port.empty() && !storePort(settings, port))
        return 1;
    std::printf("%s %s\n", say("Installation folder: ", "Папка установки:    ").c_str(),
                printable(settings.installFolder().string()).c_str());
    std::printf("%s %s\n", say("Configuration folder:", "Папка настроек:     ").c_str(),
                printable(settings.config().folder().string()).c_str());
    // A failed check only warns; the settings are still shown, and the exit stays 0.
    if (pelmar::Status healthy = settings.check(); !healthy)
        std::fprintf(stderr, "pmfax: %s%s\n", say("warning: ", "предупреждение: ").c_str(),
                     printable(failureText(healthy)).c_str());
    showSettings(settings);
    return 0;
}

}  // namespace pmfax
