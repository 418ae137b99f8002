// The console's main window: the fax machine's panel, painted, with its keys, fields, lamps
// and slider, the sheet and the protocol window as child overlays (one top-level window, so
// nothing depends on placing top-levels), and the sessions the keys start.
#pragma once

#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "console_document.h"
#include "console_host.h"
#include "console_texts.h"
#include "panel_keys.h"
#include "pelmar/platform/settings.h"
#include "pelmar/platform/sound_player.h"
#include "session_control.h"

namespace pelmar::console {

class AutomaticDriver;
class DocumentPreparer;
class FaxSheet;
class PageScan;
class SoundCardKeys;
class ProtocolWindow;
struct PrepareOutcome;

class ConsoleWindow : public QWidget {
    Q_OBJECT
  public:
    // The room above the panel the sheet grows into.
    static constexpr int kSheetRoom = 460;

    explicit ConsoleWindow(Settings settings, QWidget* parent = nullptr);
    ~ConsoleWindow() override;

    // Chooses a file in a dialog: the path (in and out), filters, mode; 0 cancelled, 1 chosen,
    // 2 chosen with the delete-old-file box. Tests replace it.
    using FileChooser =
        std::function<int(QWidget*, std::string&, std::string_view, std::string_view, int)>;
    void setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }
    // Where the other programs of the suite are looked for (the console's own folder).
    void setProgramFolder(std::filesystem::path folder) { programFolder_ = std::move(folder); }
    // Asks the closing question; tests answer it. True: close.
    using CloseQuestion = std::function<bool(QWidget*, const QString&)>;
    void setCloseQuestion(CloseQuestion ask) { askClose_ = std::move(ask); }
    // Asks the other yes/no questions (whether a scan adds a page); tests answer them.
    void setQuestion(CloseQuestion ask) { ask_ = std::move(ask); }

    // Identification of the modem at start, on the engine thread.
    void startIdentification();
    // Reads the settings again (after the options window): language, captions, lamps.
    void reloadSettings();

    // Acts as the key (as a click on it does).
    void pressKey(Key key);
    // A document from another program or the command line: loaded aside, the current one
    // stays when it cannot be loaded. False with the status line saying why. A PDF, office or
    // text file is made into a fax document first, off the UI thread: true once that has
    // started, and the document is shown when it is ready.
    bool launchDocument(const std::filesystem::path& path);
    // A document is being made from a PDF, office or text file.
    bool preparing() const;
    // The phone book's entry: number and the journal note, speed limit code.
    void takeDialEntry(const QString& number, const QString& note, int rateCode);
    // A command of the channel ("Launch", "Reopen", "Dial", ...): its reply line.
    std::string answerCommand(std::string_view line);
    // Acts on the program's command line (args without the program name).
    void actOnCommandLine(const std::vector<std::string>& args);

    // What the panel shows, for tests and the accessibility of the painted panel.
    QString fieldText(Field field) const;
    bool statusRed() const { return statusRed_; }
    bool english() const { return english_; }
    bool modifierOn() const { return modifier_; }
    bool keyVisible(Key key) const;
    bool keyShownPressed(Key key) const;
    bool lampOn(int index) const;
    // The key's centre in window coordinates.
    QPoint keyCentre(Key key) const;
    QString toolTipAt(QPoint windowPos) const;
    QRect panelRect() const { return QRect(0, kSheetRoom, kPanelWidth, kPanelHeight); }
    ConsoleDocument& document() { return document_; }
    SessionControl& sessions() { return *sessions_; }
    SoundCardKeys& soundCardKeys() { return *soundKeys_; }
    FaxSheet& sheet() { return *sheet_; }
    ProtocolWindow& protocol() { return *protocol_; }
    QMenu* lastMenu() const { return lastMenu_; }
    ConsoleHost& host() { return *host_; }
    // Answering on the set ring, scheduled sending, the delivery moments.
    AutomaticDriver& automatic() { return *automatic_; }
    // Runs `work` once no session runs (a command that arrived while identifying).
    void whenIdle(std::function<void()> work);

  signals:
    // A session's end code reached the window.
    void sessionEnded(int code);
    void documentShown();
    // Every text the status line shows, as it is shown.
    void statusChanged(const QString& text, bool red);
    // The watched telephony line rang (the line's notification 600), on the UI thread.
    void lineRang();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void applyLanguage();
    void startAutomaticModes();     // console_window_automatic.cpp
    void pressDeliveryServerKey();  // console_window_automatic.cpp
    void watchPrinterArrivals();  // console_window_arrivals.cpp
    void takePrinterArrival();
    void loadPrintout(const std::filesystem::path& document);
    void waitForPrinterTake();
    // The current document must stay as it is (a session, a preparation, a scan).
    bool documentBusy() const;
    bool scanning() const;
    void scanPage();  // console_window_scan.cpp
    void onScanFinished(int code, const QString& errorLine);
    void recordVoice();  // console_window_voice.cpp
    void playVoiceFile();
    void stopSoundCard();
    void countRecordingSecond();
    void showDocumentFailure(const DocumentOutcome& outcome);
    void tick();
    void act(Key key);
    std::optional<Key> keyAt(QPoint windowPos) const;
    std::optional<Key> keyOfKeyboard(const QKeyEvent* event, bool* numberOnly, char* typed) const;
    void appendToNumber(char c);
    void setStatus(const QString& text, bool red, bool transient);
    void showError(Text which, const QString& suffix = {});
    void showErrorNumber(int number);
    void play(const QString& fileName);
    bool refuseDuringSession();
    void startPreparation(const std::filesystem::path& path);
    void onPrepareProgress(int stage, int pages);
    void onPrepared(const PrepareOutcome& outcome);
    void startSession(bool dialling);
    void openDocument();
    void saveDocumentAs();
    void clearDocument();
    void showDocument();
    void showCurrentPage();
    void turnPage(bool next);
    void runProgram(const std::string& name, const std::vector<std::string>& args);
    void askComponent(const char* identifier);
    void showMenu(QPoint globalPos);
    void showNumbersMenu(QPoint globalPos);
    void showAbout();
    void saveTrace();
    void toggleSetting(const IntSetting& s, bool& state);
    void moveKnob(QPoint sliderPos);
    void updateMask();
    QPoint toPanel(QPoint windowPos) const { return windowPos - QPoint(0, kSheetRoom); }

    // Engine signals.
    void onStatus(const QString& text, bool red, bool transient);
    void onField(int which, const QString& text);
    void onStrip(int pageIndex, int stripIndex, int rowsFilled, const QByteArray& grey);
    void onSessionFinished(int code);
    void onReceived(const QString& path);
    void onJournalWritten(int kind, int outcome, int pages, bool negotiated);
    void onLineNotification(int code);
    void statusTimerEnded();
    void addNumberToPhoneBook();

    Settings settings_;
    bool english_ = true;
    std::unique_ptr<ConsoleHost> host_;
    std::unique_ptr<SessionControl> sessions_;
    std::unique_ptr<AutomaticDriver> automatic_;
    ConsoleDocument document_;
    SoundPlayer sounds_;
    DocumentPreparer* preparer_;
    PageScan* pageScan_;
    std::unique_ptr<SoundCardKeys> soundKeys_;
    int recordedSeconds_ = 0;
    // The document the page being scanned goes into.
    std::filesystem::path scanTarget_;
    FaxSheet* sheet_;
    ProtocolWindow* protocol_;
    QPointer<QMenu> lastMenu_;
    QSystemTrayIcon* tray_ = nullptr;
    FileChooser chooseFile_;
    CloseQuestion askClose_;
    CloseQuestion ask_;
    std::filesystem::path programFolder_;

    QString number_;
    QString status_;
    bool statusRed_ = false;
    std::map<Field, QString> fields_;
    bool modifier_ = false;
    std::optional<Key> mousePressed_;
    std::optional<Key> keyboardPressed_;
    bool autoSend_ = false, highQuality_ = false, speakerphone_ = false, answering_ = false,
         server_ = false, soundCard_ = false;
    int speakerVolume_ = 128, micVolume_ = 128;
    bool dragKnob_ = false;
    bool upperKnob_ = true;
    bool receivingSheet_ = false;
    int stripsSeen_ = 0;
    QString pendingNote_;
    int pendingRate_ = 0;
    // A call has got past its first exchange of frames since the new-item moment was set.
    bool callSinceNewItems_ = false;
    // The constructor has run (the clock's first tick comes before the printer watch).
    bool started_ = false;
    // The last reason a printout could not be taken, so it is traced once.
    std::string lastPrinterProblem_;
    // The printout being moved into "OutBox", off the UI thread.
    QThread* printerTake_ = nullptr;
    QTimer clock_;
    QTimer statusTimer_;
};

}  // namespace pelmar::console
