/*
 * Implements the shared test helpers. An Installation is a temporary folder with InBox and TFD
 * created up front. Its worker context records trace lines and progress calls under one mutex, so
 * tests can read them while a worker thread runs or after it ends. journal reads Sesjrn.dat as
 * fixed-size records. The account helpers pair a server endpoint with the test user, and
 * threePageTiff builds its document once per process with tiffcp.
 */
#include "mail_interop_support.h"

#include <algorithm>
#include <fstream>
#include <utility>

#include "pelmar/platform/codepage.h"
#include "pelmar/records/journal_record.h"
#include "pelmar/records/record_file.h"

namespace fs = std::filesystem;

namespace pelmar::mail::testing {

Installation::Installation() {
    fs::create_directories(folder.path() / "InBox");
    fs::create_directories(folder.path() / "TFD");
}

WorkerContext Installation::context() {
    WorkerContext context;
    context.installFolder = folder.path();
    context.style = {records::journal::Language::English, DateOrder::DayFirst};
    // A 10-second reply limit keeps a stuck server from hanging a test.
    context.timeouts.reply = std::chrono::seconds(10);
    // The callbacks capture this, so a context must not be used after its Installation is gone.
    context.trace = [this](std::string_view line) {
        std::lock_guard guard(traceMutex);
        traceLines.emplace_back(line);
    };
    context.progress = [this](std::uint64_t done, std::uint64_t total) {
        std::lock_guard guard(traceMutex);
        progressCalls.emplace_back(done, total);
    };
    return context;
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> Installation::takeProgress() {
    std::lock_guard guard(traceMutex);
    // exchange returns the calls recorded so far and leaves an empty list, so each take sees only
    // new calls.
    return std::exchange(progressCalls, {});
}

std::string Installation::trace() {
    std::lock_guard guard(traceMutex);
    std::string all;
    for (const std::string& line : traceLines)
        all += line + "\n";
    return all;
}

std::vector<std::string> Installation::inboxFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(inbox()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<Installation::Record> Installation::journal() const {
    std::vector<Record> records;
    records::RecordFile file(folder.path() / "Sesjrn.dat", records::journal::kRecordSize);
    records::LoadedRecords loaded = file.load();
    // Steps in whole records; a trailing partial record is skipped.
    for (std::size_t offset = 0; offset + records::journal::kRecordSize <= loaded.records.size();
         offset += records::journal::kRecordSize) {
        records::journal::JournalEntry entry = records::journal::readJournalRecord(
            std::string_view(loaded.records).substr(offset, records::journal::kRecordSize));
        records.push_back({entry.path, entry.result, entry.note, entry.kind});
    }
    return records;
}

MailAccount pop3Account(const MailServers& servers, Security security) {
    return MailAccount{servers.pop3(security), servers.user, servers.password};
}

MailAccount smtpAccount(const MailServers& servers, Security security) {
    return MailAccount{servers.smtp(security), servers.user, servers.password};
}

std::string threePageTiff() {
    // A function-local static, so tiffcp joins three copies of the sample letter only on the first
    // call; later calls return the stored bytes.
    static std::string bytes = [] {
        pelmar::testing::TempFolder temp;
        fs::path sample = fs::path(PELMAR_SOURCE_DIR) / "samples" / "letter.tif";
        fs::path out = temp.path() / "three.tif";
        runProgram({"tiffcp", sample.string(), sample.string(), sample.string(), out.string()});
        return pelmar::testing::readFile(out);
    }();
    return bytes;
}

}  // namespace pelmar::mail::testing
