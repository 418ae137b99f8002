// pelmar: the console. Reads the settings, takes the console's presence mark (one console per
// installation), shows the panel at once and identifies the modem on the engine thread.
#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "console_window.h"
#include "pelmar/platform/install_folder.h"
#include "pelmar/platform/presence_mark.h"
#include "pelmar/platform/shipped_data.h"
#include "pelmar/records/record_kind.h"
#include "pelmar/records/record_store.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Pelmar"));
    app.setQuitOnLastWindowClosed(true);

    pelmar::Settings settings = pelmar::Settings::forCurrentUser();
    if (pelmar::Status ready = pelmar::prepareInstallFolder(settings.installFolder()); !ready) {
        std::fprintf(stderr, "pelmar: %s\n", ready.message().c_str());
        return 1;
    }
    std::string error;
    std::optional<pelmar::PresenceMark> mark =
        pelmar::PresenceMark::take(settings.installFolder(), pelmar::Component::Fax, &error);
    if (!mark) {
        if (pelmar::isComponentRunning(settings.installFolder(), pelmar::Component::Fax))
            return 0;  // one console per installation: the running one stays
        std::fprintf(stderr, "pelmar: %s\n", error.c_str());
        return 1;
    }
    pelmar::installDefaultSounds(settings.installFolder(),
                                 pelmar::shippedDataFolder() / "sounds");
    pelmar::records::RecordStore store(settings.installFolder());
    store.createDB(static_cast<int>(pelmar::records::RecordKind::Journal));

    pelmar::console::ConsoleWindow window(settings);
    window.show();
    // The window is painted first; the modem is identified on the engine thread meanwhile.
    QTimer::singleShot(0, &window, [&window] { window.startIdentification(); });

    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        QString lower = arg.left(5).toLower();
        if (lower == QStringLiteral("/fget"))
            QTimer::singleShot(0, &window, [&window] { window.pressKey(pelmar::console::Key::start); });
        else if (!arg.startsWith(u'/') || arg.size() > 5)
            QTimer::singleShot(0, &window, [&window, arg] {
                QString path = arg.startsWith(QStringLiteral("/ds "), Qt::CaseInsensitive)
                                   ? arg.mid(4)
                                   : arg;
                window.launchDocument(path.toStdString());
            });
    }
    return app.exec();
}
