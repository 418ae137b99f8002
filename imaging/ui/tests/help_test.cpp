// Help pages: one per context and language, handed to the desktop's browser.
#include "pelmar/imaging/ui/help.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QFile>
#include <QUrl>

#include "ui_test_support.h"

namespace pelmar::imaging::ui {
namespace {

// Records each URL handed to its open slot, so the test sees what the desktop would have been
// asked to open without a browser starting.
class UrlCatcher : public QObject {
    Q_OBJECT
  public slots:
    void open(const QUrl& url) { urls << url; }

  public:
    QList<QUrl> urls;
};

TEST(HelpTest, EachContextOpensItsOwnPageInItsLanguage) {
    testing::ScopedEnv share("PELMAR_SHARE_DIR", PELMAR_BUILD_SHARE_DIR);
    UrlCatcher catcher;
    // With this handler on the "file" scheme, opening a local file goes to catcher.open instead of
    // the desktop; the handler is removed at the end.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    // Nine contexts in both help files make 18 pages, each named after its context number and
    // holding more than 400 bytes.
    for (int context : {85, 90, 125, 170, 180, 220, 310, 315, 340}) {
        for (const char* file : {"PmhelpE.hlp", "PmhelpR.hlp"}) {
            const QString page = helpPage(file, context);
            ASSERT_TRUE(page.endsWith(QStringLiteral("/%1.html").arg(context)))
                << file << " " << context << " " << page.toStdString();
            QFile html(page);
            ASSERT_TRUE(html.open(QIODevice::ReadOnly));
            EXPECT_GT(html.size(), 400) << "a page with real text: " << page.toStdString();
        }
    }
    EXPECT_TRUE(helpPage("PmhelpE.hlp", 85).contains(QStringLiteral("/en/")));
    EXPECT_TRUE(helpPage("PmhelpR.hlp", 85).contains(QStringLiteral("/ru/")));
    // A context with no page of its own, such as 9999, falls back to the language's index page.
    EXPECT_TRUE(helpPage("PmhelpE.hlp", 9999).endsWith(QStringLiteral("/en/index.html")));

    // The name comes with a leading backslash, yet exactly one URL is opened, the page helpPage
    // gives for the bare name.
    EXPECT_EQ(ShHelpDlg(nullptr, "\\PmhelpE.hlp", 220), 1);
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(helpPage("PmhelpE.hlp", 220)));
    // The catcher is local to this test, so the handler must not outlive it.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

}  // namespace
}  // namespace pelmar::imaging::ui

#include "help_test.moc"
