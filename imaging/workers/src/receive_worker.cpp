#include "pelmar/imaging/receive_worker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <new>
#include <string_view>

#include "pelmar/imaging/page_transform.h"
#include "pelmar/imaging/pmx_file.h"
#include "pelmar/imaging/tiff_writer.h"

namespace pelmar::imaging {

namespace {

// The modem's result lines that may follow page data when a modem leaves out DLE ETX. Only a
// whole line counts: CR LF "O" alone turns up in T.4 data every few thousand pages.
constexpr std::array<std::string_view, 3> kResultLines = {"\r\nOK\r\n", "\r\nNO CARRIER\r\n",
                                                          "\r\nERROR\r\n"};
// RTC is six EOLs in a row: five times an EOL follows an EOL with no line between.
constexpr int kRtcEolPairs = 5;

}  // namespace

bool ReceiveWorker::begin(int pageIndex, int resolution, PreviewSink* preview) {
    receiving_ = false;
    try {
        data_.clear();
        data_.reserve(kMaxReceivedPageBytes);
        decoder_ = std::make_unique<t4::ReceivedPageDecoder>();
    } catch (const std::bad_alloc&) {
        data_ = {};
        decoder_.reset();
        return false;
    }
    pageIndex_ = pageIndex;
    resolution_ = resolution == kNormalResolution ? kNormalResolution : kFineResolution;
    dle_.reset();
    rtc_ = false;
    afterRtc_ = 0;
    tailAfterRtc_.clear();
    rowsAtEol_ = 0;
    eolsAtRow_ = 0;
    preview_.emplace(pageIndex, resolution_, preview);
    receiving_ = true;
    return true;
}

bool ReceiveWorker::resultLineEnds() {
    if (data_.empty() || data_.back() != '\n')
        return false;
    std::string_view tail(reinterpret_cast<const char*>(data_.data()), data_.size());
    for (std::string_view line : kResultLines) {
        if (!tail.ends_with(line))
            continue;
        data_.resize(data_.size() - line.size());
        return true;
    }
    return false;
}

bool ReceiveWorker::resultLineEndsAfterRtc(uint8_t byte) {
    tailAfterRtc_ += static_cast<char>(byte);
    if (tailAfterRtc_.size() > 16)
        tailAfterRtc_.erase(0, tailAfterRtc_.size() - 16);
    if (byte != '\n')
        return false;
    for (std::string_view line : kResultLines)
        if (std::string_view(tailAfterRtc_).ends_with(line))
            return true;
    return false;
}

// Decodes the page's bytes as they come, one at a time, so that RTC is found at its last
// byte and nothing after it reaches the page.
void ReceiveWorker::decode(std::span<const uint8_t> bytes) {
    for (uint8_t byte : bytes) {
        if (rtc_)
            return;
        decoder_->feed(std::span(&byte, 1));
        if (decoder_->rows() != rowsAtEol_) {
            rowsAtEol_ = decoder_->rows();
            eolsAtRow_ = decoder_->consecutiveEols();
        } else if (decoder_->consecutiveEols() - eolsAtRow_ >= kRtcEolPairs) {
            rtc_ = true;
        }
    }
}

ReceiveWorker::FeedResult ReceiveWorker::feed(std::span<const uint8_t> chunk) {
    FeedResult result;
    if (!receiving_) {
        result.status = kPageDataEnded;
        return result;
    }
    int eolsBefore = decoder_->consecutiveEols();
    bool ended = false;
    size_t i = 0;
    for (; i < chunk.size() && !ended; ++i) {
        DleReader::Item item = dle_.step(chunk[i]);
        if (item.kind == DleReader::Kind::end) {
            ended = true;
            ++i;
            break;
        }
        if (item.kind == DleReader::Kind::pending)
            continue;
        if (rtc_) {
            // After RTC only the end is looked for: DLE ETX, or a result line without it.
            afterRtc_ += item.kind == DleReader::Kind::event ? 2 : 1;
            ended = item.kind == DleReader::Kind::data && resultLineEndsAfterRtc(item.byte);
            continue;
        }
        size_t before = data_.size();
        if (item.kind == DleReader::Kind::event) {
            // DLE and another byte inside page data: kept as both bytes.
            data_.push_back(kDleByte);
            if (data_.size() < kMaxReceivedPageBytes)
                data_.push_back(item.byte);
        } else {
            data_.push_back(item.byte);
            ended = resultLineEnds();
        }
        if (data_.size() >= kMaxReceivedPageBytes) {
            data_.resize(kMaxReceivedPageBytes);
            ended = true;
        }
        if (data_.size() > before)
            decode(std::span(data_).subspan(before));
    }
    result.consumed = i;
    // The preview follows the data. (A result line cut off the data may already have gone to
    // this decoder; the stored page is decoded again from the data alone.)
    preview_->rowsDecoded(decoder_->raster(), decoder_->rows());
    if (ended)
        result.status = kPageDataEnded;
    else if (decoder_->consecutiveEols() > eolsBefore)
        result.status = kPageDataRtc;
    return result;
}

// A continuation file is reserved like the first: made new (never an existing file taken
// over, whoever made it) and owner-only; a name in use moves on to the next number.
std::filesystem::path ReceiveWorker::fileFor(const std::filesystem::path& path) {
    if (path != basePath_) {
        basePath_ = path;
        currentFile_ = path;
        filesUsed_ = 1;
        pages_.clear();
    }
    if (static_cast<int>(pages_.size()) >= kPagesPerFile) {
        pages_.clear();
        currentFile_.clear();
        for (int tries = 0; tries < kContinuationNameTries && currentFile_.empty() && !path.empty();
             ++tries) {
            ++filesUsed_;
            std::filesystem::path next =
                path.parent_path() / (path.stem().string() + "-" + std::to_string(filesUsed_) +
                                      path.extension().string());
            int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0) {
                ::close(fd);
                currentFile_ = next;
            } else if (errno != EEXIST) {
                break;
            }
        }
    }
    return currentFile_;
}

// A rewrite keeps the file's mode (the engine reserves received files owner-only); a file
// that is not there yet is made owner-only.
Status ReceiveWorker::write(const std::filesystem::path& file, bool tiff) {
    if (file.empty())
        return Status::failure("no free name for the next file of the document");
    struct stat existing {};
    unsigned mode = ::stat(file.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0600;
    if (tiff)
        return tiffWriter_ ? tiffWriter_(file, pages_) : saveTiff(file, pages_, {}, mode);
    return savePmx(file, pages_, 0, mode);
}

StoredPage ReceiveWorker::finish(const std::filesystem::path& path, bool tiff) {
    StoredPage stored;
    if (receiving_ && data_.size() >= kMinStoredPageBytes) {
        // Decoded again from the start, so the stored page never depends on the chunking.
        t4::ReceivedPageDecoder decoder;
        decoder.feed(data_);
        PageImage page = decoder.page();
        if (!page.empty()) {
            if (resolution_ == kNormalResolution)
                page = stretchBlackWins(page, page.width, page.height * 2);
            stored.rows = page.height;
            stored.lines = decoder.rows();
            stored.badLines = decoder.badLines();
            stored.file = fileFor(path);
            pages_.push_back(std::move(page));
            if (!path.empty())
                stored.written = write(stored.file, tiff);
            stored.stored = stored.written.ok();
            if (stored.stored)
                stored.index = static_cast<int>(pages_.size()) - 1;
            // A page that could not be written is not part of the file; those before it are
            // still in the file as it was.
            else
                pages_.pop_back();
        }
    }
    receiving_ = false;
    data_ = {};
    decoder_.reset();
    preview_.reset();
    return stored;
}

const PageImage* ReceiveWorker::lastStoredPage() const {
    return pages_.empty() ? nullptr : &pages_.back();
}

void ReceiveWorker::resetDocuments() {
    basePath_.clear();
    currentFile_.clear();
    filesUsed_ = 0;
    pages_.clear();
}

}  // namespace pelmar::imaging
