// lindex: the phone book. One instance per installation: a second start hands its command
// line to the running one and ends.
#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

#include "pelmar/imaging/ui/command_channel_notifier.h"
#include "pelmar/phonebook/console_link.h"
#include "pelmar/phonebook/shipped_codes.h"
#include "pelmar/platform/command_channel.h"
#include "pelmar/platform/install_folder.h"
#include "pelmar/platform/presence_mark.h"
#include "pelmar/platform/shipped_data.h"
#include "pelmar/platform/single_instance.h"
#include "phone_book_window.h"

using namespace pelmar;
using namespace pelmar::phonebook;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Settings settings = Settings::forCurrentUser();
    const std::filesystem::path folder = settings.installFolder();
    const bool english = settings.english();
    // A folder that could not be prepared is reported on stderr, but start-up goes on.
    if (Status prepared = prepareInstallFolder(folder); !prepared)
        std::fprintf(stderr, "lindex: %s\n", describe(prepared, english).c_str());

    // The console passes "AddItem" and its number text, as one argument or as two.
    std::optional<std::string> command;
    // Only the first seven characters are compared. Later arguments are joined with single spaces,
    // so the two-argument form yields the same text as the one-argument form.
    if (argc > 1 && std::string_view(argv[1]).substr(0, 7) == "AddItem") {
        std::string joined = argv[1];
        for (int i = 2; i < argc; ++i)
            joined += std::string(" ") + argv[i];
        command = joined;
    }

    ui::PhoneBookWindow* window = nullptr;
    std::vector<AddItem> early;
    // This handler serves commands from later starts. Items that arrive before the window exists
    // wait in `early`. After that, each item is queued to the window so addItem runs from the
    // event loop.
    auto handler = [&](std::string_view line) {
        return answerPhoneBookCommand(line, english, [&](const AddItem& item) {
            if (!window) {
                early.push_back(item);
                return;
            }
            QMetaObject::invokeMethod(
                window, [window, item] { window->addItem(item); }, Qt::QueuedConnection);
        });
    };
    std::string error;
    std::optional<std::filesystem::path> socket =
        commandSocketPath(folder, kPhoneBookApplication, kPhoneBookTopic, &error);
    std::unique_ptr<CommandServer> server;
    if (socket) {
        InstanceStart start = startSingleInstance(*socket, command, handler);
        // Another instance accepted the command line, so this start ends at once.
        if (start.outcome == InstanceStart::Outcome::Forwarded)
            return 0;
        if (start.outcome == InstanceStart::Outcome::Failed)
            error = start.error;
        server = std::move(start.server);
    }
    // Without a server the program still runs, but it cannot receive commands from later starts.
    if (!server)
        std::fprintf(stderr, "lindex: no command channel: %s\n", error.c_str());
    std::optional<PresenceMark> mark = PresenceMark::take(folder, Component::Phonebook, &error);

    for (int kind : {kCodesRussiaKind, kCodesInternationalKind})
        installShippedCodes(folder, shippedDataFolder() / "codes", kind, false);

    std::vector<std::string> console{"pelmar"};
    // A console executable beside this program takes precedence over the bare command name.
    QFileInfo sibling(QCoreApplication::applicationDirPath() + "/pelmar");
    if (sibling.isExecutable())
        console = {sibling.absoluteFilePath().toStdString()};

    ui::PhoneBookWindow phoneBook(settings, console);
    window = &phoneBook;
    if (server)
        new imaging::ui::CommandChannelNotifier(std::move(server), &phoneBook);
    // The connection is queued so quitting happens after the finished signal's handlers have
    // returned.
    QObject::connect(&phoneBook, &ui::PhoneBookWindow::finished, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    phoneBook.show();
    if (command)
        if (std::optional<AddItem> item = parseAddItem(*command, english))
            early.insert(early.begin(), *item);
    // The items are queued so that each addItem runs only once app.exec() has started the event
    // loop.
    for (const AddItem& item : early)
        QMetaObject::invokeMethod(
            &phoneBook, [&phoneBook, item] { phoneBook.addItem(item); }, Qt::QueuedConnection);
    return app.exec();
}
