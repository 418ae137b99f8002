// Keeping what arrived: storing pages into the received document, the journal records of the
// reception, and the end of the call.
#include <system_error>

#include "pelmar/engine/fax_receiver.h"
#include "pelmar/engine/receive_rules.h"

namespace pelmar::engine {

void FaxReceiver::storePage() {
    if (!worker_.receiving())
        return;
    int bad = meter_ ? meter_->badLines() : 0;
    int rows = meter_ ? meter_->rows() : 0;
    meter_.reset();
    if (receivedPath_.empty()) {
        Status error = Status::success();
        std::optional<std::filesystem::path> path =
            reserveReceivedFile(settings_.inBox, processClock().localNow(),
                                engine_.settings().dateOrder, settings_.tiff, &error);
        if (!path) {
            traceEvent(" < Page " + std::to_string(page_) + " not stored: " + error.message());
            worker_.finish({}, settings_.tiff);
            return;
        }
        receivedPath_ = *path;
    }
    imaging::StoredPage stored = worker_.finish(receivedPath_, settings_.tiff);
    if (!stored.stored) {
        traceEvent(" < Page " + std::to_string(page_) + " not stored" +
                   (stored.written.ok() ? std::string(": too little data")
                                        : ": " + stored.written.message()));
        return;
    }
    ++pagesStored_;
    badLines_ += bad;
    if (files_.empty() || files_.back().path != stored.file)
        files_.push_back({stored.file, 0});
    ++files_.back().pages;
    SessionRecord& session = engine_.state().session;
    session.documentPath = files_.front().path.string();
    session.fileName = files_.front().path.filename().string();
    session.pages = pagesStored_;
    traceEvent(" < Page " + std::to_string(page_) + ": " + std::to_string(rows) + " lines, " +
               std::to_string(bad) + " bad lines replaced, stored in " +
               stored.file.filename().string());
}

void FaxReceiver::journal(int code) {
    if (pagesStored_ < 1)
        return;
    const EngineSettings& s = engine_.settings();
    bool english = s.english;
    LocalDateTime now = processClock().localNow();
    JournalWord result = code == kEndCompleted              ? JournalWord::receivedOk
                         : code == kEndCancelledOrCompleted ? JournalWord::cancelled
                                                            : JournalWord::error;
    for (const ReceivedFile& file : files_) {
        JournalEntry entry;
        entry.documentPath = file.path.string();
        entry.fileName = file.path.filename().string();
        entry.date = formatDate({now.year, now.month, now.day}, s.dateOrder);
        entry.time = formatTime({now.hour, now.minute, now.second});
        entry.pages = std::to_string(file.pages);
        entry.quality =
            journalWord(fine_ ? JournalWord::highQuality : JournalWord::normalQuality, english);
        entry.result = journalWord(result, english);
        entry.remote = remoteIdentity_.empty() ? engine_.state().numberField : remoteIdentity_;
        if (badLines_ > 0)
            entry.note = std::to_string(badLines_) + (english ? " bad lines" : " плохих строк");
        entry.kind = '3';
        host_.appendJournal(entry);
    }
}

bool FaxReceiver::finishCall(int code) {
    EngineState& state = engine_.state();
    // The records are written here (also for a failed call that stored pages), so the
    // session's end must not write its own.
    journal(code);
    if (files_.empty() && !receivedPath_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(receivedPath_, ignored);  // reserved, never written
        receivedPath_.clear();
    }
    state.receiving = false;
    engine_.endSession(code);
    completed_ = code == kEndCompleted;
    return completed_;
}

bool FaxReceiver::closeWithDcn(int code) {
    if (!cancelled() && link_.openHdlc(0, Direction::transmit))
        link_.sendFrame(frames_.dcn, {});
    return finishCall(code);
}

}  // namespace pelmar::engine
