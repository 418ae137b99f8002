// Keeping what arrived: storing pages into the received document, the journal records of the
// reception, and the end of the call.
#include <system_error>

#include "pelmar/engine/fax_receiver.h"
#include "pelmar/engine/receive_rules.h"
#include "pelmar/platform/dated_file_name.h"

namespace pelmar::engine {

PageStored FaxReceiver::storePage() {
    PageStored result;
    if (!worker_.receiving()) {
        result.reason = "no page data";
        return result;
    }
    if (receivedPath_.empty()) {
        Status error = Status::success();
        std::optional<std::filesystem::path> path =
            reserveDatedFile(settings_.inBox, processClock().localNow(),
                                engine_.settings().dateOrder, settings_.tiff, &error);
        if (!path) {
            result.reason = error.message();
            traceEvent(" < Page " + std::to_string(page_) + " not stored: " + result.reason);
            worker_.finish({}, settings_.tiff);
            return result;
        }
        receivedPath_ = *path;
    }
    imaging::StoredPage stored = worker_.finish(receivedPath_, settings_.tiff);
    if (!stored.stored) {
        result.reason =
            stored.written.ok() ? std::string("too little data") : stored.written.message();
        traceEvent(" < Page " + std::to_string(page_) + " not stored: " + result.reason);
        return result;
    }
    result.stored = true;
    if (lostPage_ == page_)
        lostPage_ = 0;  // sent again and kept this time
    ++pagesStored_;
    badLines_ += stored.badLines;
    if (files_.empty() || files_.back().path != stored.file)
        files_.push_back({stored.file, 0});
    ++files_.back().pages;
    SessionRecord& session = engine_.state().session;
    session.documentPath = files_.front().path.string();
    session.fileName = files_.front().path.filename().string();
    session.pages = pagesStored_;
    traceEvent(" < Page " + std::to_string(page_) + ": " + std::to_string(stored.lines) +
               " lines, " + std::to_string(stored.badLines) + " bad lines replaced, stored in " +
               stored.file.filename().string());
    return result;
}

void FaxReceiver::journal(int code) {
    if (pagesStored_ < 1 && lostPage_ == 0)
        return;
    LocalDateTime now = processClock().localNow();
    // A page that arrived and was not kept makes the reception an error, whatever its end.
    SessionOutcome outcome = lostPage_ != 0                     ? SessionOutcome::failed
                             : code == kEndCompleted            ? SessionOutcome::completed
                             : code == kEndCancelledOrCompleted ? SessionOutcome::cancelled
                                                                : SessionOutcome::failed;
    auto record = [&](const ReceivedFile* file) {
        SessionReport report;
        report.kind = SessionKind::faxReceived;
        report.outcome = outcome;
        if (file) {
            report.documentPath = file->path.string();
            report.pages = file->pages;
        }
        report.moment = now;
        report.highQuality = fine_;
        report.remoteIdentity = remoteIdentity_;
        report.dialledNumber = engine_.state().numberField;
        report.badLines = badLines_;
        report.lostPage = lostPage_;
        host_.appendJournal(report);
    };
    if (files_.empty())
        record(nullptr);  // nothing kept: the record still says which page was lost
    for (const ReceivedFile& file : files_)
        record(&file);
}

bool FaxReceiver::finishCall(int code) {
    EngineState& state = engine_.state();
    // The records are written here (also for a failed call that stored pages), so the
    // session's end must not write its own.
    t30Path_.enter(T30State::callFinished);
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
    t30Path_.enter(T30State::disconnecting);
    if (!cancelled() && link_.openHdlc(0, Direction::transmit))
        link_.sendFrame(frames_.dcn, {});
    return finishCall(code);
}

}  // namespace pelmar::engine
