// The suite's open and save dialogs (Qt's own file dialog, the same on every desktop) with a
// preview of a fax's first page and a "delete old file" box, and the font dialog.
#pragma once

#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "pelmar/imaging/grey_image.h"

namespace pelmar::imaging::ui {

enum class FileDialogMode {
    Open = 0,
    Save = 1,
    OpenWithPreview = 2,
    SaveWithDeleteOldFile = 3,
};

// Turns filters given as "Text document (*.txt);;All files (*.*)" (patterns separated by ";"
// or blanks) into name filters that match regardless of case, "*.tif" also matching ".tiff".
// The shown text stays the description.
QStringList caseInsensitiveNameFilters(std::string_view filters);

// Where a dialog starts, from the caller's path and mode: (folder, file name). The file name
// is kept only in save modes, when the path is no existing folder and its last element has an
// extension; a missing folder falls back to the data folder.
std::pair<QString, QString> dialogStart(const QString& path, FileDialogMode mode,
                                        const QString& dataFolder);

// Loads previews of files' first pages on worker threads. Each request gets a number; the
// result comes back on the UI thread by a queued call and is dropped when a later request has
// been made meanwhile. Never touches the process page list.
class PreviewLoader : public QObject {
    Q_OBJECT
  public:
    explicit PreviewLoader(int scale, QObject* parent = nullptr);
    // Starts loading; an empty or unreadable path gives an empty preview.
    void request(const QString& path);
    int lastRequest() const { return latest_.load(); }

  signals:
    // The preview (null image for nothing) of request `number`, the latest one.
    void previewReady(int number, const QImage& preview);

  private:
    void deliver(int number, std::shared_ptr<GreyImage> grey);
    int scale_;
    std::atomic<int> latest_{0};
};

// The preview pane of the open dialog: shows the latest preview, blank when there is none.
class PreviewPane : public QLabel {
    Q_OBJECT
  public:
    explicit PreviewPane(int scale, QWidget* parent = nullptr);
    PreviewLoader& loader() { return *loader_; }
    void showFile(const QString& path) { loader_->request(path); }

  private:
    PreviewLoader* loader_;
};

}  // namespace pelmar::imaging::ui

namespace pelmar::imaging {

// The open (mode 0), save (1), open with preview (2) and save with the delete-old-file box (3)
// dialog. `path` gives the start (see dialogStart) and receives the chosen full path, in the
// file system's own bytes (names that are not UTF-8 survive). `defaultExtension` ("txt") is
// added to a typed name without one. Returns 0 when cancelled (path unchanged), 1 when
// confirmed, 2 when confirmed with the delete-old-file box ticked; mode 3 stores the box in
// [COMMON] "DeleteOldFile". The chosen filter is remembered for the next dialog.
int OpnSavDlg(QWidget* owner, std::string& path, std::string_view defaultExtension,
              std::string_view filters, int mode);

// The font chosen in the font dialog, each attribute as decimal text.
struct FontChoice {
    std::string faceName;  // "No choice" when none was ever chosen
    std::string italic, underline, strikeout, weight, charSet, size, pitchAndFamily;
};
// Shows the font dialog. Cancelled, it reports the previous choice again ("No choice" the
// first time). Returns 1 when a font was chosen, 0 when cancelled.
int GetFontDlg(QWidget* owner, FontChoice& choice);

}  // namespace pelmar::imaging
