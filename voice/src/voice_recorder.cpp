#include "pelmar/voice/voice_recorder.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>

#include "pelmar/voice/sample_format.h"
#include "pelmar/voice/stream_type.h"
#include "pelmar/voice/wave_file.h"
#include "pelmar/voice/work_files.h"
#include "stream_decoder.h"
#include "voice_events.h"

namespace pelmar::voice {
namespace {

// The IMA wave header the work file reserves room for.
constexpr size_t kWaveHeaderBytes = 60;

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
    ok = ok && ::fsync(out) == 0;
    ok = (::close(out) == 0) && ok;
    ::close(in);
    ok = ok && ::link(temp.c_str(), to.c_str()) == 0;
    ::unlink(temp.c_str());
    return ok;
}

}  // namespace

VoiceRecorder::VoiceRecorder(std::filesystem::path dataFolder)
    : dataFolder_(std::move(dataFolder)),
      workFile_(recordingWorkPath(dataFolder_)),
      decoder_(std::make_unique<detail::StreamDecoder>(true)) {
    block_.reserve(kImaBlockBytes);
}

VoiceRecorder::~VoiceRecorder() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool VoiceRecorder::begin(KeyCallback onKey) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = ::open(workFile_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd_ < 0)
        return false;
    std::array<uint8_t, kWaveHeaderBytes> room{};
    writeFailed_ = !writeAll(fd_, room.data(), room.size(), -1);
    onKey_ = std::move(onKey);
    reader_.reset();
    ended_ = false;
    decoderStarted_ = false;
    encoder_ = ImaAdpcmCodec();
    windowFill_ = 0;
    pendingBytes_ = 0;
    samplesDecoded_ = 0;
    return !writeFailed_;
}

int VoiceRecorder::feed(std::span<const uint8_t> bytes, int streamType, int sampleRate) {
    if (fd_ < 0)
        return kRecordGoOn;
    if (!decoderStarted_ || decoder_->streamType() != streamType) {
        decoder_->start(streamType);
        decoderStarted_ = true;
    }
    int result = kRecordGoOn;
    bool eventFound = false;
    for (uint8_t byte : bytes) {
        DleReader::Item item = reader_.step(byte);
        if (item.kind == DleReader::Kind::pending)
            continue;
        if (item.kind == DleReader::Kind::end) {
            result = kRecordEnd;
            eventFound = true;
            ended_ = true;  // what follows is the modem's command-mode text, not sound
            continue;
        }
        if (item.kind == DleReader::Kind::event) {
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
                    continue;
                case detail::VoiceEvent::none:
                    continue;
            }
            eventFound = true;
            continue;
        }
        if (ended_)
            continue;
        std::span<const int16_t> samples = decoder_->decode(item.byte);
        // The modem's own IMA blocks are kept as they came and re-coded when saved.
        if (auto raw = decoder_->completedImaBlock(); !raw.empty())
            append(raw);
        for (int16_t sample : samples)
            takeSample(sample, sampleRate, eventFound, result);
    }
    return result;
}

void VoiceRecorder::takeSample(int16_t sample, int sampleRate, bool eventFound, int& result) {
    ++samplesDecoded_;
    window_[windowFill_] = sample;
    if (++windowFill_ < kAnalysisWindow)
        return;
    windowFill_ = 0;
    if (decoder_->streamType() != static_cast<int>(StreamType::ImaAdpcm)) {
        block_.clear();
        encodeImaBlock(window_, encoder_, block_);
        append(block_);
    }
    if (!eventFound) {
        int tone = analyseToneWindow(window_, sampleRate);
        if (tone != 0)
            result = tone;
    }
}

void VoiceRecorder::append(std::span<const uint8_t> bytes) {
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
    if (pendingBytes_ > 0 && !writeFailed_ && !writeAll(fd_, pending_.data(), pendingBytes_, -1))
        writeFailed_ = true;
    pendingBytes_ = 0;
}

bool VoiceRecorder::finishWorkFile(int streamType, uint64_t& dataLength) {
    flushPending();
    off_t size = ::lseek(fd_, 0, SEEK_END);
    if (size < static_cast<off_t>(kWaveHeaderBytes))
        return false;
    // Whole blocks only: a failed write may have left part of one.
    dataLength = (static_cast<uint64_t>(size) - kWaveHeaderBytes) / kImaBlockBytes * kImaBlockBytes;
    if (dataLength < kMinRecordingDataBytes)
        return false;
    if (::ftruncate(fd_, static_cast<off_t>(kWaveHeaderBytes + dataLength)) != 0)
        return false;
    if (streamType == static_cast<int>(StreamType::ImaAdpcm)) {
        // The modem's blocks, re-coded from a fresh encoder state into standard blocks of the
        // same size, in place.
        ImaAdpcmCodec encoder;
        std::array<uint8_t, kImaBlockBytes> raw;
        std::vector<int16_t> samples;
        samples.reserve(kImaSamplesPerBlock);
        for (uint64_t offset = kWaveHeaderBytes; offset < kWaveHeaderBytes + dataLength;
             offset += kImaBlockBytes) {
            if (!readAll(fd_, raw.data(), raw.size(), static_cast<off_t>(offset)))
                return false;
            samples.clear();
            decodeImaBlock(raw, samples);
            block_.clear();
            encodeImaBlock(
                std::span<const int16_t, kImaSamplesPerBlock>(samples.data(), kImaSamplesPerBlock),
                encoder, block_);
            if (!writeAll(fd_, block_.data(), block_.size(), static_cast<off_t>(offset)))
                return false;
        }
    }
    std::vector<uint8_t> header = makeWaveHeader(kTagIma, static_cast<uint32_t>(dataLength));
    return writeAll(fd_, header.data(), header.size(), 0) && ::fsync(fd_) == 0;
}

int VoiceRecorder::save(const std::filesystem::path& target, int streamType) {
    if (fd_ < 0)
        return kRecordingNotSaved;
    uint64_t dataLength = 0;
    bool complete = finishWorkFile(streamType, dataLength);
    ::close(fd_);
    fd_ = -1;
    if (dataLength < kMinRecordingDataBytes) {
        ::unlink(workFile_.c_str());
        return kRecordingNotSaved;
    }
    if (complete && placeExclusively(target)) {
        ::unlink(workFile_.c_str());
        return kRecordingSaved;
    }
    keepInWorkFolder();
    return kRecordingNotSaved;
}

bool VoiceRecorder::placeExclusively(const std::filesystem::path& target) {
    if (renameNoReplace(workFile_, target))
        return true;
    if (errno == EEXIST)
        return false;
    // Another file system (or one without the no-replace rename): copy, then link into place.
    return copyNoReplace(workFile_, target);
}

void VoiceRecorder::keepInWorkFolder() {
    // "~wavarr-<seconds>-<n>.wav": a later recording neither reuses nor overwrites it.
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
    for (int n = 0; n < 1000; ++n) {
        std::filesystem::path kept =
            workFile_.parent_path() /
            ("~wavarr-" + std::to_string(seconds) + "-" + std::to_string(n) + ".wav");
        if (renameNoReplace(workFile_, kept)) {
            kept_ = kept;
            return;
        }
        if (errno != EEXIST)
            break;
    }
    // The work file stays as it is; the next recording would reuse its name, so say where it is.
    kept_ = workFile_;
}

}  // namespace pelmar::voice
