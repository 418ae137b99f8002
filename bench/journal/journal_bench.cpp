// The journal viewer on a journal of 100,000 records, half in each log, on the offscreen
// platform: start until the last rows show, switching logs and periods, Home/End/PageDown,
// and the memory the rows take; against it, a QTableWidget filled with every cell.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTableWidget>
#include <QTest>
#include <fstream>

#include "journal_fixture.h"
#include "journal_window.h"

namespace {

namespace fs = std::filesystem;
using namespace pelmar;
using namespace pelmar::journal;

// The synthetic journal holds this many events; the constructor reserves exactly this many before
// filling them.
constexpr int kRecords = 100000;

// Returns the VmRSS value from /proc/self/status in KiB: std::stol skips the spaces after "VmRSS:"
// and stops at " kB", so "VmRSS:   51234 kB" gives 51234. It returns 0 when no such line is found.
long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:"))
            return std::stol(line.substr(6));
    return 0;
}

// Members are built in declaration order, so both temporary folders exist before settings takes
// their paths. The constructor then writes the boxes and a journal of kRecords events.
struct Installation {
    pelmar::testing::TempFolder install, config;
    Settings settings{install.path(), UserConfig(config.path())};
    Installation() {
        journal::testing::makeBoxes(install.path());
        LocalDateTime now = processClock().localNow();
        std::vector<journal::testing::Event> events;
        events.reserve(kRecords);
        for (int i = 0; i < kRecords; ++i) {
            LocalDateTime moment = now;
            // The day stays in 1..28 so that it is valid in every month, and the month advances
            // once every 28 records: i = 29 gives day 2, month 2.
            moment.day = 1 + i % 28;
            moment.month = 1 + (i / 28) % 12;
            // Odd i goes to log '2'. Even i goes to '1', except multiples of 14, which go to '3':
            // i = 4 gives '1', i = 14 gives '3'. Each number 5550000 + i is distinct.
            events.push_back({"/home/user/InBox/fax" + std::to_string(i) + ".pmx", moment,
                              i % 2 ? '2' : (i % 7 ? '1' : '3'), std::to_string(5550000 + i)});
        }
        journal::testing::writeJournal(install.path(), events);
    }
};

// Built on first call and shared by every benchmark, so the 100,000-record journal is written once
// per run, after main has created the QApplication.
Installation& installation() {
    static Installation shared;
    return shared;
}

// One processEvents pass inside the timer counts the work the action posts, such as layout and
// painting. Nanoseconds become milliseconds: 2,500,000 ns gives 2.5.
double settle(const std::function<void()>& action) {
    QElapsedTimer timer;
    timer.start();
    action();
    QApplication::processEvents();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void StartUntilLastRowsShow(benchmark::State& state) {
    Installation& setup = installation();
    for (auto _ : state) {
        long before = residentKiB();
        std::unique_ptr<ui::JournalWindow> window;
        double ms = settle([&] {
            window = std::make_unique<ui::JournalWindow>(setup.settings, ui::Programs{});
            window->show();
        });
        // SetIterationTime takes seconds, hence ms / 1000.
        state.SetIterationTime(ms / 1000);
        state.counters["rows"] = window->model()->rowCount();
        // The growth is in bytes per byte of journal file, measured while the window is still
        // alive: 5,000 KiB of growth on a 10 MiB file gives 5,120,000 / 10,485,760 ≈ 0.49.
        state.counters["rss_growth_per_file_size"] =
            static_cast<double>(residentKiB() - before) * 1024 /
            static_cast<double>(fs::file_size(setup.install / "Sesjrn.dat"));
    }
}
BENCHMARK(StartUntilLastRowsShow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void SwitchLogAndPeriod(benchmark::State& state) {
    Installation& setup = installation();
    // One window serves every iteration, and it is settled once before the loop so that start-up
    // is not counted in the switches.
    ui::JournalWindow window(setup.settings, ui::Programs{});
    window.show();
    QApplication::processEvents();
    double worstLog = 0, worstPeriod = 0;
    for (auto _ : state) {
        // Each iteration flips the log between '1' and '2' and the period between 0 and 30.
        double log = settle([&] { window.showLog(window.currentGroup() == '1' ? '2' : '1'); });
        double period = settle([&] { window.setPeriod(window.currentPeriod() == 0 ? 30 : 0); });
        worstLog = std::max(worstLog, log);
        worstPeriod = std::max(worstPeriod, period);
        // Reports the mean of the two switches in seconds: 40 ms and 20 ms give 0.03.
        state.SetIterationTime((log + period) / 2000);
    }
    state.counters["worst_log_ms"] = worstLog;
    state.counters["worst_period_ms"] = worstPeriod;
}
BENCHMARK(SwitchLogAndPeriod)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

void HomeEndPageDown(benchmark::State& state) {
    Installation& setup = installation();
    ui::JournalWindow window(setup.settings, ui::Programs{});
    window.show();
    QApplication::processEvents();
    double worst = 0;
    for (auto _ : state) {
        for (Qt::Key key :
             {Qt::Key_Home, Qt::Key_PageDown, Qt::Key_End, Qt::Key_PageUp, Qt::Key_Down}) {
            double ms = settle([&] {
                QTest::keyClick(window.table(), key);
                // repaint paints the viewport at once, so drawing the rows the key exposed falls
                // inside the timed action.
                window.table()->viewport()->repaint();
            });
            worst = std::max(worst, ms);
        }
        // worst carries over between iterations, so each iteration reports the slowest single key
        // seen so far.
        state.SetIterationTime(worst / 1000);
    }
    state.counters["worst_frame_ms"] = worst;
}
BENCHMARK(HomeEndPageDown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Holding Down at 30 rows a second: the longest a key press waits.
void HoldDown(benchmark::State& state) {
    Installation& setup = installation();
    ui::JournalWindow window(setup.settings, ui::Programs{});
    window.show();
    // Starting at row 0 gives every Down press a row to move to.
    window.table()->selectRow(0);
    QApplication::processEvents();
    double worst = 0;
    for (auto _ : state) {
        double ms = settle([&] { QTest::keyClick(window.table(), Qt::Key_Down); });
        worst = std::max(worst, ms);
        // qWait keeps processing events for about 33 ms outside the timer, which spaces the
        // presses about 30 a second.
        QTest::qWait(33);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["worst_step_ms"] = worst;
}
BENCHMARK(HoldDown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

// Every cell of one log in a QTableWidget, as a grid that holds its texts does.
void TableWidgetWithEveryCell(benchmark::State& state) {
    Installation& setup = installation();
    records::RecordStore store(setup.install.path());
    for (auto _ : state) {
        double ms = settle([&] {
            JournalRows rows;
            // Loads log '1' with period 0, the same kind of load the window shows, and keeps it
            // inside the timing.
            rows.load(store, '1', 0);
            // Seven columns, matching the c < 7 loop that fills one item per cell.
            QTableWidget grid(static_cast<int>(rows.count()), 7);
            for (std::uint32_t r = 0; r < rows.count(); ++r)
                for (int c = 0; c < 7; ++c)
                    grid.setItem(static_cast<int>(r), c,
                                 new QTableWidgetItem(QString::fromStdString(rows.cell(r, c))));
            grid.selectRow(static_cast<int>(rows.count()) - 1);
            grid.show();
            QApplication::processEvents();
        });
        state.SetIterationTime(ms / 1000);
    }
}
BENCHMARK(TableWidgetWithEveryCell)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

// The offscreen platform must be set before QApplication is constructed, and QApplication must
// exist before any benchmark makes widgets. QApplication takes its own arguments first, then
// benchmark::Initialize parses what remains.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
