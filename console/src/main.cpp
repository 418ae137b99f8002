// pelmar: the console. One console per installation: a second start hands its command line to
// the running one over the command channel and ends. Otherwise it takes the console's presence
// mark, shows the panel at once and identifies the modem on the engine thread.
#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "console_window.h"
#include "pelmar/console/channel_commands.h"
#include "pelmar/console/command_line.h"
#include "pelmar/imaging/ui/command_channel_notifier.h"
#include "pelmar/platform/install_folder.h"
#include "pelmar/platform/presence_mark.h"
#include "pelmar/platform/shipped_data.h"
#include "pelmar/platform/single_instance.h"
#include "pelmar/platform/spoken_sounds.h"
#include "pelmar/records/record_kind.h"
#include "pelmar/records/record_store.h"

int main(int argc, char** argv) {
    using namespace pelmar;
    std::vector<std::string> args(argv + 1, argv + argc);
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Pelmar"));

    Settings settings = Settings::forCurrentUser();
    if (Status ready = prepareInstallFolder(settings.installFolder()); !ready) {
        std::fprintf(stderr, "pelmar: %s\n", describe(ready, settings.english()).c_str());
        return 1;
    }

    console::ConsoleWindow* window = nullptr;
    auto handler = [&window](std::string_view line) -> std::string {
        if (!window)
            return commandError("starting");
        return window->answerCommand(line);
    };
    std::optional<std::string> forwarded;
    console::CommandLineAction action =
        console::parseCommandLine(args, std::filesystem::current_path());
    if (auto command = console::forwardedCommand(action))
        forwarded = console::channelCommandLine(*command);
    std::string error;
    std::unique_ptr<CommandServer> server;
    if (auto socket = commandSocketPath(settings.installFolder(), console::kChannelApplication,
                                        console::kChannelTopic, &error)) {
        InstanceStart start = startSingleInstance(*socket, forwarded, handler);
        if (start.outcome == InstanceStart::Outcome::Forwarded)
            return 0;  // the running console acts on it
        if (start.outcome == InstanceStart::Outcome::Failed)
            error = start.error;
        server = std::move(start.server);
    }
    if (!server)
        std::fprintf(stderr, "pelmar: no command channel: %s\n", error.c_str());

    std::optional<PresenceMark> mark =
        PresenceMark::take(settings.installFolder(), Component::Fax, &error);
    if (!mark) {
        std::fprintf(stderr, "pelmar: %s\n", error.c_str());
        if (isComponentRunning(settings.installFolder(), Component::Fax))
            return 0;
    }
    installDefaultSounds(settings.installFolder(), shippedDataFolder() / "sounds");
    installSpokenSounds(settings.installFolder(), shippedDataFolder() / "sounds", settings.english());
    records::RecordStore store(settings.installFolder());
    store.createDB(static_cast<int>(records::RecordKind::Journal));

    console::ConsoleWindow consoleWindow(settings);
    window = &consoleWindow;
    std::unique_ptr<imaging::ui::CommandChannelNotifier> channel;
    if (server)
        channel = std::make_unique<imaging::ui::CommandChannelNotifier>(std::move(server));
    consoleWindow.show();
    // The window is painted first; the modem is identified on the engine thread meanwhile, and
    // the command line is acted on once that is done.
    QTimer::singleShot(0, &consoleWindow, [&consoleWindow, args] {
        consoleWindow.startIdentification();
        consoleWindow.actOnCommandLine(args);
    });
    int status = app.exec();
    window = nullptr;
    return status;
}
