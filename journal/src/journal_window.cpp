/*
 * Runs the frameless message-log window: a table of one log group and period through JournalModel,
 * a thumbnail of the selected document, a pane for its companion message text, and playback of
 * voice records. Every change to the list goes through refill, which reloads JournalRows from the
 * record store and selects a row again. A watch on the journal file triggers the same reload when
 * other programs write it. Questions and file choices go through the hooks_ functions set in the
 * constructor. Geometry is kept in twips and saved, with the period, when the window closes.
 */
#include "journal_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QWindow>
#include <filesystem>
#include <fstream>

#include "date_time_dialog.h"
#include "pelmar/imaging/system_exports.h"
#include "pelmar/imaging/ui/help.h"
#include "pelmar/imaging/ui/window_gestures.h"
#include "pelmar/journal/journal_changes.h"
#include "pelmar/journal/record_files.h"
#include "pelmar/journal/task_forward.h"
#include "pelmar/platform/app_launch.h"
#include "pelmar/platform/codepage.h"
#include "pelmar/platform/command_channel.h"
#include "pelmar/platform/command_client.h"
#include "pelmar/platform/data_paths.h"
#include "pelmar/platform/file_lock.h"
#include "pelmar/platform/twips.h"
#include "pelmar/records/journal_marks.h"
#include "pelmar/records/journal_record.h"

namespace pelmar::journal::ui {

namespace fs = std::filesystem;
namespace rj = records::journal;

namespace {

// The smallest window size in twips (1440 per inch), turned into pixels for the screen's DPI: at
// 96 DPI that is about 500 by 299 pixels.
constexpr int kMinimumWidthTwips = 7500;
constexpr int kMinimumHeightTwips = 4485;
// Width in pixels of the border band where a press starts a resize.
constexpr int kEdge = 3;
// Delay after the current row changes before the preview loads, so fast scrolling loads only the
// row it stops on.
constexpr int kSettleMs = 120;
// Quiet time after the last change signal before the list reloads, so a burst of writes gives one
// reload.
constexpr int kJournalQuietMs = 100;
// At most 1 MiB of companion text is read.
constexpr std::size_t kMessageBytes = 1 << 20;
constexpr int kHelpContext = 220;
const QColor kBright(0, 255, 0);
const QColor kDark(0, 128, 0);

double dpiOf(const QWidget* widget) {
    QScreen* screen = widget->screen();
    // Without a screen, 96 DPI is assumed.
    return screen ? screen->logicalDotsPerInch() : 96.0;
}

// Clicks on the label reach filter's eventFilter, which acts on left-button release.
QLabel* clickableLabel(QWidget* parent, QObject* filter) {
    auto* label = new QLabel(parent);
    label->setCursor(Qt::PointingHandCursor);
    label->installEventFilter(filter);
    return label;
}

QString companionText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes(kMessageBytes, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    // A cut may split a character: drop an incomplete UTF-8 sequence at the end.
    std::string text = bytes;
    for (int back = 0; back < 3 && !isValidUtf8(text) && !text.empty(); ++back)
        text.pop_back();
    // If three removals do not make the text valid, it is not taken as cut UTF-8. The full read is
    // then decoded as CP1251 instead, as for a Cyrillic file in that code page.
    if (!isValidUtf8(text))
        text = cp1251ToUtf8(bytes);
    QString shown = QString::fromStdString(text);
    // Carriage returns are dropped, so CRLF line ends become single line breaks.
    shown.remove(QChar('\r'));
    return shown;
}

}  // namespace

JournalWindow::JournalWindow(Settings settings, Programs programs, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint),
      settings_(std::move(settings)),
      programs_(std::move(programs)),
      language_{settings_.english()},
      store_(settings_.installFolder()),
      model_(new JournalModel(language_, this)),
      previews_(new imaging::ui::PreviewLoader(1, this)),
      playback_(std::make_unique<VoicePlayback>(settings_.get(setting::SoundDevice),
                                                settings_.installFolder() / names::kWorkFolder,
                                                programs_.player)) {
    setObjectName("journalWindow");
    setWindowTitle(language_("Message log", "Журнал сообщений"));
    setMouseTracking(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(121, 121, 131));
    setPalette(palette);
    setAutoFillBackground(true);

    // defaultYes picks the default button, the one Enter chooses.
    hooks_.ask = [this](const QString& question, bool defaultYes) {
        return QMessageBox::question(
                   this, kMessageTitle, question, QMessageBox::Yes | QMessageBox::No,
                   defaultYes ? QMessageBox::Yes : QMessageBox::No) == QMessageBox::Yes;
    };
    hooks_.inform = [this](const QString& message) {
        QMessageBox::information(this, kMessageTitle, message);
    };
    hooks_.chooseAttachment = [this](const std::string& start) -> std::optional<std::string> {
        std::string path = start;
        std::string filters =
            language_(
                "Fax-document Pelmar(*.pmx);;TIFF image(*.tif);;Sound file(*.wav)",
                "Факс-документ Pelmar(*.pmx);;TIFF изображение(*.tif);;Файл звукозаписи(*.wav)")
                .toStdString();
        // A zero result is taken as no choice; otherwise path holds the chosen file.
        if (imaging::OpnSavDlg(this, path, "pmx", filters, 2) == 0)
            return std::nullopt;
        return path;
    };
    hooks_.chooseExportFile = [this](const std::string& start) -> std::optional<std::string> {
        std::string path = start;
        std::string filters = language_("Text document(*.txt);;All files(*.*)",
                                        "Текстовый документ(*.txt);;Все файлы(*.*)")
                                  .toStdString();
        if (imaging::OpnSavDlg(this, path, "txt", filters, 1) == 0)
            return std::nullopt;
        return path;
    };
    hooks_.chooseMoment = [this]() -> std::optional<ExportMoment> {
        DateTimeDialog dialog(language_, settings_.get(setting::DateFormat), this);
        // A cancelled dialog gives no moment, and the export then keeps each record's own date and
        // time.
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.moment();
    };

    hooks_.chooseForward = [this](const std::string& offered)
        -> std::optional<std::pair<std::string, ExportMoment>> {
        DateTimeDialog dialog(language_, settings_.get(setting::DateFormat),
                              QString::fromStdString(offered), this);
        dialog.setWindowTitle(language_("Forward as task", "Переслать как задание"));
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        // The number is returned as typed; forwardAsTask checks it and strips it.
        return std::pair{dialog.numberField()->text().toStdString(), dialog.moment()};
    };

    // Controls are built before restoreGeometry, markLabels and refill, which all use them.
    buildControls();
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, &JournalWindow::selectionSettled);
    // The loader's index argument is ignored; each ready image replaces the thumbnail.
    connect(previews_, &imaging::ui::PreviewLoader::previewReady, this,
            [this](int, const QImage& image) { showThumbnail(image); });

    // The saved period is read before the first refill, so the first load already uses it.
    period_ = periodFromSetting(settings_.get(setting::LogRange));
    restoreGeometry();
    markLabels();
    refill();

    journalChanged_.setSingleShot(true);
    journalChanged_.setInterval(kJournalQuietMs);
    connect(&journalChanged_, &QTimer::timeout, this, &JournalWindow::followJournal);
    auto changed = [this] { journalChanged_.start(); };
    connect(&journalWatcher_, &QFileSystemWatcher::fileChanged, this, changed);
    connect(&journalWatcher_, &QFileSystemWatcher::directoryChanged, this, changed);
    // The folder is watched as well as the file, so a journal created while missing is noticed
    // even though no file watch could be set.
    journalWatcher_.addPath(QString::fromStdString(settings_.installFolder().string()));
    watchJournal();
}

void JournalWindow::watchJournal() {
    const fs::path journal = settings_.installFolder() / names::kJournalFile;
    const QString path = QString::fromStdString(journal.string());
    if (!journalWatcher_.files().contains(path))
        journalWatcher_.addPath(path);  // fails quietly while there is no journal
    std::error_code error;
    // The time and size seen now are what followJournal compares against. A missing journal is
    // recorded as no time and size 0.
    journalSeen_ = fs::last_write_time(journal, error);
    if (error)
        journalSeen_.reset();
    journalSizeSeen_ = error ? 0 : fs::file_size(journal, error);
}

void JournalWindow::followJournal() {
    const fs::path journal = settings_.installFolder() / names::kJournalFile;
    std::error_code error;
    std::optional<fs::file_time_type> written = fs::last_write_time(journal, error);
    if (error)
        written.reset();
    const std::uintmax_t size = error ? 0 : fs::file_size(journal, error);
    // The folder also changes for other files (the index files this window writes itself).
    if (written == journalSeen_ && size == journalSizeSeen_) {
        // Only the folder changed, and the watch is renewed so a journal file that has just
        // appeared gets its own watch.
        watchJournal();
        return;
    }
    // The selected record's bytes are kept before the reload so the same event can be found again
    // if rows shift.
    std::optional<int> row = currentRow();
    std::string selected;
    if (row)
        selected = model_->rows().record(static_cast<std::uint32_t>(*row));
    // refill first keeps the same row index, clamped to the new count.
    refill(row);
    watchJournal();
    if (!row || selected.empty())
        return;
    // Example: row 5 is selected and another program deletes two earlier records. refill lands on
    // row 5, findEvent misses at hint 5, finds the event at row 3, and the selection moves there.
    std::optional<std::uint32_t> same =
        model_->rows().findEvent(selected, static_cast<std::uint32_t>(*row));
    if (same && static_cast<int>(*same) != table_->currentIndex().row()) {
        table_->selectRow(static_cast<int>(*same));
        table_->setCurrentIndex(model_->index(static_cast<int>(*same), 0));
        table_->scrollTo(model_->index(static_cast<int>(*same), 0));
    }
}

JournalWindow::~JournalWindow() {
    // Any playing message is stopped before the playback object goes away.
    playback_->stop();
}

void JournalWindow::buildControls() {
    // Each button shows a picture from the style; its glyph stays as the text a style without
    // that picture falls back to.
    struct Button {
        const char* name;
        const char* glyph;
        QStyle::StandardPixmap picture;
        const char* en;
        const char* ru;
        // A null action stands for closing the window.
        void (JournalWindow::*action)();
    };
    const Button tools[] = {
        {"OV", "▶", QStyle::SP_MediaPlay,
         "Open corresponding .pmx file in Pagora or play .wav file <double click>",
         "Открыть связанный .pmx файл в Pagora или прослушать .wav файл <двойной щелчок мыши>",
         &JournalWindow::openSelected},
        {"OM", "⇪", QStyle::SP_ComputerIcon, "Open corresponding file in main window",
         "Открыть связанный файл в главном окне", &JournalWindow::openInConsole},
        {"CTF", "⎘", QStyle::SP_FileLinkIcon, "Attach file", "Связать с файлом",
         &JournalWindow::attachToSelected},
        {"Delstr", "✕", QStyle::SP_TrashIcon, "Delete record <Del>",
         "Удалить выделенную строку <Del>", &JournalWindow::deleteSelected},
        {"Delall", "⌫", QStyle::SP_DialogResetButton, "Clear log", "Очистить журнал",
         &JournalWindow::clearLog},
        {"Exp", "⇲", QStyle::SP_DialogSaveButton, "Export to text file",
         "Экспортировать в текстовый файл", &JournalWindow::exportSelected},
        {"Clswin", "⏏", QStyle::SP_DialogCloseButton, "Close window <Esc>",
         "Закрыть журнал <Esc>", nullptr},
    };
    // toolButtons_ keeps this order, and layoutControls places the buttons from left to right by
    // it.
    for (const Button& b : tools) {
        auto* button = new QToolButton(this);
        button->setObjectName(b.name);
        button->setText(QString::fromUtf8(b.glyph));
        button->setIcon(style()->standardIcon(b.picture, nullptr, button));
        button->setToolTip(language_(b.en, b.ru));
        button->setAutoRaise(true);
        if (b.action)
            connect(button, &QToolButton::clicked, this, b.action);
        else
            connect(button, &QToolButton::clicked, this, &JournalWindow::close);
        toolButtons_.push_back(button);
    }
    const Button caption[] = {
        {"Mr", "_", QStyle::SP_TitleBarMinButton, "Minimize", "Свернуть", nullptr},
        {"Tgr", "□", QStyle::SP_TitleBarMaxButton, "Toggle window", "Развернуть/восстановить",
         &JournalWindow::toggleMaximized},
        {"Qr", "×", QStyle::SP_TitleBarCloseButton, "Close", "Закрыть", nullptr},
    };
    for (const Button& b : caption) {
        auto* button = new QToolButton(this);
        button->setObjectName(b.name);
        button->setText(QString::fromUtf8(b.glyph));
        button->setIcon(style()->standardIcon(b.picture, nullptr, button));
        button->setToolTip(language_(b.en, b.ru));
        button->setAutoRaise(true);
        captionButtons_.push_back(button);
    }
    // captionButtons_ holds minimize, maximize and close in that order. These connections depend
    // on those indices, not on the action field.
    connect(static_cast<QToolButton*>(captionButtons_[0]), &QToolButton::clicked, this,
            &QWidget::showMinimized);
    connect(static_cast<QToolButton*>(captionButtons_[1]), &QToolButton::clicked, this,
            &JournalWindow::toggleMaximized);
    connect(static_cast<QToolButton*>(captionButtons_[2]), &QToolButton::clicked, this,
            &JournalWindow::close);

    thumbnail_ = new QLabel(this);
    thumbnail_->setObjectName("SmImg");
    thumbnail_->setAlignment(Qt::AlignCenter);
    thumbnail_->setStyleSheet("background: white");

    // The log labels and the period labels all send their clicks to this window's eventFilter.
    logLabels_[0] = clickableLabel(this, this);
    logLabels_[0]->setText(language_("receive log", "журнал приема"));
    logLabels_[1] = clickableLabel(this, this);
    logLabels_[1]->setText(language_("send log", "журнал передачи"));
    periodTitle_ = new QLabel(language_("STRINGS FOR:", "СТРОКИ ЗА:"), this);
    const char* periods[][2] = {
        {"day", "день"}, {"week", "неделю"}, {"30 days", "30 дней"}, {"all", "все"}};
    for (int i = 0; i < 4; ++i) {
        periodLabels_[i] = clickableLabel(this, this);
        periodLabels_[i]->setText(language_(periods[i][0], periods[i][1]));
    }

    table_ = new QTableView(this);
    table_->setObjectName("journalList");
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A contiguous selection lets delete and export work on a range of rows.
    table_->setSelectionMode(QAbstractItemView::ContiguousSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    table_->horizontalHeader()->setHighlightSections(false);
    table_->setWordWrap(false);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Key presses in the table pass through eventFilter first, so Esc, Del, F1, Return and Enter
    // reach the window's handlers.
    table_->installEventFilter(this);
    connect(table_, &QTableView::doubleClicked, this, [this] { openSelected(); });
    connect(table_, &QTableView::customContextMenuRequested, this, &JournalWindow::showContextMenu);
    // Each change of the current row restarts the settle timer, so the preview loads only once a
    // row has stayed current for kSettleMs.
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { settle_.start(); });

    message_ = new QPlainTextEdit(this);
    message_->setObjectName("MailMsg");
    message_->setReadOnly(true);
    message_->setToolTip(
        language_("Double click to close the window", "Двойной щелчок - закрыть окно"));
    // The filter sits on the viewport, where double clicks arrive, so a double click can hide the
    // pane.
    message_->viewport()->installEventFilter(this);
    // The pane starts hidden until showMessage fills it.
    message_->hide();

    imaging::ui::makeDraggableByTopStrip(this);
}

void JournalWindow::restoreGeometry() {
    const double dpi = dpiOf(this);
    // The minimum is set before resizing, so a stored size below it is raised.
    setMinimumSize(twipsToPixels(kMinimumWidthTwips, dpi), twipsToPixels(kMinimumHeightTwips, dpi));
    QRect available = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    std::optional<int> x = settings_.get(setting::JX);
    std::optional<int> y = settings_.get(setting::JY);
    std::optional<int> w = settings_.get(setting::JWidth);
    std::optional<int> h = settings_.get(setting::JHeight);
    // Missing settings give 600 by 400 pixels, centred on the available screen area; the size
    // never falls below the minimum.
    resize(std::max(minimumWidth(), w ? twipsToPixels(*w, dpi) : 600),
           std::max(minimumHeight(), h ? twipsToPixels(*h, dpi) : 400));
    move(x ? twipsToPixels(*x, dpi) : available.center().x() - width() / 2,
         y ? twipsToPixels(*y, dpi) : available.center().y() - height() / 2);
    // JState 2 is the value saveAndTidy stores for a maximized window.
    if (settings_.get(setting::JState) == 2)
        setWindowState(Qt::WindowMaximized);
}

void JournalWindow::layoutControls() {
    const int w = width();
    const int h = height();
    // Tool buttons are 24 pixels square, at 26-pixel steps from x = 21.
    for (std::size_t i = 0; i < toolButtons_.size(); ++i)
        toolButtons_[i]->setGeometry(21 + 26 * static_cast<int>(i), 24, 24, 24);
    // The three caption buttons sit at the right edge: at width 800 they start at 742, 760 and
    // 778.
    for (std::size_t i = 0; i < captionButtons_.size(); ++i)
        captionButtons_[i]->setGeometry(w - 3 * 18 - 4 + 18 * static_cast<int>(i), 1, 17, 16);
    thumbnail_->setGeometry(10, 53, 105, 138);
    periodTitle_->setGeometry(9, 197, 108, 18);
    for (int i = 0; i < 4; ++i)
        periodLabels_[i]->setGeometry(19, 217 + 20 * i, 98, 18);
    const QRect list(120, 51, std::max(100, w - 130), std::max(60, h - 61));
    table_->setGeometry(list);
    // The two log labels end at the list's right edge, each as wide as its text.
    int right = list.right();
    // Labels are placed from right to left, so the send log ends at the list's right edge and the
    // receive log sits just before it.
    for (QLabel* label : {logLabels_[1], logLabels_[0]}) {
        const int labelWidth = label->fontMetrics().horizontalAdvance(label->text()) + 12;
        label->setGeometry(right - labelWidth, 25, labelWidth, 20);
        right -= labelWidth;
    }
    // The list's own size, not its viewport's: before the window is first shown (a restored
    // size) the viewport still has its old width.
    const int columns = model_->columnCount();
    int listWidth = table_->maximumViewportSize().width();
    const int rowsHeight = model_->rowCount() * table_->verticalHeader()->defaultSectionSize();
    // When the rows are taller than the viewport below the header, a vertical scroll bar will
    // show, so its width is taken off.
    if (rowsHeight > table_->maximumViewportSize().height() - table_->horizontalHeader()->height())
        listWidth -= table_->verticalScrollBar()->sizeHint().width();
    // The first column takes a quarter of the width and the others split the rest. With 7 columns
    // over 800 pixels that gives 200 and then six of 100.
    table_->setColumnWidth(0, listWidth / 4);
    for (int c = 1; c < columns; ++c)
        table_->setColumnWidth(c, listWidth / (columns == 8 ? 9 : 8));
    // A shown message pane stays along the bottom 80 pixels after a resize.
    if (message_->isVisible())
        message_->setGeometry(0, h - 80, w, 80);
}

void JournalWindow::markLabels() {
    auto paint = [](QLabel* label, bool chosen) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, chosen ? kBright : kDark);
        label->setPalette(palette);
    };
    paint(logLabels_[0], group_ == rj::kIncomingGroup);
    paint(logLabels_[1], group_ == rj::kOutgoingGroup);
    // The fourth label stands for period 0; the first three match kPeriods[1] to kPeriods[3].
    for (int i = 0; i < 4; ++i)
        paint(periodLabels_[i], period_ == (i == 3 ? 0 : kPeriods[i + 1]));
}

void JournalWindow::refill(std::optional<int> selectRow) {
    JournalRows rows;
    // period_ is passed to load as the number of days.
    LoadState state = rows.load(store_, group_, period_);
    const bool wasReadOnly = readOnly_;
    // A damaged journal makes the window read-only: attaching, deleting and clearing check
    // readOnly_ and do nothing, and opening skips the seen mark.
    readOnly_ = state == LoadState::Damaged;
    model_->setRows(std::move(rows), group_);
    // Layout runs again because the group can change the column count and the row count can add a
    // scroll bar.
    layoutControls();
    const int count = model_->rowCount();
    // Resetting lastPreviewed_ makes selectionSettled below load the preview even when the row
    // index is unchanged.
    lastPreviewed_ = -1;
    if (count > 0) {
        // Without a requested row the last row is selected. A requested row is clamped, so one
        // past a shrunken list lands on the new last row.
        int row = selectRow ? std::clamp(*selectRow, 0, count - 1) : count - 1;
        table_->selectRow(row);
        table_->setCurrentIndex(model_->index(row, 0));
        table_->scrollTo(model_->index(row, 0));
    }
    selectionSettled();
    // The notice comes only when the journal turns damaged, not on every reload of a journal that
    // already was.
    if (readOnly_ && !wasReadOnly)
        hooks_.inform(language_("Sesjrn.dat is damaged and was left as it is.",
                                "Файл Sesjrn.dat повреждён и оставлен без изменений."));
}

void JournalWindow::showLog(char group) {
    // Clicking the log already shown does not reload it.
    if (group == group_)
        return;
    group_ = group;
    markLabels();
    refill();
}

void JournalWindow::setPeriod(int days) {
    // An unknown number of days becomes 0, the period whose label reads "all".
    period_ = periodFromSetting(days);
    markLabels();
    refill();
}

std::optional<int> JournalWindow::currentRow() const {
    QModelIndex current = table_->currentIndex();
    // A current index that is not selected, as after a Ctrl-click deselection, counts as no row,
    // so the actions do nothing.
    if (!current.isValid() || !table_->selectionModel()->isRowSelected(current.row(), {}))
        return std::nullopt;
    return current.row();
}

std::vector<std::uint32_t> JournalWindow::selectedRows() const {
    std::vector<std::uint32_t> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        rows.push_back(static_cast<std::uint32_t>(index.row()));
    std::sort(rows.begin(), rows.end());
    if (rows.empty())
        if (std::optional<int> row = currentRow())
            rows.push_back(static_cast<std::uint32_t>(*row));
    return rows;
}

void JournalWindow::selectionSettled() {
    std::optional<int> row = currentRow();
    // A settle for the row already previewed does nothing, so repeated signals do not reload the
    // preview.
    if (row && *row == lastPreviewed_)
        return;
    lastPreviewed_ = row.value_or(-1);
    thumbnail_->clear();
    QString path;
    if (row) {
        std::string file = model_->rows().path(static_cast<std::uint32_t>(*row));
        DocumentType type = documentTypeOf(file);
        // Only existing regular files whose type is neither sound nor other get a preview. In
        // every other case an empty path is requested.
        if (type != DocumentType::Sound && type != DocumentType::Other && isOpenableFile(file))
            path = QFile::decodeName(file.c_str());
    }
    previews_->request(path);
}

void JournalWindow::showThumbnail(const QImage& image) {
    if (image.isNull()) {
        thumbnail_->clear();
        return;
    }
    thumbnail_->setPixmap(QPixmap::fromImage(
        image.scaled(thumbnail_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void JournalWindow::listChangedByOthers() {
    // The list is reloaded first, keeping the row index, so the notice appears over current data.
    refill(currentRow());
    hooks_.inform(
        language_("The list was changed by another program. Nothing was changed; please try again.",
                  "Список изменён другой программой. Ничего не изменено; повторите действие."));
}

std::optional<std::string> JournalWindow::prepareOpen(int row, bool markSeen) {
    const auto r = static_cast<std::uint32_t>(row);
    std::string record(model_->rows().record(r));
    // Marking is skipped on a read-only journal, and the file can still be opened.
    if (markSeen && !readOnly_) {
        records::FileResult marked = rj::markSeen(store_, model_->rows().recordNumber(r), record);
        // Mismatch is treated as the list having been changed by another program: the list reloads
        // and nothing opens.
        if (marked.outcome == records::FileOutcome::Mismatch) {
            listChangedByOthers();
            return std::nullopt;
        }
        // On success the local copy gets the seen kind as well, so the row loses its bold face
        // without a reload. Any other outcome still lets the file open.
        if (marked.ok()) {
            char& kind = record[rj::kKind.offset];
            if (kind == rj::kNewIncoming)
                kind = rj::kSeenIncoming;
            else if (kind == rj::kNewOutgoing)
                kind = rj::kSeenOutgoing;
            model_->replaceRecord(row, record);
        }
    }
    std::string path = model_->rows().path(r);
    // An empty path, or one that is not a regular file, is reported before any program is asked.
    if (path.empty() || !isOpenableFile(path)) {
        hooks_.inform(language_("Corresponding file is not found",
                                "Файл, соответствующий выбранной записи не найден"));
        return std::nullopt;
    }
    return path;
}

bool JournalWindow::sendOrStart(std::string_view application, std::string_view topic,
                                const std::string& command, std::vector<std::string> argv,
                                const QString& notInstalled) {
    std::string error;
    std::optional<fs::path> socket =
        commandSocketPath(settings_.installFolder(), application, topic, &error);
    // A program that serves its command channel is asked over it; the program is started only when
    // no one serves that channel.
    if (socket && isChannelServed(*socket)) {
        std::optional<std::string> reply =
            sendCommand(*socket, command, std::chrono::seconds(5), &error);
        // The reply must pass isOkReply. Any other reply, or the send error, is shown as it
        // stands.
        if (reply && isOkReply(*reply))
            return true;
        hooks_.inform(QString::fromStdString(reply ? *reply : error));
        return false;
    }
    std::optional<LaunchedApp> started = launchApp(argv, std::chrono::milliseconds(0), &error);
    if (started)
        return true;
    // Errors that name a missing file or program show the not-installed text; other errors are
    // shown raw.
    if (error.find("No such file") != std::string::npos ||
        error.find("not found") != std::string::npos)
        hooks_.inform(notInstalled);
    else
        hooks_.inform(QString::fromStdString(error));
    return false;
}

void JournalWindow::openSelected() {
    std::optional<int> row = currentRow();
    if (!row)
        return;
    // While a message plays, this action only stops it and opens nothing.
    if (playback_->playing()) {
        playback_->stop();
        return;
    }
    // Opening here marks a new record as seen.
    std::optional<std::string> path = prepareOpen(*row, true);
    if (!path)
        return;
    DocumentType type = documentTypeOf(*path);
    // .pmx, .tif and .tiff files go to the editor. Types other than these and sound do nothing
    // after the seen mark.
    if (isFaxDocument(type)) {
        sendOrStart("pagora", "PAGORA", "JrnOpen " + *path, {programs_.editor, "/jf", *path},
                    language_("The document editor is not installed.",
                              "Редактор документов не установлен."));
    } else if (type == DocumentType::Sound) {
        switch (playback_->play(*path)) {
            case VoicePlayback::Outcome::Playing:
                break;
            case VoicePlayback::Outcome::NoSoundDevice:
            case VoicePlayback::Outcome::PlayerMissing:
                hooks_.inform(
                    language_("No sound device: the message cannot be played.",
                              "Нет звукового устройства: сообщение не может быть воспроизведено."));
                break;
            case VoicePlayback::Outcome::Unreadable:
                hooks_.inform(language_("Corresponding file is not found",
                                        "Файл, соответствующий выбранной записи не найден"));
                break;
        }
    }
}

void JournalWindow::openInConsole() {
    std::optional<int> row = currentRow();
    if (!row)
        return;
    // Opening in the main window leaves the record's new mark as it is.
    std::optional<std::string> path = prepareOpen(*row, false);
    if (!path || !isFaxDocument(documentTypeOf(*path)))
        return;
    // The journal closes only after the main window was reached or started.
    if (!sendOrStart("pelmar", "PELMAR", "Launch " + *path, {programs_.console, *path},
                     language_("The console is not installed.", "Консоль не установлена.")))
        return;
    close();
}

void JournalWindow::attachToSelected() {
    std::optional<int> row = currentRow();
    if (!row || readOnly_)
        return;
    // The last folder used for attaching, or the install folder the first time.
    fs::path start = settings_.get(setting::LogAttachPath);
    if (start.empty())
        start = settings_.installFolder();
    std::optional<std::string> chosen = hooks_.chooseAttachment(start.string());
    if (!chosen)
        return;
    const auto r = static_cast<std::uint32_t>(*row);
    records::FileResult result =
        rj::attachFile(store_, model_->rows().recordNumber(r), model_->rows().record(r), *chosen);
    // Only BadRecord and Mismatch stop here; every other outcome goes on to save the folder and
    // reload.
    if (result.outcome == records::FileOutcome::BadRecord) {
        hooks_.inform(
            language_("The file cannot be attached: its path is too long for the journal or holds "
                      "characters it cannot store.",
                      "Файл нельзя связать: путь слишком длинный для журнала или содержит "
                      "недопустимые символы."));
        return;
    }
    if (result.outcome == records::FileOutcome::Mismatch) {
        listChangedByOthers();
        return;
    }
    // The chosen file's folder becomes the starting folder next time.
    settings_.set(setting::LogAttachPath, fs::path(*chosen).parent_path());
    refill(*row);
    // The row may be gone after the reload, so the scroll target is clamped to the last row.
    table_->scrollTo(model_->index(std::min(*row, model_->rowCount() - 1), 0),
                     QAbstractItemView::PositionAtTop);
}

void JournalWindow::reportDelete(const DeleteOutcome& outcome) {
    // Mismatch is handled the same way as in marking and attaching; other failures show the
    // store's message.
    if (outcome.result.outcome == records::FileOutcome::Mismatch) {
        listChangedByOthers();
        return;
    }
    if (!outcome.result.ok()) {
        hooks_.inform(QString::fromStdString(outcome.result.message));
        return;
    }
    // Even a successful delete reports the files left in place because they lie outside InBox and
    // OutBox.
    if (outcome.filesKeptOutside > 0)
        hooks_.inform(language_("Files outside InBox and OutBox were kept: %1",
                                "Файлы вне InBox и OutBox сохранены: %1")
                          .arg(outcome.filesKeptOutside));
}

void JournalWindow::deleteSelected() {
    std::vector<std::uint32_t> rows = selectedRows();
    if (rows.empty() || readOnly_)
        return;
    const bool several = rows.size() > 1;
    QString question =
        several ? language_("Delete selected records? (%1)", "Удалить выделенные строки? (%1)")
                      .arg(rows.size())
                : language_("Delete this record?", "Удалить выделенную строку?");
    // Both questions default to No, so pressing Enter alone deletes nothing.
    if (!hooks_.ask(question, false))
        return;
    // Answering No here still deletes the records, just not their files.
    const bool withFiles =
        hooks_.ask(several ? language_("Do you want to delete the corresponding files as well?",
                                       "Удалить также и связаные с ними файлы?")
                           : language_("Do you want to delete the corresponding file as well?",
                                       "Удалить также и связаный с ней файл?"),
                   false);
    DeleteOutcome outcome = deleteRows(store_, model_->rows(), rows, withFiles);
    // Only a successful delete reloads, aiming at the first deleted row's index so the selection
    // stays near where the rows were.
    if (outcome.result.ok())
        refill(static_cast<int>(rows.front()));
    reportDelete(outcome);
}

void JournalWindow::clearLog() {
    // The current row only shows that the list is not empty; clearing does not depend on which row
    // it is.
    if (!currentRow() || readOnly_)
        return;
    // The count in the question is the number of rows shown for the current period.
    if (!hooks_.ask(language_("Delete all the records? (%1 shown)",
                              "Удалить все записи из журнала? (показано %1)")
                        .arg(model_->rowCount()),
                    false))
        return;
    const bool withFiles =
        hooks_.ask(language_("Do you want to delete the corresponding files as well?",
                             "Удалить также и связанные с ними файлы?"),
                   false);
    // The wait cursor covers both the clear and the reload, and is restored before any notice.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    DeleteOutcome outcome = clearGroup(store_, group_, withFiles);
    refill();
    QApplication::restoreOverrideCursor();
    reportDelete(outcome);
}

void JournalWindow::exportSelected() {
    std::vector<std::uint32_t> rows = selectedRows();
    if (rows.empty())
        return;
    std::optional<std::string> file = hooks_.chooseExportFile(settings_.installFolder().string());
    if (!file)
        return;
    // Cancelling the moment dialog still exports, using each record's own date and time.
    std::optional<ExportMoment> moment = hooks_.chooseMoment();
    TaskExport exported = exportTasks(model_->rows(), rows, moment);
    // The whole file is replaced, even when every row was skipped and the text is empty.
    Status written = replaceFileContent(*file, exported.text, 0644);
    if (!written) {
        hooks_.inform(QString::fromStdString(written.message()));
        return;
    }
    if (exported.skipped > 0)
        hooks_.inform(language_("Rows skipped (no document or fax number): %1",
                                "Пропущено строк (нет документа или номера факса): %1")
                          .arg(exported.skipped));
}

void JournalWindow::forwardSelected() {
    std::optional<int> row = currentRow();
    if (!row)
        return;
    const auto r = static_cast<std::uint32_t>(*row);
    // The dialog is offered the record's remote party reduced to dial characters, or an empty
    // field when it is not a number.
    auto choice = hooks_.chooseForward(dialNumberOf(model_->rows().entry(r).remoteParty).value_or(""));
    if (!choice)
        return;
    // forwardAsTask checks the row and its file again, since they may have changed while the
    // dialog was open.
    ForwardOutcome outcome = forwardAsTask(store_, model_->rows(), r, choice->first, choice->second);
    switch (outcome.refusal) {
        case ForwardRefusal::None:
            hooks_.inform(language_("The task was added to the scheduled list.",
                                    "Задание добавлено в список отложенной отправки."));
            break;
        case ForwardRefusal::NoDocument:
            hooks_.inform(language_("The record's file is missing: there is nothing to send.",
                                    "Файл записи отсутствует: отправлять нечего."));
            break;
        case ForwardRefusal::BadNumber:
            hooks_.inform(language_(
                "The fax number may hold only digits, blanks and + - ( ) * # , (up to 30).",
                "Номер факса может содержать только цифры, пробелы и + - ( ) * # , (до 30)."));
            break;
        case ForwardRefusal::BadMoment:
            hooks_.inform(language_("The date or time is not valid.", "Неверная дата или время."));
            break;
        case ForwardRefusal::PathTooLong:
            hooks_.inform(language_("The document's path is too long for the scheduled list.",
                                    "Путь к документу слишком длинный для списка отправки."));
            break;
        case ForwardRefusal::NotStored:
            hooks_.inform(language_("The scheduled list could not be written: %1",
                                    "Не удалось записать список отложенной отправки: %1")
                              .arg(QString::fromStdString(outcome.detail)));
            break;
    }
}

void JournalWindow::showMessage() {
    std::optional<int> row = currentRow();
    if (!row)
        return;
    // The companion is the record's path with its last three characters replaced by "txt".
    fs::path companion = companionPath(model_->rows().path(static_cast<std::uint32_t>(*row)));
    // Without a companion file nothing is shown.
    if (!isOpenableFile(companion))
        return;
    message_->setPlainText(companionText(companion));
    // The pane covers the bottom 80 pixels, and a double click on it hides it again.
    message_->setGeometry(0, height() - 80, width(), 80);
    message_->show();
    message_->raise();
}

void JournalWindow::showContextMenu(const QPoint& position) {
    QModelIndex index = table_->indexAt(position);
    if (!index.isValid())
        return;
    // The row under the pointer becomes selected and current first, so every menu action works on
    // it.
    table_->selectRow(index.row());
    table_->setCurrentIndex(index);
    fs::path companion =
        companionPath(model_->rows().path(static_cast<std::uint32_t>(index.row())));
    QMenu menu(this);
    menu.setObjectName("journalMenu");
    menu.addAction(language_("Open/play", "Открыть/воспроизвести"), this,
                   &JournalWindow::openSelected);
    menu.addAction(language_("Open in main window", "Открыть в главном окне"), this,
                   &JournalWindow::openInConsole);
    menu.addAction(language_("Attach file", "Связать с файлом"), this,
                   &JournalWindow::attachToSelected);
    menu.addAction(language_("Delete", "Удалить"), this, &JournalWindow::deleteSelected);
    menu.addAction(language_("Forward as task…", "Переслать как задание…"), this,
                   &JournalWindow::forwardSelected);
    // The message entry appears only when the companion text file exists.
    if (isOpenableFile(companion))
        menu.addAction(language_("Show message", "Показать сообщение"), this,
                       &JournalWindow::showMessage);
    menu.exec(table_->viewport()->mapToGlobal(position));
}

void JournalWindow::toggleMaximized() {
    const bool toMaximized = !isMaximized();
    imaging::PS(toMaximized ? 6 : 5, "");
    if (toMaximized)
        showMaximized();
    else
        showNormal();
}

void JournalWindow::bringForward() {
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void JournalWindow::saveAndTidy() {
    // The guard limits this work to one run, however often the window is closed.
    if (tidied_)
        return;
    tidied_ = true;
    playback_->stop();
    std::error_code ignored;
    // The group index files written by loading are removed for both logs.
    for (char group : {rj::kIncomingGroup, rj::kOutgoingGroup})
        fs::remove(rj::groupIndexPath(settings_.installFolder(), group), ignored);
    // A minimized window saves no geometry, period or state.
    if (isMinimized())
        return;
    const double dpi = dpiOf(this);
    // Normal-size geometry is saved only while not maximized, so closing a maximized window keeps
    // the earlier normal size for the next start.
    if (!isMaximized()) {
        settings_.set(setting::JX, pixelsToTwips(x(), dpi));
        settings_.set(setting::JY, pixelsToTwips(y(), dpi));
        settings_.set(setting::JWidth, pixelsToTwips(width(), dpi));
        settings_.set(setting::JHeight, pixelsToTwips(height(), dpi));
    }
    settings_.set(setting::LogRange, period_);
    // 2 for maximized and 0 otherwise, as restoreGeometry reads it back.
    settings_.set(setting::JState, isMaximized() ? 2 : 0);
}

void JournalWindow::closeEvent(QCloseEvent* event) {
    saveAndTidy();
    message_->hide();
    event->accept();
    emit finished();
}

void JournalWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Controls are placed at fixed offsets from the edges, so every resize redoes the layout.
    layoutControls();
}

void JournalWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    // The frameless window draws its own 18-pixel caption strip, the same height
    // mouseDoubleClickEvent tests.
    painter.fillRect(QRect(0, 0, width(), 18), QColor(90, 90, 104));
    painter.setPen(Qt::white);
    painter.drawText(QRect(8, 0, width() - 80, 18), Qt::AlignVCenter | Qt::AlignLeft,
                     windowTitle());
}

Qt::Edges JournalWindow::edgesAt(const QPoint& p) const {
    // A point can lie on two edges at once: within 3 pixels of both the left and the top, it gives
    // the top-left corner.
    Qt::Edges edges;
    if (p.x() < kEdge)
        edges |= Qt::LeftEdge;
    if (p.x() >= width() - kEdge)
        edges |= Qt::RightEdge;
    if (p.y() < kEdge)
        edges |= Qt::TopEdge;
    if (p.y() >= height() - kEdge)
        edges |= Qt::BottomEdge;
    return edges;
}

void JournalWindow::mousePressEvent(QMouseEvent* event) {
    Qt::Edges edges = edgesAt(event->position().toPoint());
    // A press on an edge hands the resize to the window system, except while maximized.
    if (event->button() == Qt::LeftButton && edges && windowHandle() && !isMaximized()) {
        windowHandle()->startSystemResize(edges);
        return;
    }
    QWidget::mousePressEvent(event);
}

void JournalWindow::mouseMoveEvent(QMouseEvent* event) {
    Qt::Edges edges = edgesAt(event->position().toPoint());
    // Top-left and bottom-right share one diagonal cursor, the other two corners the other one.
    // Mouse tracking, set in the constructor, delivers these moves without a pressed button.
    if ((edges & (Qt::LeftEdge | Qt::RightEdge)) && (edges & (Qt::TopEdge | Qt::BottomEdge)))
        setCursor(
            (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
                ? Qt::SizeFDiagCursor
                : Qt::SizeBDiagCursor);
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        setCursor(Qt::SizeHorCursor);
    else if (edges)
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void JournalWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->position().y() < 18) {
        toggleMaximized();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void JournalWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            // Esc first stops a playing message; only a second Esc closes the window.
            if (playback_->playing())
                playback_->stop();
            else
                close();
            return;
        case Qt::Key_Delete:
            deleteSelected();
            return;
        case Qt::Key_F1:
            // The help file follows the interface language and opens at kHelpContext.
            imaging::ShHelpDlg(this, language_.english ? "PmhelpE.hlp" : "PmhelpR.hlp",
                               kHelpContext);
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

bool JournalWindow::eventFilter(QObject* watched, QEvent* event) {
    // The table would use these keys itself, so they are taken here and handled as window keys.
    if (event->type() == QEvent::KeyPress && watched == table_) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Delete ||
            key->key() == Qt::Key_F1) {
            keyPressEvent(key);
            return true;
        }
        // Return and Enter in the list open the record, like a double click.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            openSelected();
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick && watched == message_->viewport()) {
        message_->hide();
        return true;
    }
    // Label clicks act on left-button release, and the event still goes on to the base filter.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            if (watched == logLabels_[0])
                showLog(rj::kIncomingGroup);
            else if (watched == logLabels_[1])
                showLog(rj::kOutgoingGroup);
            // The last period label sets 0; the other three set kPeriods[1] to kPeriods[3].
            for (int i = 0; i < 4; ++i)
                if (watched == periodLabels_[i])
                    setPeriod(i == 3 ? 0 : kPeriods[i + 1]);
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace pelmar::journal::ui
