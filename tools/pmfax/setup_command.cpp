// pmfax setup: finds the installation folder, makes it ready, and prints the settings found.
#include <cstdio>

#include "command.h"
#include "pelmar/platform/install_folder.h"
#include "pelmar/platform/settings.h"

namespace pmfax {

namespace {

void show(const char* name, const std::string& value) {
    std::printf("  %-16s %s\n", name, value.c_str());
}

void showSettings(const pelmar::Settings& s) {
    using namespace pelmar::setting;
    auto number = [](int n) { return std::to_string(n); };
    std::printf("Settings:\n");
    show("Language", s.english() ? "English" : "Russian");
    show("DateFormat", s.get(DateFormat));
    bool serial = s.get(TAPICOM) == 1;
    show("Line", serial ? "serial port" : "telephony line");
    show("ComPort", "COM" + number(s.get(ComPort)) + " = " +
                        pelmar::portDevicePath(s.config(), s.get(ComPort)));
    show("TAPIDeviceName", s.get(TAPIDeviceName));
    show("ModemResetCmd", s.get(ModemResetCmd));
    show("WaitCalls", number(s.get(WaitCalls)));
    show("MaxFaxSpeed", s.get(MaxFaxSpeed) ? number(s.get(MaxFaxSpeed)) + " bit/s" : "no limit");
    show("FaxNumber", s.get(FaxNumber));
    show("Sender", s.get(Sender));
    show("CountryCode", s.get(CountryCode) + " (code " + s.countryCode() + ")");
    show("CityCode", s.get(CityCode));
    show("FaxDocFormat", s.get(FaxDocFormat) ? "TIFF" : ".pmx");
    show("OutWavFormat", number(s.get(OutWavFormat)));
    show("GetRspFile", s.get(GetRspFile).string());
    show("ARMOn", s.get(ARMOn) ? "True" : "False");
    show("ADServerOn", number(s.get(ADServerOn)));
    show("SMTPServer", s.get(SMTPServer));
    show("POP3Server", s.get(POP3Server));
    // Secrets are never printed, only whether they are set.
    show("PW", s.get(PW) ? "(set)" : "(not set)");
    show("CN", s.get(CN) ? "(set)" : "(not set)");
    show("AMPinCode", s.hasPin() ? "(set)" : "(not set)");
}

}  // namespace

int runSetup(const std::vector<std::string>& args) {
    if (!args.empty()) {
        std::fprintf(stderr, "pmfax setup takes no arguments\n");
        return 2;
    }
    pelmar::Settings settings = pelmar::Settings::forCurrentUser();
    if (pelmar::Status ready = pelmar::prepareInstallFolder(settings.installFolder()); !ready) {
        std::fprintf(stderr, "pmfax: %s\n", ready.message().c_str());
        return 1;
    }
    if (pelmar::Status ready = settings.config().ensureFolder(); !ready) {
        std::fprintf(stderr, "pmfax: %s\n", ready.message().c_str());
        return 1;
    }
    std::printf("Installation folder:  %s\n", settings.installFolder().c_str());
    std::printf("Configuration folder: %s\n", settings.config().folder().c_str());
    if (pelmar::Status healthy = settings.check(); !healthy)
        std::fprintf(stderr, "pmfax: warning: %s\n", healthy.message().c_str());
    showSettings(settings);
    return 0;
}

}  // namespace pmfax
