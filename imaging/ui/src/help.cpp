/*
 * Resolves a help request to a local HTML page and opens it in the system browser. helpPage picks
 * the language folder and returns the page for the context number, the index page, or an empty
 * string. ShHelpDlg opens that page and, when there is none or no browser starts, shows a message
 * in the user's language instead.
 */
#include "pelmar/imaging/ui/help.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

#include "pelmar/platform/settings.h"
#include "pelmar/platform/shipped_data.h"

namespace pelmar::imaging::ui {

QString helpPage(std::string_view helpFile, int context) {
    const QString name =
        QString::fromUtf8(helpFile.data(), static_cast<qsizetype>(helpFile.size()));
    bool english;
    // A name ending in E.hlp forces English and R.hlp forces Russian, in any letter case; any
    // other name, such as "main.hlp", follows the current user's setting.
    if (name.endsWith(QStringLiteral("E.hlp"), Qt::CaseInsensitive))
        english = true;
    else if (name.endsWith(QStringLiteral("R.hlp"), Qt::CaseInsensitive))
        english = false;
    else
        english = Settings::forCurrentUser().english();
    const QString folder = QFile::decodeName(QByteArray::fromStdString(
        (shippedDataFolder() / "help" / (english ? "en" : "ru")).string()));
    // Context 12 gives "<folder>/12.html"; a missing page falls back to index.html, and an empty
    // string means neither exists.
    const QString page = folder + QStringLiteral("/%1.html").arg(context);
    if (QFileInfo(page).isFile())
        return page;
    const QString contents = folder + QStringLiteral("/index.html");
    return QFileInfo(contents).isFile() ? contents : QString();
}

}  // namespace pelmar::imaging::ui

namespace pelmar::imaging {

int ShHelpDlg(QWidget* window, std::string_view helpFile, int context) {
    const QString page = ui::helpPage(helpFile, context);
    if (!page.isEmpty() && QDesktopServices::openUrl(QUrl::fromLocalFile(page)))
        return 1;
    // The message language always follows the user setting, even when the file name chose the help
    // language.
    const bool english = Settings::forCurrentUser().english();
    const QString text =
        page.isEmpty()
            ? (english ? QStringLiteral("The help is not installed.")
                       : QStringLiteral("Справка не установлена."))
            : (english ? QStringLiteral("No web browser could be started. The help page is:\n%1")
                       : QStringLiteral("Не удалось запустить браузер. Страница справки:\n%1"))
                  .arg(page);
    QMessageBox::information(window, english ? QStringLiteral("Help") : QStringLiteral("Справка"),
                             text);
    return 0;
}

}  // namespace pelmar::imaging
