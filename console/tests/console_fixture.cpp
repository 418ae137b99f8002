/*
 * Builds each test's sandbox: environment variables point the data, configuration and runtime
 * folders into a temporary folder and send sound to ALSA's null device, then the install folder is
 * prepared and English is chosen before any window exists. The window is made later from whatever
 * settings the test has written by then. Its file chooser is replaced by one that records each
 * requested mode and hands out the queued answers in order. Clicks land on key centres, and
 * waitFor keeps the event loop turning so the window's threads and timers can report back.
 */
#include "console_fixture.h"

#include <QElapsedTimer>

#include "pelmar/imaging/page_image.h"
#include "pelmar/imaging/pmx_file.h"
#include "pelmar/platform/install_folder.h"
#include "pelmar/platform/profile_file.h"

namespace pelmar::console::testing {

namespace fs = std::filesystem;

QApplication& application() {
    static int argc = 1;
    static char name[] = "console_tests";
    static char* argv[] = {name, nullptr};
    // The platform variable is set inside the one-time initialiser so it is in place before
    // QApplication is constructed; argc and argv are static because QApplication keeps referring
    // to them for its whole life.
    static QApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return *app;
}

ConsoleFixture::ConsoleFixture() {
    auto set = [this](const char* name, const std::string& value) {
        // Each ScopedEnv lives in env_, so every variable stays set for as long as the fixture
        // lives.
        env_.push_back(std::make_unique<pelmar::testing::ScopedEnv>(name, value));
    };
    set("PELMAR_HOME", home().string());
    set("XDG_CONFIG_HOME", config().string());
    set("XDG_RUNTIME_DIR", (folder_.path() / "run").string());
    set("PELMAR_ALSA_DEVICE", "null");
    fs::create_directories(config() / "pelmar");
    fs::create_directories(folder_.path() / "run");
    // Owner-only permissions, as the XDG base directory rules require of a runtime folder.
    fs::permissions(folder_.path() / "run", fs::perms::owner_all);
    application();
    EXPECT_TRUE(prepareInstallFolder(home()).ok());
    setLanguage(true);
}

ConsoleFixture::~ConsoleFixture() {
    if (window_) {
        // Any close question is answered yes, so closing never waits on a dialog that no one would
        // answer.
        window_->setCloseQuestion([](QWidget*, const QString&) { return true; });
        window_->close();
    }
    window_.reset();
}

Settings ConsoleFixture::settings() const {
    return Settings(home(), UserConfig());
}

void ConsoleFixture::setLanguage(bool english) const {
    ASSERT_TRUE(settings().set(setting::Language, english ? 1 : 0).ok());
}

void ConsoleFixture::setModemPort(const fs::path& device) const {
    Settings s = settings();
    ASSERT_TRUE(s.config().registry().write(registry::kPortsSection, "COM1", device.string()).ok());
    ASSERT_TRUE(s.set(setting::ComPort, 1).ok());
    ASSERT_TRUE(s.set(setting::TAPICOM, 1).ok());
}

ConsoleWindow& ConsoleFixture::openWindow() {
    // Replaces any window opened earlier in the same test, built from the settings as they are at
    // this moment.
    window_ = std::make_unique<ConsoleWindow>(settings());
    window_->setProgramFolder(folder_.path() / "bin");
    window_->setFileChooser([this](QWidget*, std::string& path, std::string_view,
                                   std::string_view, int mode) {
        dialogModes.push_back(mode);
        // With the queue empty the chooser reports cancel (0) and leaves the path unchanged; the
        // path is written only for a non-zero result.
        if (answers.empty())
            return 0;
        Answer answer = answers.front();
        answers.erase(answers.begin());
        if (answer.result != 0)
            path = answer.path;
        return answer.result;
    });
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    return *window_;
}

ConsoleWindow& ConsoleFixture::window() {
    return window_ ? *window_ : openWindow();
}

void ConsoleFixture::click(Key key) {
    // A hidden key fails the test with the key's name instead of clicking at a meaningless
    // position.
    ASSERT_TRUE(window().keyVisible(key)) << panelKey(key).name;
    clickAt(window().keyCentre(key));
}

void ConsoleFixture::clickAt(QPoint pos, Qt::MouseButton button) {
    QTest::mouseClick(&window(), button, Qt::NoModifier, pos);
}

bool ConsoleFixture::waitFor(const std::function<bool()>& condition, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    // The condition is checked before any waiting, so one that already holds returns true without
    // processing events; false comes only once the elapsed time exceeds the limit.
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(10);
    }
    return true;
}

fs::path ConsoleFixture::makePmx(const std::string& name, int pages) const {
    std::vector<imaging::PageImage> list;
    for (int n = 0; n < pages; ++n) {
        imaging::PageImage page = imaging::PageImage::filled(1728, 1100);
        // Each page is a filled 1728 by 1100 image with a black bar 30 rows tall across x 200 to
        // 1499, starting at row 100 + 40 × n; for the second page (n = 1) that is rows 140 to 169.
        for (int y = 100 + 40 * n; y < 130 + 40 * n; ++y)
            for (int x = 200; x < 1500; ++x)
                page.setPixel(x, y, false);
        list.push_back(std::move(page));
    }
    fs::path file = folder_.path() / name;
    EXPECT_TRUE(imaging::savePmx(file, list, 0).ok());
    return file;
}

}  // namespace pelmar::console::testing
