#include "voice_playback.h"

#include <QFile>
#include <cstdlib>
#include <system_error>

#include "pelmar/voice/converters.h"

namespace pelmar::journal::ui {

namespace fs = std::filesystem;

namespace {

constexpr int kPcmTag = 1;
constexpr int kALawTag = 6;
constexpr int kMuLawTag = 7;
constexpr int kImaTag = 17;
constexpr int kGsmTag = 49;

bool hasPcmDevice(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().filename().string().starts_with("pcm"))
            return true;
    return false;
}

}  // namespace

VoicePlayback::VoicePlayback(fs::path workFolder, QString player, fs::path deviceFolder,
                             QObject* parent)
    : QObject(parent),
      workFolder_(std::move(workFolder)),
      player_(std::move(player)),
      deviceFolder_(std::move(deviceFolder)) {}

VoicePlayback::~VoicePlayback() {
    stop();
    std::error_code ignored;
    if (!workFile_.empty())
        fs::remove(workFile_, ignored);
}

bool VoicePlayback::playing() const {
    return process_ && process_->state() != QProcess::NotRunning;
}

void VoicePlayback::stop() {
    if (!process_)
        return;
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(2000);
    }
    process_->deleteLater();
    process_ = nullptr;
}

VoicePlayback::Outcome VoicePlayback::play(const fs::path& message) {
    stop();
    const char* device = std::getenv("PELMAR_ALSA_DEVICE");
    if (!(device && *device) && !hasPcmDevice(deviceFolder_))
        return Outcome::NoSoundDevice;
    std::error_code error;
    fs::create_directories(workFolder_, error);
    workFile_ = workFolder_ / "~logplay.wav";
    fs::remove(workFile_, error);
    int converted = voice::kFailed;
    switch (voice::ChkFormat(message)) {
        case kPcmTag:
            converted = fs::copy_file(message, workFile_, error) ? voice::kDone : voice::kFailed;
            break;
        case kALawTag:
        case kMuLawTag:
            converted = voice::AULawToAULaw(message, workFile_, kPcmTag);
            break;
        case kImaTag:
            converted = voice::DVIToAULaw(message, workFile_, kPcmTag);
            break;
        case kGsmTag:
            converted = voice::W49ToAny(message, workFile_, kPcmTag);
            break;
        default:
            break;
    }
    if (converted != voice::kDone)
        return Outcome::Unreadable;
    QStringList arguments{"-q"};
    if (device && *device)
        arguments << "-D" << QString::fromLocal8Bit(device);
    arguments << QFile::decodeName(workFile_.c_str());
    process_ = new QProcess(this);
    process_->start(player_, arguments);
    if (!process_->waitForStarted(3000)) {
        stop();
        return Outcome::PlayerMissing;
    }
    return Outcome::Playing;
}

}  // namespace pelmar::journal::ui
