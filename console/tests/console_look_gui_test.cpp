// What a person looks at (screenshots in build/screenshots) and how quickly the panel answers:
// painted soon after it is made, and a burst of trace lines from the engine thread never holds
// the UI thread long.
#include <QDir>
#include <QElapsedTimer>
#include <fstream>
#include <thread>

#include "console_fixture.h"
#include "fax_sheet.h"
#include "pelmar/engine/transmit_texts.h"
#include "pelmar/imaging/page_image.h"
#include "pelmar/imaging/pmx_file.h"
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

TEST_F(ConsoleLook, SendingPanelsInBothLanguages) {
    for (bool english : {true, false}) {
        setLanguage(english);
        ConsoleWindow& w = openWindow();
        ASSERT_TRUE(w.launchDocument(makePmx("letter.pmx", 2)));
        for (Key key : {Key::b3, Key::b0, Key::b0})
            click(key);
        // What the transmitter shows while the first page goes out, as the host hands it on.
        using engine::TransmitText;
        w.host().showField(engine::TransmitField::remoteIdentity, "№: 7 495 1234567");
        w.host().showField(engine::TransmitField::quality,
                           engine::transmitText(TransmitText::highQuality, english));
        w.host().showField(engine::TransmitField::speed, "9600 BPS");
        w.host().showField(engine::TransmitField::page, "1/2");
        w.host().showStatus(
            std::string(engine::transmitText(TransmitText::transmissionPage, english)) + "1",
            engine::StatusColour::normal, false);
        w.protocol().show();
        w.protocol().addLines("10:00:01  > ATD300\n10:00:19 < CONNECT\n10:00:20 < DIS\n");
        QTest::qWait(20);
        EXPECT_TRUE(w.sheet().upsideDown());
        w.sheet().setSheetHeight(w.sheet().pageHeight());  // pulled out whole by the user
        screenshot(w, english ? "console-sending-en.png" : "console-sending-ru.png");
    }
}

TEST_F(ConsoleLook, PaintedQuicklyAndATraceBurstNeverHoldsTheWindow) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    ConsoleWindow& w = openWindow();
    qint64 painted = sinceStart.elapsed();
    EXPECT_LT(painted, 300);
    std::printf("window painted %lld ms after it was made\n", static_cast<long long>(painted));

    // An engine status from the engine thread until the window shows it.
    QElapsedTimer sent;
    qint64 shownAfter = -1;
    QObject::connect(&w, &ConsoleWindow::statusChanged, [&](const QString& text, bool) {
        if (text == "END OF SESSION")
            shownAfter = sent.nsecsElapsed() / 1000;
    });
    sent.start();
    std::thread([&w] {
        w.host().showStatus("END OF SESSION", engine::StatusColour::normal, true);
    }).join();
    ASSERT_TRUE(waitFor([&] { return shownAfter >= 0; }, 1000));
    EXPECT_LT(shownAfter, 50'000);
    std::printf("engine status on the panel %lld us after it was shown\n",
                static_cast<long long>(shownAfter));

    // The UI thread's longest pause while another thread traces 10,000 lines.
    w.protocol().show();
    qint64 longest = 0;
    QElapsedTimer gap;
    gap.start();
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] { longest = std::max(longest, gap.restart()); });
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

// The resident memory of this process, in KiB.
long residentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

TEST_F(ConsoleLook, AThirtyPageDocumentAddsLittleResidentMemory) {
    // Thirty A4 pages at fine resolution, each with text-like marks over the whole page.
    std::vector<imaging::PageImage> pages;
    for (int n = 0; n < 30; ++n) {
        imaging::PageImage page = imaging::PageImage::filled(1728, 2287);
        for (int y = 80; y < 2200; y += 24)
            for (int x = 100 + (y * 7 + n * 13) % 90; x < 1600; x += 11)
                page.setPixel(x, y, false);
        pages.push_back(std::move(page));
    }
    const std::filesystem::path file = path("thirty.pmx");
    ASSERT_TRUE(imaging::savePmx(file, pages, 0).ok());
    pages.clear();
    pages.shrink_to_fit();

    ConsoleWindow& w = openWindow();
    QTest::qWait(20);
    long before = residentKiB();
    ASSERT_TRUE(w.launchDocument(file));
    ASSERT_EQ(w.document().pageCount(), 30);
    for (int n = 0; n < 29; ++n)
        click(Key::nextPage);  // every page shown once
    QTest::qWait(20);
    long added = residentKiB() - before;
    std::printf("a 30-page document added %ld KiB of resident memory\n", added);
    EXPECT_LT(added, 20 * 1024);
}

}  // namespace
}  // namespace pelmar::console::testing
