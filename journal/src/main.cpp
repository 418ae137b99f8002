// logrin: the message journal viewer. One instance per installation: a second start asks the
// running one to show itself and ends.
#include <QApplication>
#include <QFileInfo>
#include <cstdio>

#include "journal_window.h"
#include "pelmar/imaging/ui/command_channel_notifier.h"
#include "pelmar/platform/command_channel.h"
#include "pelmar/platform/install_folder.h"
#include "pelmar/platform/presence_mark.h"
#include "pelmar/platform/single_instance.h"

using namespace pelmar;

namespace {

// These two names and the install folder give commandSocketPath the socket every copy of the
// viewer looks for; the program test below builds the same path from the same pair.
constexpr std::string_view kApplication = "logrin";
constexpr std::string_view kTopic = "LOGRIN";
// The one line a later start forwards, and the only line the handler accepts; any other line gets
// commandError.
constexpr std::string_view kShowCommand = "Show";

// A program of the suite beside this one (the build tree and the installation), else by PATH.
std::string sibling(const char* name) {
    // Uses the program beside this executable only when that file is executable; otherwise the
    // bare name is returned, so starting it searches PATH.
    QFileInfo beside(QCoreApplication::applicationDirPath() + "/" + name);
    return beside.isExecutable() ? beside.absoluteFilePath().toStdString() : std::string(name);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Settings settings = Settings::forCurrentUser();
    const std::filesystem::path folder = settings.installFolder();
    if (Status prepared = prepareInstallFolder(folder); !prepared)
        std::fprintf(stderr, "logrin: %s\n", prepared.message().c_str());

    // Null until the window is built below, so a Show that arrives earlier is acknowledged and
    // does nothing.
    journal::ui::JournalWindow* window = nullptr;
    auto handler = [&](std::string_view line) {
        if (line != kShowCommand)
            return commandError("unknown command");
        // The raise is queued on the window's event loop instead of run inside the command
        // handler.
        if (window)
            QMetaObject::invokeMethod(
                window, [window] { window->bringForward(); }, Qt::QueuedConnection);
        return commandOk();
    };
    std::string error;
    std::unique_ptr<CommandServer> server;
    if (std::optional<std::filesystem::path> socket =
            commandSocketPath(folder, kApplication, kTopic, &error)) {
        // When a running copy answers, the Show line goes to it and this copy ends with 0; on
        // failure the reason is kept, and the server, possibly empty, is taken over.
        InstanceStart start = startSingleInstance(*socket, std::string(kShowCommand), handler);
        if (start.outcome == InstanceStart::Outcome::Forwarded)
            return 0;
        if (start.outcome == InstanceStart::Outcome::Failed)
            error = start.error;
        server = std::move(start.server);
    }
    // Without a server the viewer still opens; only a later start cannot raise it.
    if (!server)
        std::fprintf(stderr, "logrin: no command channel: %s\n", error.c_str());
    std::optional<PresenceMark> mark = PresenceMark::take(folder, Component::Viewer, &error);

    journal::ui::JournalWindow journal(settings, {sibling("pagora"), sibling("pelmar")});
    window = &journal;
    if (server)
        new imaging::ui::CommandChannelNotifier(std::move(server), &journal);
    // Queued, so the quit runs after the window's finished signal has been handled.
    QObject::connect(&journal, &journal::ui::JournalWindow::finished, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    journal.show();
    journal.table()->setFocus();
    return app.exec();
}
