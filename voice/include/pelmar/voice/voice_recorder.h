// Recording a caller: the bytes a voice modem sends are unshielded, their in-band events
// reported, their samples coded block by block into a work file in the data folder's "TFD",
// and the work file finally placed as an IMA ADPCM wave file.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "pelmar/platform/dle_reader.h"
#include "pelmar/voice/ima_adpcm.h"
#include "pelmar/voice/period_bands.h"

namespace pelmar::voice {

namespace detail {
class StreamDecoder;
class SampleWindows;
}

// Results of feeding bytes (`GetVData`); a busy or dial tone heard in the samples gives
// kTone450 or kTone425 (period_bands.h).
enum RecordResult : int {
    kRecordGoOn = 0,
    kRecordEnd = 1,       // DLE ETX: the modem's data ended
    kRecordFaxTone = 2,   // DLE "c" or "e"
    kRecordBusy = 3,      // DLE "b"
    kRecordQuiet = 4,     // DLE "q", or "s" (silence from the start)
    kRecordDialTone = 5,  // DLE "d"
};

// Results of `SaveRecArr`.
enum SaveRecordingResult : int {
    kRecordingNotSaved = 0,
    kRecordingSaved = 10,
};

// Recordings with less coded data than this are dropped as no message.
inline constexpr uintmax_t kMinRecordingDataBytes = 100;

// Called once per key the caller presses, on the thread that feeds the bytes.
using KeyCallback = std::function<void(char key)>;

class VoiceRecorder {
  public:
    explicit VoiceRecorder(std::filesystem::path dataFolder);
    ~VoiceRecorder();
    VoiceRecorder(const VoiceRecorder&) = delete;
    VoiceRecorder& operator=(const VoiceRecorder&) = delete;

    // Starts a recording: a new work file for the modem's data. False when the work file cannot
    // be created.
    bool begin(KeyCallback onKey);

    // One read from the modem: a RecordResult, kTone450/kTone425, or kRecordGoOn. A later event
    // in the same read replaces an earlier one; tones are looked for only while no event has
    // been found in the read. Samples after DLE ETX are not recorded.
    int feed(std::span<const uint8_t> bytes, int streamType, int sampleRate);

    // Ends the recording: codes it (IMA ADPCM wave) and moves it to `target`, never replacing a
    // file there. When it cannot be placed, the recording stays in the work folder as a wave file under a name no
    // later recording takes (keptRecording()), and the result is kRecordingNotSaved.
    int save(const std::filesystem::path& target, int streamType);

    bool recording() const { return fd_ >= 0; }
    // Samples decoded since begin().
    uint64_t samplesDecoded() const;
    // Where the last recording that could not be placed was kept; empty when none.
    const std::filesystem::path& keptRecording() const { return kept_; }
    const std::filesystem::path& dataFolder() const { return dataFolder_; }

  private:
    void takeData(std::span<const uint8_t> data, int sampleRate, bool eventFound, int& result);
    void append(std::span<const uint8_t> bytes);
    void flushPending();
    bool codeRecording(uint64_t& dataLength);
    bool placeExclusively(const std::filesystem::path& target);
    std::filesystem::path keepInWorkFolder(const std::filesystem::path& file, const char* extension);

    std::filesystem::path dataFolder_;
    std::filesystem::path workFile_;   // the modem's data bytes, unshielded
    std::filesystem::path codedFile_;  // the wave file coded from them when saved
    std::filesystem::path kept_;
    int fd_ = -1;
    bool writeFailed_ = false;
    bool ended_ = false;
    KeyCallback onKey_;
    DleReader reader_;
    std::unique_ptr<detail::StreamDecoder> decoder_;
    std::unique_ptr<detail::SampleWindows> windows_;
    bool decoderStarted_ = false;
    // Where in the data the stream type changed (the first entry: the recording's start), so
    // that the data is decoded again the same way when it is coded.
    struct TypeChange {
        uint64_t offset;
        int streamType;
    };
    std::vector<TypeChange> typeChanges_;
    uint64_t dataBytes_ = 0;
    // Data not yet written: a write per 32 KiB (four seconds of 8-bit sound at most), so that
    // writing costs little next to reading the stream.
    static constexpr size_t kPendingBytes = 32 * 1024;
    std::array<uint8_t, kPendingBytes> pending_{};
    size_t pendingBytes_ = 0;
};

// The process-wide recorder, in the data folder the installation uses.
// 1 ready, 0 when the work file cannot be created.
int RBegin(KeyCallback onKey);
int GetVData(std::span<const uint8_t> bytes, int streamType, int sampleRate);
int SaveRecArr(const std::filesystem::path& target, int streamType);

}  // namespace pelmar::voice
