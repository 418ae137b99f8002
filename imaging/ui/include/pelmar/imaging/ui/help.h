// Help: HTML pages shipped in share/pelmar/help/en and help/ru, one per context number
// ("<number>.html") plus "index.html" (the contents), opened in the desktop's browser.
#pragma once

#include <QString>
#include <QWidget>
#include <string_view>

namespace pelmar::imaging::ui {

// The page for a help file and context: English for a name ending in "E.hlp" (as
// "PmhelpE.hlp"), Russian for "R.hlp", else by the language setting; the contents page when
// the context has no page of its own. Empty when no help is installed.
QString helpPage(std::string_view helpFile, int context);

}  // namespace pelmar::imaging::ui

namespace pelmar::imaging {

// Opens the help page for the context in the desktop's browser (a page of its own per context,
// since browsers started for a file address may drop its fragment). With no browser, or no
// page, a message names the page. 1 when the page was handed to a browser.
int ShHelpDlg(QWidget* window, std::string_view helpFile, int context);

}  // namespace pelmar::imaging
