// What a person looks at (screenshots in build/screenshots) and how quickly the panel answers:
// painted soon after it is made, and a burst of trace lines from the engine thread never holds
// the UI thread long.
#include <QDir>
#include <QElapsedTimer>
#include <thread>

#include "console_fixture.h"
#include "protocol_window.h"

namespace pelmar::console::testing {
namespace {

class ConsoleLook : public ConsoleFixture {
  protected:
    void screenshot(ConsoleWindow& w, const QString& name) {
        QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
        QTest::qWait(30);  // the trace is shown a slice per turn of the event loop
        EXPECT_TRUE(w.grab().save(QStringLiteral(SCREENSHOT_DIR "/") + name));
    }
};

TEST_F(ConsoleLook, IdlePanelsInBothLanguages) {
    for (bool english : {true, false}) {
        setLanguage(english);
        ConsoleWindow& w = openWindow();
        ASSERT_TRUE(w.launchDocument(makePmx("letter.pmx", 2)));
        click(Key::b3);
        click(Key::b0);
        click(Key::b0);
        w.protocol().show();
        w.protocol().addLines("10:00:00  > AT+FCLASS=1\n10:00:00 < OK\n");
        screenshot(w, english ? "console-idle-en.png" : "console-idle-ru.png");
    }
}

TEST_F(ConsoleLook, PaintedQuicklyAndATraceBurstNeverHoldsTheWindow) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    ConsoleWindow& w = openWindow();
    qint64 painted = sinceStart.elapsed();
    EXPECT_LT(painted, 300);
    std::printf("window painted %lld ms after it was made\n", static_cast<long long>(painted));

    // The UI thread's longest pause while another thread traces 10,000 lines.
    w.protocol().show();
    qint64 longest = 0;
    QElapsedTimer gap;
    gap.start();
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        longest = std::max(longest, gap.restart());
    });
    beat.start(5);
    std::thread engine([&w] {
        for (int n = 0; n < 10000; ++n)
            w.host().trace("10:00:00 < +FRH:3 line " + std::to_string(n) + "\r\n");
    });
    engine.join();
    ASSERT_TRUE(waitFor([&] { return w.protocol().text().contains("line 9999"); }, 5000));
    QTest::qWait(50);
    beat.stop();
    EXPECT_LT(longest, 100);
    std::printf("longest UI pause during 10,000 trace lines: %lld ms\n",
                static_cast<long long>(longest));
}

}  // namespace
}  // namespace pelmar::console::testing
