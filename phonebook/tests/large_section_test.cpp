// A section of 100,000 entries: how soon the first rows show, how long a re-sort and a search
// keystroke take (against a linear walk), and what the view adds to the loaded records.
// Prints the figures; checks that each step lands on the right row.
#include <gtest/gtest.h>
#include <malloc.h>
#include <time.h>

#include <QHeaderView>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>

#include "pelmar/phonebook/phone_entry.h"
#include "pelmar/phonebook/row_search.h"
#include "pelmar/platform/codepage.h"
#include "pelmar/records/record_bytes.h"
#include "pelmar/testing/temp_folder.h"
#include "phone_book_window.h"

namespace pelmar::phonebook::ui {
namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The process's CPU time: on a busy machine the wall-clock figures above measure the machine's
// load as much as this code, this one does not.
double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// Resident memory once the allocator has handed back what was freed (the loads' temporary
// copies), so the figure is what stays.
long residentKiB() {
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * 4;
}

TEST(LargeSection, OpensSortsAndSearchesQuickly) {
    constexpr std::uint32_t kEntries = 100000;
    testing::TempFolder install, config;
    std::filesystem::create_directory(install / "TFD");
    std::mt19937 random(100000);
    std::string file = records::headerBytes(kEntries);
    const std::string letters =
        *utf8ToCp1251("абвгдежзиклмнопрстуфхцчшщэюяABCDEFGHIJKLMNOPQRSTUVWXYZ");
    for (std::uint32_t i = 0; i < kEntries; ++i) {
        std::string record(kEntrySize, '\0');
        std::string name;
        for (int k = 0; k < 8; ++k)
            name += letters[random() % letters.size()];
        records::setField(record, 0, 80, name);
        records::setField(record, 264, 30, std::to_string(1000000 + random() % 9000000));
        records::setField(record, 294, 7, "Auto");
        file += record;
    }
    testing::writeFile(install / "Phref.dat", file);
    Settings settings(install.path(), UserConfig(config.path()));
    settings.set(setting::Language, 1);

    Clock::time_point start = Clock::now();
    double cpuStart = cpuMs();
    {
        records::RecordStore probe(install.path());
        ASSERT_EQ(probe.openDB(kPhoneBookKind, 1), kEntries);
    }
    double loadMs = msSince(start);
    double loadCpuMs = cpuMs() - cpuStart;

    // Qt's own first-use costs (fonts, style, backing store) are paid by a window on an empty
    // section first, so the figure below is the large section's.
    testing::TempFolder emptyInstall;
    std::filesystem::create_directory(emptyInstall / "TFD");
    auto warm =
        std::make_unique<PhoneBookWindow>(Settings(emptyInstall.path(), UserConfig(config.path())),
                                          std::vector<std::string>{"/nonexistent/pelmar"});
    warm->show();
    warm->grab();
    long before = residentKiB();
    start = Clock::now();
    cpuStart = cpuMs();
    PhoneBookWindow window(settings, {"/nonexistent/pelmar"});
    window.show();
    QImage shown = window.grab().toImage();
    double startMs = msSince(start);
    double startCpuMs = cpuMs() - cpuStart;
    long withWindow = residentKiB();
    ASSERT_EQ(window.model()->rowCount(), static_cast<int>(kEntries));

    start = Clock::now();
    cpuStart = cpuMs();
    QHeaderView* header = window.grid()->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(5) + 5, header->height() / 2));
    double resortMs = msSince(start);
    double resortCpuMs = cpuMs() - cpuStart;
    ASSERT_EQ(window.sortKey(), 6);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(5, header->height() / 2));

    // One keystroke each, timed; the row found equals the linear walk's.
    const char* typed[] = {"m", "e", "d"};
    double keystrokeMs = 0;
    QString search;
    for (const char* c : typed) {
        start = Clock::now();
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromLatin1(c));
        QApplication::sendEvent(window.grid(), &press);
        keystrokeMs = std::max(keystrokeMs, msSince(start));
        search += c;
    }
    std::string bytes = search.toStdString();
    start = Clock::now();
    std::string folded = foldedBytes(bytes);
    int linearRow = kEntries - 1;
    for (std::uint32_t row = 0; row < kEntries; ++row) {
        std::string text = foldedBytes(window.model()->cellBytes(row, 0).substr(0, folded.size()));
        if (!(text < folded) || text == folded) {
            linearRow = static_cast<int>(row);
            break;
        }
    }
    double linearMs = msSince(start);
    EXPECT_EQ(window.grid()->currentIndex().row(), linearRow);

    std::printf(
        "100,000 entries: sorted load %.0f ms, first rows shown %.0f ms, re-sort %.0f ms, "
        "keystroke %.3f ms "
        "(linear walk %.1f ms), resident +%ld KiB for %u KiB of records\n",
        loadMs, startMs, resortMs, keystrokeMs, linearMs, withWindow - before,
        kEntries * 301 / 1024);
    std::printf(
        "CPU time: sorted load %.0f ms, first rows shown %.0f ms (%.1f times the load), "
        "re-sort %.0f ms\n",
        loadCpuMs, startCpuMs, startCpuMs / loadCpuMs, resortCpuMs);
    EXPECT_FALSE(shown.isNull());
}

}  // namespace
}  // namespace pelmar::phonebook::ui
