// Plays a recorded voice message on the sound card: the message (G.711, IMA ADPCM or GSM) is
// converted to an 8-bit PCM wave file in a private work file, which aplay plays, started by
// argument list. One message at a time; stopping ends the player.
#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <filesystem>
#include <optional>

namespace pelmar::journal::ui {

class VoicePlayback : public QObject {
    Q_OBJECT
  public:
    enum class Outcome { Playing, NoSoundDevice, Unreadable, PlayerMissing };

    // player: looked up in PATH; deviceFolder: where ALSA's device nodes live.
    explicit VoicePlayback(std::filesystem::path workFolder, QString player = "aplay",
                           std::filesystem::path deviceFolder = "/dev/snd",
                           QObject* parent = nullptr);
    ~VoicePlayback() override;

    Outcome play(const std::filesystem::path& message);
    void stop();
    bool playing() const;
    // The wave file handed to the player last.
    const std::filesystem::path& workFile() const { return workFile_; }

  private:
    std::filesystem::path workFolder_;
    QString player_;
    std::filesystem::path deviceFolder_;
    std::filesystem::path workFile_;
    QProcess* process_ = nullptr;
};

}  // namespace pelmar::journal::ui
