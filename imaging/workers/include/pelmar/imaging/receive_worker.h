// Receives fax pages as the modem delivers them: removes the DLE shielding, decodes lines as
// they arrive for the live preview, and at the end of each page decodes it again from the
// stored data and writes the received document. Everything it reads comes from the remote
// station, so every buffer is bounded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pelmar/imaging/page_image.h"
#include "pelmar/imaging/receive_preview.h"
#include "pelmar/imaging/received_page_decoder.h"
#include "pelmar/platform/dle_reader.h"
#include "pelmar/platform/status.h"

namespace pelmar::imaging {

// Coded data of one received page, as received with the shielding removed.
inline constexpr size_t kMaxReceivedPageBytes = 648000;
// A page with less data than this is not a page (a broken-off transfer).
inline constexpr size_t kMinStoredPageBytes = 256;
// Resolution codes from the DCS.
inline constexpr int kNormalResolution = 3;
inline constexpr int kFineResolution = 7;

// What feed() found in a chunk.
enum PageDataStatus : int {
    kPageDataMore = 1,
    kPageDataEnded = 100,  // DLE ETX, the modem's result line, or the buffer full
    kPageDataRtc = 150,    // two EOLs in a row in this chunk (the start of RTC); more expected
};

// Writes a whole multi-page TIFF document; the library's TIFF writer unless replaced.
using TiffDocumentWriter =
    std::function<Status(const std::filesystem::path& path, std::span<const PageImage> pages)>;

struct StoredPage {
    bool stored = false;         // false: too little data, or the file could not be written
    int index = -1;              // the page's place in its file
    std::filesystem::path file;  // where it went
    int rows = 0;                // stored rows (fine resolution)
    int lines = 0;               // coded lines received
    int badLines = 0;            // of those, lines that were not whole (replaced)
    Status written = Status::success();
};

class ReceiveWorker {
  public:
    // Received files hold at most this many pages; the next page opens a new file.
    static constexpr int kPagesPerFile = 30;
    // Names tried for a continuation file before the page is given up as not stored.
    static constexpr int kContinuationNameTries = 100;

    // Starts a page. resolution: 3 normal, 7 fine. False when memory is short (nothing held).
    bool begin(int pageIndex, int resolution, PreviewSink* preview);

    struct FeedResult {
        int status = kPageDataMore;
        size_t consumed = 0;  // bytes of the chunk taken; the rest follows the page's end
    };
    // A chunk as read from the modem.
    FeedResult feed(std::span<const uint8_t> chunk);

    // Ends the page: a page with enough data is decoded from the start and added to the
    // received document at `path` (".pmx", or TIFF when asked), which is rewritten through a
    // temporary file. When that document holds 30 pages already, the page starts a new file
    // next to it ("name-2.pmx", "name-3.pmx" ...). Releases the page's buffers.
    StoredPage finish(const std::filesystem::path& path, bool tiff);

    bool receiving() const { return receiving_; }
    // The page's lines so far and the bad ones among them, as they arrive.
    int rows() const { return decoder_ ? decoder_->rows() : 0; }
    int badLines() const { return decoder_ ? decoder_->badLines() : 0; }
    // RTC (six EOLs in a row) has arrived: what follows until the end of the data is not part
    // of the page (it is the demodulator's noise as the carrier drops) and is only counted.
    bool rtcSeen() const { return rtc_; }
    size_t bytesAfterRtc() const { return afterRtc_; }
    size_t storedBytes() const { return data_.size(); }
    const PageImage* lastStoredPage() const;
    void setTiffWriter(TiffDocumentWriter writer) { tiffWriter_ = std::move(writer); }
    // Forgets the received documents (a new session).
    void resetDocuments();

  private:
    bool resultLineEnds();
    bool resultLineEndsAfterRtc(uint8_t byte);
    void decode(std::span<const uint8_t> bytes);
    std::filesystem::path fileFor(const std::filesystem::path& path);
    Status write(const std::filesystem::path& file, bool tiff);

    bool receiving_ = false;
    int pageIndex_ = 0;
    int resolution_ = kFineResolution;
    DleReader dle_;
    std::vector<uint8_t> data_;
    std::unique_ptr<t4::ReceivedPageDecoder> decoder_;
    std::optional<ReceivePreview> preview_;
    bool rtc_ = false;
    size_t afterRtc_ = 0;
    std::string tailAfterRtc_;  // the last bytes after RTC, for a result line without DLE ETX
    int rowsAtEol_ = 0;
    int eolsAtRow_ = 0;
    TiffDocumentWriter tiffWriter_;

    std::filesystem::path basePath_;     // the path the engine names
    std::filesystem::path currentFile_;  // the file pages go to now
    int filesUsed_ = 0;
    std::vector<PageImage> pages_;  // the pages of currentFile_
};

}  // namespace pelmar::imaging
