// The message journal viewer's window: the two logs and their periods, the list, the thumbnail
// of the selected record, and what the user does with records (open or play, hand to the
// console, attach, delete, clear, export). The questions and file choices go through
// replaceable hooks, so tests answer them.
#pragma once

#include <QFileSystemWatcher>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

#include "journal_model.h"
#include "pelmar/imaging/ui/file_dialogs.h"
#include "pelmar/journal/journal_changes.h"
#include "pelmar/journal/task_export.h"
#include "pelmar/platform/settings.h"
#include "pelmar/records/record_store.h"
#include "ui_text.h"
#include "voice_playback.h"

namespace pelmar::journal::ui {

struct Programs {
    std::string editor = "pagora";   // the document editor
    std::string console = "pelmar";  // the console
    std::string player = "aplay";    // the sound player
};

struct Hooks {
    // A Yes/No question; true for Yes.
    std::function<bool(const QString& question, bool defaultYes)> ask;
    std::function<void(const QString& message)> inform;
    // The file to attach (open dialog with preview) or export to (save dialog); nothing on
    // cancel.
    std::function<std::optional<std::string>(const std::string& startFolder)> chooseAttachment;
    std::function<std::optional<std::string>(const std::string& startFolder)> chooseExportFile;
    // The transmission moment of an export; nothing when the dialog was closed.
    std::function<std::optional<ExportMoment>()> chooseMoment;
    // The number and moment to forward a record to (the number offered first); nothing on
    // cancel.
    std::function<std::optional<std::pair<std::string, ExportMoment>>(
        const std::string& offeredNumber)>
        chooseForward;
};

class JournalWindow : public QWidget {
    Q_OBJECT
  public:
    JournalWindow(Settings settings, Programs programs, QWidget* parent = nullptr);
    ~JournalWindow() override;

    Hooks& hooks() { return hooks_; }
    QTableView* table() const { return table_; }
    JournalModel* model() const { return model_; }
    QLabel* thumbnail() const { return thumbnail_; }
    QPlainTextEdit* messageWindow() const { return message_; }
    VoicePlayback& playback() { return *playback_; }
    char currentGroup() const { return group_; }
    int currentPeriod() const { return period_; }
    bool readOnly() const { return readOnly_; }

    void showLog(char group);
    void setPeriod(int days);
    void refill(std::optional<int> selectRow = std::nullopt);
    void openSelected();
    void openInConsole();
    void attachToSelected();
    void deleteSelected();
    void clearLog();
    void exportSelected();
    // "Forward as task…": the selected record's document into the scheduled list.
    void forwardSelected();
    void showMessage();
    void toggleMaximized();
    // Saves the window and the period and deletes the index files (closing and handing over).
    void saveAndTidy();
    // Brings the window forward (a second copy asked it to).
    void bringForward();
    // Another program changed "Sesjrn.dat": the list refills, the same record stays selected.
    void followJournal();

  signals:
    void finished();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildControls();
    void layoutControls();
    void restoreGeometry();
    void markLabels();
    void showContextMenu(const QPoint& position);
    void selectionSettled();
    void showThumbnail(const QImage& image);
    std::optional<int> currentRow() const;
    std::vector<std::uint32_t> selectedRows() const;
    // The selected row's record marked seen when `markSeen`, and its file checked: the path
    // when it is there to open, else nothing (after telling the user).
    std::optional<std::string> prepareOpen(int row, bool markSeen);
    void listChangedByOthers();
    void watchJournal();
    void reportDelete(const DeleteOutcome& outcome);
    bool sendOrStart(std::string_view application, std::string_view topic,
                     const std::string& command, std::vector<std::string> argv,
                     const QString& notInstalled);
    Qt::Edges edgesAt(const QPoint& position) const;

    Settings settings_;
    Programs programs_;
    Language language_;
    Hooks hooks_;
    records::RecordStore store_;
    JournalModel* model_;
    QTableView* table_ = nullptr;
    QLabel* thumbnail_ = nullptr;
    QLabel* logLabels_[2] = {};
    QLabel* periodTitle_ = nullptr;
    QLabel* periodLabels_[4] = {};
    std::vector<QWidget*> toolButtons_;
    std::vector<QWidget*> captionButtons_;
    QPlainTextEdit* message_ = nullptr;
    QTimer settle_;
    // Changes to the journal are followed through inotify on the file and its folder (a
    // rewrite by rename replaces the file watched); a burst of them refills the list once.
    QFileSystemWatcher journalWatcher_;
    QTimer journalChanged_;
    std::optional<std::filesystem::file_time_type> journalSeen_;
    std::uintmax_t journalSizeSeen_ = 0;
    imaging::ui::PreviewLoader* previews_;
    std::unique_ptr<VoicePlayback> playback_;
    char group_ = '1';
    int period_ = 0;
    int lastPreviewed_ = -1;
    bool readOnly_ = false;
    bool tidied_ = false;
};

}  // namespace pelmar::journal::ui
