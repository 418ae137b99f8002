/*
 * Records the sound a voice modem streams during a call and saves it as an IMA wave file. begin
 * opens and truncates a work file. feed then splits each chunk with the DLE reader into data and
 * in-band events. Data is buffered into the work file and run through tone analysis, while events
 * become the returned code or a key callback. Each stream-type change is logged with its byte
 * offset, so save can decode the raw data again the same way, code it into a second file behind a
 * reserved header, and move it to the target without replacing an existing file. Calls go begin,
 * any number of feed, then save.
 */
#include "pelmar/voice/voice_recorder.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>

#include "pelmar/voice/stream_type.h"
#include "pelmar/voice/wave_file.h"
#include "pelmar/voice/work_files.h"
#include "sample_windows.h"
#include "stream_decoder.h"
#include "voice_events.h"

namespace pelmar::voice {
namespace {

// The IMA wave header the work file reserves room for.
constexpr size_t kWaveHeaderBytes = 60;

// Writes every byte, retrying after EINTR and after short writes. A negative offset writes at the
// file's current position with write. Otherwise pwrite is used, the offset advances with each
// part, and the position is left untouched. A zero-byte write counts as failure so the loop cannot
// spin.
bool writeAll(int fd, const uint8_t* data, size_t size, off_t offset) {
    while (size > 0) {
        ssize_t written = offset < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
        if (offset >= 0)
            offset += written;
    }
    return true;
}

// Reads exactly size bytes from offset with pread. An end of file before that (a zero read), or an
// error other than EINTR, gives false.
bool readAll(int fd, uint8_t* data, size_t size, off_t offset) {
    while (size > 0) {
        ssize_t got = ::pread(fd, data, size, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= static_cast<size_t>(got);
        offset += got;
    }
    return true;
}

// Renames without replacing: false when `to` exists or the two are on different file systems.
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

// Copies `from` next to `to` and links the copy in under `to`, which fails when `to` exists.
bool copyNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    std::filesystem::path temp = to;
    temp += ".part";
    // O_EXCL makes the copy fail when a leftover file with the .part name exists, rather than
    // writing into it.
    int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    std::array<uint8_t, 65536> buffer;
    for (;;) {
        ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            ok = false;
        if (got <= 0)
            break;
        if (!writeAll(out, buffer.data(), static_cast<size_t>(got), -1)) {
            ok = false;
            break;
        }
    }
    // The copy is flushed to disk before it gets its final name, so `to` never names a partly
    // written copy.
    ok = ok && ::fsync(out) == 0;
    ok = (::close(out) == 0) && ok;
    ::close(in);
    // link fails when `to` exists. The temporary name is removed either way; after a successful
    // link the data stays reachable under `to`.
    ok = ok && ::link(temp.c_str(), to.c_str()) == 0;
    ::unlink(temp.c_str());
    return ok;
}

}  // namespace

// Both work paths derive from the data folder. The decoder and the windows are made once here and
// reused by each recording that begin starts.
VoiceRecorder::VoiceRecorder(std::filesystem::path dataFolder)
    : dataFolder_(std::move(dataFolder)),
      workFile_(recordingWorkPath(dataFolder_)),
      codedFile_(codedRecordingPath(dataFolder_)),
      decoder_(std::make_unique<detail::StreamDecoder>(true)),
      windows_(std::make_unique<detail::SampleWindows>()) {
    typeChanges_.reserve(4);
}

VoiceRecorder::~VoiceRecorder() {
    if (fd_ >= 0)
        ::close(fd_);
}

uint64_t VoiceRecorder::samplesDecoded() const {
    return windows_->samples();
}

// Starts a new recording. Any work file left open is closed and the work file is truncated, so an
// unsaved earlier recording is lost. All per-recording state is reset here; feed relies on
// decoderStarted_ being false to restart the decoder and log the first stream type at offset 0.
bool VoiceRecorder::begin(KeyCallback onKey) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = ::open(workFile_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd_ < 0)
        return false;
    writeFailed_ = false;
    onKey_ = std::move(onKey);
    reader_.reset();
    ended_ = false;
    decoderStarted_ = false;
    windows_->reset();
    typeChanges_.clear();
    dataBytes_ = 0;
    pendingBytes_ = 0;
    return true;
}

int VoiceRecorder::feed(std::span<const uint8_t> bytes, int streamType, int sampleRate) {
    // Without begin, or after save closed the file, data is ignored.
    if (fd_ < 0)
        return kRecordGoOn;
    // A stream type differing from the last one restarts the decoder and logs the byte offset
    // where the new type starts. For example, with 4000 bytes kept before a switch, the entry is
    // {4000, newType}, and codeRecording switches its decoder at that same offset.
    if (!decoderStarted_ || decoder_->streamType() != streamType) {
        decoder_->start(streamType);
        decoderStarted_ = true;
        typeChanges_.push_back({dataBytes_, streamType});
    }
    int result = kRecordGoOn;
    bool eventFound = false;
    // Data runs and DLE items come back in stream order. An event sets result and eventFound, and
    // a later event in the same chunk overwrites an earlier one. Keys and unknown codes leave both
    // unchanged.
    reader_.scan(
        bytes, [&](std::span<const uint8_t> data) { takeData(data, sampleRate, eventFound, result); },
        [&](DleReader::Item item) {
            // Because takeData checks ended_, data after this marker, in this chunk or any later
            // one, is neither kept nor analysed.
            if (item.kind == DleReader::Kind::end) {
                result = kRecordEnd;
                eventFound = true;
                ended_ = true;  // what follows is the modem's command-mode text, not sound
                return;
            }
            switch (detail::classifyVoiceEvent(item.byte)) {
                case detail::VoiceEvent::faxTone:
                    result = kRecordFaxTone;
                    break;
                case detail::VoiceEvent::busy:
                    result = kRecordBusy;
                    break;
                case detail::VoiceEvent::quiet:
                    result = kRecordQuiet;
                    break;
                case detail::VoiceEvent::dialTone:
                    result = kRecordDialTone;
                    break;
                case detail::VoiceEvent::key:
                    if (onKey_)
                        onKey_(static_cast<char>(item.byte));
                    return;
                case detail::VoiceEvent::none:
                    return;
            }
            eventFound = true;
        });
    return result;
}

// The data is kept as it came and coded when saved: while the caller speaks, only the tone
// analysis runs on the samples.
void VoiceRecorder::takeData(std::span<const uint8_t> data, int sampleRate, bool eventFound,
                             int& result) {
    if (ended_)
        return;
    append(data);
    // eventFound arrives by value, as it stood when this data run was handed over. A tone is
    // therefore reported only if no event came earlier in the same chunk.
    windows_->feed(*decoder_, data, [&](detail::SampleWindows::Window window) {
        if (eventFound)
            return;
        if (int tone = analyseToneWindow(window, sampleRate); tone != 0)
            result = tone;
    });
}

// Buffers bytes in pending_ so they are written in large pieces. dataBytes_ counts every byte
// handed over, even after a write failed, because the stream-type offsets are measured in it. The
// buffer is flushed before a chunk that would not fit. A chunk larger than the whole buffer is
// then written straight through, so the file keeps the stream's order.
void VoiceRecorder::append(std::span<const uint8_t> bytes) {
    dataBytes_ += bytes.size();
    if (pendingBytes_ + bytes.size() > pending_.size())
        flushPending();
    if (bytes.size() > pending_.size()) {
        if (!writeFailed_ && !writeAll(fd_, bytes.data(), bytes.size(), -1))
            writeFailed_ = true;
        return;
    }
    std::copy(bytes.begin(), bytes.end(),
              pending_.begin() + static_cast<std::ptrdiff_t>(pendingBytes_));
    pendingBytes_ += bytes.size();
}

void VoiceRecorder::flushPending() {
    // After a failed write nothing more is written, so the work file stays a prefix of the stream.
    // The buffer is emptied either way.
    if (pendingBytes_ > 0 && !writeFailed_ && !writeAll(fd_, pending_.data(), pendingBytes_, -1))
        writeFailed_ = true;
    pendingBytes_ = 0;
}

// Decodes the kept data again as it was decoded while recording (the stream type changing where
// it changed) and codes it in whole IMA blocks of 505 samples by one encoder that runs on from
// block to block; the modem's own IMA blocks are re-coded this way too, from a fresh state.
bool VoiceRecorder::codeRecording(uint64_t& dataLength) {
    dataLength = 0;
    // Pending bytes must reach the file before its size is taken.
    flushPending();
    off_t size = ::lseek(fd_, 0, SEEK_END);
    if (size < 0)
        return false;
    int out = ::open(codedFile_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
        return false;
    // Zeroed room for the header, whose content depends on the data length known only at the end.
    // The 60 bytes match makeWaveHeader for IMA: 12 + 8 + 20 + 12 + 8.
    std::array<uint8_t, kWaveHeaderBytes> room{};
    bool ok = writeAll(out, room.data(), room.size(), -1);
    // A fresh decoder and window splitter replay the recording, leaving the ones used live
    // untouched.
    detail::StreamDecoder decoder(true);
    detail::SampleWindows windows;
    ImaAdpcmCodec encoder;
    std::vector<uint8_t> coded;
    coded.reserve(kPendingBytes + kImaBlockBytes);
    std::vector<uint8_t> raw(kPendingBytes);
    size_t change = 0;
    for (uint64_t offset = 0; ok && offset < static_cast<uint64_t>(size);) {
        // Applies each logged change whose offset has been reached. The first entry sits at offset
        // 0, so the decoder is started before any byte is read.
        while (change < typeChanges_.size() && typeChanges_[change].offset <= offset)
            decoder.start(typeChanges_[change++].streamType);
        // Reads stop at the next change, so one read never mixes two stream types. For example,
        // with a change at 4000 and offset 0, at most the smaller of raw's size and 4000 bytes is
        // read.
        uint64_t until = change < typeChanges_.size() ? typeChanges_[change].offset
                                                      : static_cast<uint64_t>(size);
        size_t n = static_cast<size_t>(std::min<uint64_t>(raw.size(), until - offset));
        if (!readAll(fd_, raw.data(), n, static_cast<off_t>(offset))) {
            ok = false;
            break;
        }
        offset += n;
        // Each window the splitter yields is coded as one IMA block by the same running encoder.
        windows.feed(decoder, std::span(raw).first(n), [&](detail::SampleWindows::Window window) {
            encodeImaBlock(window, encoder, coded);
        });
        // Coded output is written in pieces of at least kPendingBytes; whatever is left goes out
        // after the loop.
        if (coded.size() >= kPendingBytes) {
            ok = writeAll(out, coded.data(), coded.size(), -1);
            dataLength += coded.size();
            coded.clear();
        }
    }
    ok = ok && writeAll(out, coded.data(), coded.size(), -1);
    dataLength += coded.size();
    // The header is written at offset 0, over the reserved room, only when everything else
    // succeeded, and the file is then synced. The length is narrowed to RIFF's 32-bit size field.
    if (ok) {
        std::vector<uint8_t> header = makeWaveHeader(kTagIma, static_cast<uint32_t>(dataLength));
        ok = writeAll(out, header.data(), header.size(), 0) && ::fsync(out) == 0;
    }
    // Every path that opened out reaches this close.
    ok = (::close(out) == 0) && ok;
    return ok;
}

// Codes the recording, closes the work file and decides what survives. A coded result shorter than
// kMinRecordingDataBytes, or a recording with no data, is deleted. A coded one is moved to target
// without replacing an existing file, or else kept under a fresh name in the work folder. An
// uncoded one keeps the raw work file instead. Only the move to target returns kRecordingSaved,
// and kept_ records where a kept file went.
int VoiceRecorder::save(const std::filesystem::path& target, int streamType) {
    (void)streamType;  // the types are those the data came in
    if (fd_ < 0)
        return kRecordingNotSaved;
    uint64_t dataLength = 0;
    bool complete = codeRecording(dataLength);
    ::close(fd_);
    // With fd_ at -1, feed ignores data and another save returns kRecordingNotSaved until begin
    // runs again.
    fd_ = -1;
    // When dataBytes_ is 0 the files are dropped whether or not coding succeeded.
    if ((complete && dataLength < kMinRecordingDataBytes) || dataBytes_ == 0) {
        ::unlink(codedFile_.c_str());
        ::unlink(workFile_.c_str());
        return kRecordingNotSaved;
    }
    if (complete) {
        ::unlink(workFile_.c_str());
        if (placeExclusively(target))
            return kRecordingSaved;
        kept_ = keepInWorkFolder(codedFile_, ".wav");
        return kRecordingNotSaved;
    }
    // It could not be coded (the work folder full?): the modem's data is what is left of it.
    ::unlink(codedFile_.c_str());
    kept_ = keepInWorkFolder(workFile_, ".bin");
    return kRecordingNotSaved;
}

// Moves the coded file to target only when target does not exist. errno is read right after the
// rename, and EEXIST ends the attempt. Other failures fall back to a copy that is linked into
// place, and the coded file is removed only after that copy succeeded.
bool VoiceRecorder::placeExclusively(const std::filesystem::path& target) {
    if (renameNoReplace(codedFile_, target))
        return true;
    if (errno == EEXIST)
        return false;
    // Another file system (or one without the no-replace rename): copy, then link into place.
    if (!copyNoReplace(codedFile_, target))
        return false;
    ::unlink(codedFile_.c_str());
    return true;
}

std::filesystem::path VoiceRecorder::keepInWorkFolder(const std::filesystem::path& file,
                                                      const char* extension) {
    // "~wavarr-<seconds>-<n>.wav": a later recording neither reuses nor overwrites it.
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    // Tries up to 1000 suffixes for the same second. Any error other than an existing name stops
    // the search.
    for (int n = 0; n < 1000; ++n) {
        std::filesystem::path kept = file.parent_path() / ("~wavarr-" + std::to_string(seconds) +
                                                           "-" + std::to_string(n) + extension);
        if (renameNoReplace(file, kept))
            return kept;
        if (errno != EEXIST)
            break;
    }
    // The file stays as it is; the next recording would reuse its name, so say where it is.
    return file;
}

}  // namespace pelmar::voice
