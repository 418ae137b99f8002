// The record and play keys. With the sound-card direction they record from the PC's microphone
// into "OutBox" and play a chosen wave file; the line direction needs a voice modem and a call.
#include "console_texts.h"
#include "console_window.h"
#include "pelmar/platform/data_paths.h"
#include "protocol_window.h"
#include "sound_card_keys.h"

namespace pelmar::console {

namespace fs = std::filesystem;

void ConsoleWindow::recordVoice() {
    if (!soundCard_) {
        showError(Text::modeNotSupported);  // no voice functions on this line yet
        return;
    }
    if (soundKeys_->recording()) {
        stopSoundCard();  // a second press ends the recording
        return;
    }
    if (soundKeys_->record(processClock().localNow(), settings_.dateOrder()) !=
        SoundCardKeys::Outcome::Started) {
        protocol_->addLines(printable(QString::fromStdString(soundKeys_->lastError())) +
                            QLatin1Char('\n'));
        showError(Text::noSoundDevice);
        return;
    }
    recordedSeconds_ = 0;
    fields_[Field::recSecs] = QStringLiteral("0");
    setStatus(text(Text::recording, english_), false, false);
}

void ConsoleWindow::playVoiceFile() {
    if (!soundCard_) {
        showError(Text::modeNotSupported);
        return;
    }
    std::string path = (settings_.installFolder() / names::kOutBox).string();
    if (chooseFile_(this, path, "wav", text(Text::voiceFileFilter, english_).toStdString(), 0) == 0)
        return;
    stopSoundCard();
    switch (soundKeys_->play(fs::path(path))) {
        case SoundCardKeys::Outcome::Started:
            break;
        case SoundCardKeys::Outcome::UnacceptableFormat:
            showError(Text::unacceptableFormat);
            break;
        case SoundCardKeys::Outcome::NoSound:
            protocol_->addLines(printable(QString::fromStdString(soundKeys_->lastError())) +
                                QLatin1Char('\n'));
            showError(Text::noSoundDevice);
            break;
    }
}

void ConsoleWindow::stopSoundCard() {
    soundKeys_->stop();
    countRecordingSecond();  // clears the seconds shown
}

void ConsoleWindow::countRecordingSecond() {
    if (soundKeys_->recording()) {
        fields_[Field::recSecs] = QString::number(++recordedSeconds_);
        return;
    }
    if (fields_[Field::recSecs].isEmpty())
        return;
    // The recording has ended (by the key, Stop or its time limit): its file stays in "OutBox".
    fields_[Field::recSecs].clear();
    if (status_ == text(Text::recording, english_))
        setStatus({}, false, false);
}

}  // namespace pelmar::console
