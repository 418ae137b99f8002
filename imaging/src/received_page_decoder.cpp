/*
 * Decodes a fax page that arrives in pieces: feed appends the bytes, decodes as far as complete
 * codes allow, then drops whole consumed bytes. A state machine (LineStart, AfterEol, and White or
 * Black with their after-make-up variants), together with position_, total_, run_ and codes_,
 * carries a line across feed calls, so a code split between two chunks is resumed rather than
 * lost. Rows past the raster are decoded into a spare row and counted as dropped. Bad lines are
 * counted, and at or past kRowsKeptAsDecoded they are replaced by the previous row;
 * consecutiveEols_ counts EOLs that have no line between them.
 */
#include "pelmar/imaging/received_page_decoder.h"

#include <algorithm>
#include <cstring>

#include "pelmar/imaging/t4_bit_reader.h"
#include "pelmar/imaging/t4_codes.h"

namespace pelmar::imaging::t4 {
namespace {
// Consumed data is dropped in steps of this size, so memory stays bounded on long streams.
constexpr size_t kCompactBytes = 64 * 1024;
}  // namespace

// The raster has at least one row, and the spare row starts white.
ReceivedPageDecoder::ReceivedPageDecoder(int maxRows)
    : raster_(PageImage::filled(kFaxWidth, std::max(maxRows, 1))), spareRow_(kFaxStride, 0xFF) {}

void ReceivedPageDecoder::feed(std::span<const uint8_t> data) {
    data_.insert(data_.end(), data.begin(), data.end());
    decode();
    compact();
}

PageImage ReceivedPageDecoder::page() const {
    PageImage page;
    page.width = kFaxWidth;
    page.height = rows_;
    // Copies only the rows decoded so far; the raster keeps all maxRows rows.
    page.bytes.assign(raster_.bytes.begin(),
                      raster_.bytes.begin() + static_cast<long>(raster_.stride() * rows_));
    return page;
}

uint8_t* ReceivedPageDecoder::currentRow() {
    return rows_ < raster_.height ? raster_.row(rows_) : spareRow_.data();
}

void ReceivedPageDecoder::startLine() {
    total_ = 0;
    run_ = 0;
    codes_ = 0;
    if (rows_ >= raster_.height)
        std::fill(spareRow_.begin(), spareRow_.end(), 0xFF);
    state_ = State::White;
}

void ReceivedPageDecoder::endLine(bool overflow) {
    state_ = State::LineStart;
    // No code and no overflow means that the EOL followed the previous EOL directly.
    if (codes_ == 0 && !overflow)
        return;  // an EOL right after an EOL: no line at all
    bool good = !overflow && total_ == kFaxWidth;
    if (!good) {
        ++badLines_;
        // A bad row inside the raster, at or past kRowsKeptAsDecoded, is replaced by a copy of the
        // row above it; earlier bad rows keep whatever part was decoded.
        if (rows_ >= kRowsKeptAsDecoded && rows_ < raster_.height)
            std::memcpy(raster_.row(rows_), raster_.row(rows_ - 1), raster_.stride());
    }
    if (rows_ < raster_.height)
        ++rows_;
    else
        ++droppedLines_;
}

void ReceivedPageDecoder::decode() {
    for (;;) {
        if (state_ == State::LineStart) {
            BitReader reader(data_, position_);
            bool found = reader.findEol();
            // The position is saved even when no EOL is found; the scan keeps back the last zeros,
            // which the next chunk may complete into an EOL.
            position_ = reader.position();
            if (!found)
                return;
            // Fill after the previous EOL means that previous line was empty, so the EOL now found
            // counts as consecutive.
            if (fillAfterEol_)
                ++consecutiveEols_;
            fillAfterEol_ = false;
            state_ = State::AfterEol;
        }
        if (state_ == State::AfterEol) {
            BitReader reader(data_, position_);
            // Waits for a whole EOL's worth of bits, so the check below never looks at a partial
            // pattern.
            if (reader.remaining() < static_cast<size_t>(kEolLength))
                return;
            // No code begins with eleven zeros: they are the next EOL, or fill before it.
            // Senders that align every EOL of RTC to a byte put fill between them.
            uint64_t next = reader.peek();
            if ((next & ((1u << kEolLength) - 1)) == kEolPattern)
                ++consecutiveEols_;
            else if ((next & ((1u << (kEolLength - 1)) - 1)) == 0)
                fillAfterEol_ = true;  // counted when its EOL arrives
            // Every case starts a line: at an EOL or fill, decodeCode finds no code and ends it
            // with codes_ at zero.
            startLine();
        }
        if (!decodeCode())
            return;
    }
}

// Reads codes of the current line until it ends (true) or the data runs short (false).
bool ReceivedPageDecoder::decodeCode() {
    BitReader reader(data_, position_);
    for (;;) {
        // Fewer than kWindowBits bits could give a wrong lookup, so decoding waits for more data
        // with position_ kept at the next code.
        if (reader.remaining() < static_cast<size_t>(kWindowBits)) {
            position_ = reader.position();
            return false;
        }
        bool white = state_ == State::White || state_ == State::WhiteAfterMakeUp;
        bool afterMakeUp = state_ == State::WhiteAfterMakeUp || state_ == State::BlackAfterMakeUp;
        const LookupEntry entry =
            (white ? whiteLookup() : blackLookup())[reader.peek() & kWindowMask];
        bool overflow = entry.length != 0 && total_ + run_ + entry.run > kFaxWidth;
        // A make-up code after another make-up is accepted only when the run so far equals
        // kLongestMakeUp.
        bool badMakeUp =
            entry.length != 0 && afterMakeUp && run_ != kLongestMakeUp && entry.run >= 64;
        // At an EOL, fill or unknown bits the position stays before them, so findEol starts from
        // those bits.
        if (entry.length == 0 || overflow || badMakeUp) {
            position_ = reader.position();
            endLine(overflow || badMakeUp);
            return true;
        }
        reader.skip(entry.length);
        ++codes_;
        run_ += entry.run;
        // A make-up code only adds to run_; the line moves on when the terminating code arrives.
        if (entry.run >= 64) {
            state_ = white ? State::WhiteAfterMakeUp : State::BlackAfterMakeUp;
            continue;
        }
        // Only black runs are painted.
        if (!white)
            paintBlackRun(currentRow(), total_, run_);
        total_ += run_;
        run_ = 0;
        state_ = white ? State::Black : State::White;
    }
}

void ReceivedPageDecoder::compact() {
    // position_ counts bits: at 524301 bits, 65537 whole bytes are consumed, so they are erased
    // and position_ becomes 5.
    size_t consumed = position_ / 8;
    if (consumed < kCompactBytes)
        return;
    data_.erase(data_.begin(), data_.begin() + static_cast<long>(consumed));
    position_ -= consumed * 8;
}

}  // namespace pelmar::imaging::t4
