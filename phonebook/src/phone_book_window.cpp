/*
 * This frameless, fixed-size window shows one section of the phone book. The grid's model reads
 * rows straight from the record store. Buttons and grid signals lead to add, edit, delete and
 * hand-over; each change writes through the store and then calls load, which reopens the section
 * in the current sort order and puts the cursor back. The section popup, the letter bar and
 * type-ahead search move the cursor within the sort column. closeProgram stores the window's place
 * and last section and removes the index files.
 */
#include "phone_book_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QScreen>
#include <QVBoxLayout>

#include "entry_dialog.h"
#include "list_messages.h"
#include "pelmar/imaging/ui/help.h"
#include "pelmar/imaging/ui/window_gestures.h"
#include "pelmar/phonebook/console_link.h"
#include "pelmar/phonebook/contact_exchange.h"
#include "pelmar/phonebook/entry_text.h"
#include "pelmar/phonebook/list_file.h"
#include "pelmar/phonebook/row_search.h"
#include "pelmar/phonebook/shipped_codes.h"
#include "pelmar/platform/codepage.h"
#include "pelmar/platform/data_paths.h"
#include "pelmar/platform/file_lock.h"
#include "pelmar/platform/twips.h"
#include "pelmar/records/record_kind.h"
#include "section_dialog.h"

namespace pelmar::phonebook::ui {

namespace fs = std::filesystem;

namespace {

// The window size in pixels, also passed to RectRegion and used to centre the window on first
// start.
constexpr int kWidth = 600;
constexpr int kHeight = 415;
constexpr int kHelpContext = 170;
// Relative widths of the six columns, summing to 24, in the same order as the headers.
constexpr int kColumnShares[6] = {5, 4, 5, 3, 3, 4};
// The Russian letter bar, one button per entry. In English only the first 26 slots are used, for A
// to Z.
const char* const kRussianLetters[28] = {"А", "Б", "В", "Г", "Д", "Е", "Ж", "З", "И", "К",
                                         "Л", "М", "Н", "О", "П", "Р", "С", "Т", "У", "Ф",
                                         "Х", "Ц", "Ч", "Ш", "Щ", "Э", "Ю", "Я"};

// Both outcomes mean the file no longer matches what was loaded, so both get the changed-elsewhere
// message rather than the raw one.
bool isChangedElsewhere(const records::FileResult& result) {
    return result.outcome == records::FileOutcome::Mismatch ||
           result.outcome == records::FileOutcome::OutOfRange;
}

}  // namespace

PhoneBookWindow::PhoneBookWindow(Settings settings, std::vector<std::string> consoleCommand,
                                 QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint),
      settings_(std::move(settings)),
      language_{settings_.english()},
      consoleCommand_(std::move(consoleCommand)),
      store_(settings_.installFolder()) {
    setObjectName("Lindex");
    setWindowTitle(language_("Phone book", "Телефонная книга"));
    setFixedSize(kWidth, kHeight);
    grid_ = new ListGrid(this);
    // The first six entry fields become the grid columns. The header list below must keep the same
    // order. sortKey_ is this column index plus one.
    std::vector<FieldSpan> columns(kEntryFields.begin(), kEntryFields.begin() + 6);
    model_ = new ListModel(store_, kPhoneBookKind, columns, this);
    model_->setHeaders({language_("Name", "ФИО"), language_("Position", "Должность"),
                        language_("Company", "Организация"), language_("St. code", "Код стр."),
                        language_("City code", "Код гор."), language_("Phone/Fax", "Тел./Факс")});
    grid_->setModel(model_);
    searchLabel_ = new QLabel(this);
    searchLabel_->setObjectName("search");

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(searchLabel_, 1);
    // Buttons never take focus, so the list keys keep going to the grid.
    auto button = [&](const char* name, const char* en, const char* ru, const char* tipEn,
                      const char* tipRu) {
        auto* b = new QPushButton(language_(en, ru), this);
        b->setObjectName(name);
        b->setToolTip(language_(tipEn, tipRu));
        b->setFocusPolicy(Qt::NoFocus);
        bottom->addWidget(b);
        return b;
    };
    QPushButton* add =
        button("add", "Add", "Добавить", "Add record <Insert>", "Добавить строку <Insert>");
    QPushButton* edit =
        button("edit", "Edit", "Изменить", "Edit record <F2>", "Редактировать строку <F2>");
    QPushButton* remove =
        button("delete", "Delete", "Удалить", "Delete record <Delete>", "Удалить строку <Delete>");
    QPushButton* select =
        button("select", "Select", "Выбрать", "Select record <Enter>", "Выбрать строку <Enter>");
    QPushButton* help = button("help", "Help", "Справка", "Help <F1>", "Справка <F1>");
    // These three buttons are disabled by load whenever the list opens read-only.
    changeButtons_ = {add, edit, remove};

    auto* middle = new QHBoxLayout;
    middle->setSpacing(2);
    middle->addWidget(buildLetterBar());
    middle->addWidget(grid_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 8);
    layout->setSpacing(4);
    layout->addWidget(buildTopBar());
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);

    // As a Popup, the list closes when the user clicks elsewhere. The event filter installed below
    // turns every hide into a section reload.
    sectionList_ = new QListWidget(this);
    sectionList_->setWindowFlags(Qt::Popup);
    sectionList_->setObjectName("sections");
    // A click only records the chosen section. The reload happens through the hide event, which
    // leads to sectionListClosed.
    connect(sectionList_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        section_ = item->data(Qt::UserRole).toInt();
        sectionList_->hide();
    });
    sectionList_->installEventFilter(this);

    auto openHelp = [this] {
        imaging::ShHelpDlg(this, language_.english ? "PmhelpE.hlp" : "PmhelpR.hlp", kHelpContext);
    };
    connect(add, &QPushButton::clicked, this, [this] { addEntry({}); });
    connect(edit, &QPushButton::clicked, this, &PhoneBookWindow::editEntry);
    connect(remove, &QPushButton::clicked, this, &PhoneBookWindow::deleteEntries);
    connect(select, &QPushButton::clicked, this, &PhoneBookWindow::handOver);
    connect(help, &QPushButton::clicked, this, openHelp);
    connect(grid_, &ListGrid::insertPressed, this, [this] { addEntry({}); });
    connect(grid_, &ListGrid::editPressed, this, &PhoneBookWindow::editEntry);
    connect(grid_, &ListGrid::deletePressed, this, &PhoneBookWindow::deleteEntries);
    connect(grid_, &ListGrid::enterPressed, this, &PhoneBookWindow::handOver);
    connect(grid_, &QTableView::doubleClicked, this, &PhoneBookWindow::handOver);
    connect(grid_, &ListGrid::escapePressed, this, &PhoneBookWindow::closeProgram);
    connect(grid_, &ListGrid::helpPressed, this, openHelp);
    connect(grid_, &ListGrid::backspacePressed, this, [this] {
        // Backspace on an empty search is ignored.
        if (!search_.isEmpty()) {
            search_.chop(1);
            searchChanged();
        }
    });
    connect(grid_, &ListGrid::typed, this, [this](const QString& text) {
        search_ += text;
        searchChanged();
    });
    // A click in the grid ends type-ahead: the search text is cleared and the section popup is
    // closed.
    connect(grid_, &ListGrid::clickedInside, this, [this] {
        search_.clear();
        searchLabel_->clear();
        sectionList_->hide();
    });
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &PhoneBookWindow::sortByColumn);

    // Start-up: the section names, the window's place, the last section.
    Status sectionsRead = Status::success();
    sections_ = loadSections(settings_.installFolder(), &sectionsRead);
    // The stored last section is checked against the sections that exist now before it is used.
    section_ = sections_.validated(settings_.get(setting::LastSection));
    double dpi = 96;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen)
        dpi = screen->logicalDotsPerInchX();
    std::optional<int> x = settings_.get(setting::PBWinX);
    std::optional<int> y = settings_.get(setting::PBWinY);
    // Stored coordinates are in twips and are converted at the screen's DPI. Without them the
    // window is centred. For example, on a 1920x1080 screen it goes to (660, 340): half the screen
    // minus 300 and 200, which are half of 600 and about half of 415.
    QRect available = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    move(x ? twipsToPixels(*x, dpi) : available.width() / 2 - 300,
         y ? twipsToPixels(*y, dpi) : available.height() / 2 - 200);
    imaging::RectRegion(this, kWidth, kHeight);
    imaging::ui::makeDraggableByTopStrip(this);
    showSectionName();
    // The section name is shown before load so that any message load raises already has the right
    // section behind it.
    load();
    grid_->setFocus();
}

QWidget* PhoneBookWindow::buildTopBar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(language_("<b>Phone book</b>", "<b>Телефонная книга</b>"), bar);
    sectionLabel_ = new QLabel(bar);
    sectionLabel_->setObjectName("section");
    auto tool = [&](const char* name, const QString& text, const QString& tip) {
        auto* b = new QToolButton(bar);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(tip);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    QToolButton* plus = tool("newSection", "+", language_("New section", "Новый раздел"));
    QToolButton* minus = tool("deleteSection", "-", language_("Delete section", "Удалить раздел"));
    sectionListButton_ =
        tool("selectSection", QStringLiteral("▾"), language_("Select section", "Выбрать раздел"));
    QToolButton* exchange =
        tool("exchange", QStringLiteral("⋯"), language_("Address books", "Адресные книги"));
    auto* exchangeMenu = new QMenu(exchange);
    exchangeMenu->addAction(language_("Import…", "Импорт…"), this, [this] {
        QString path = QFileDialog::getOpenFileName(this, language_("Import…", "Импорт…"), {},
                                                    "vCard (*.vcf *.vcard);;CSV (*.csv)");
        if (!path.isEmpty())
            importFrom(path);
    });
    exchangeMenu->addAction(language_("Export…", "Экспорт…"), this, [this] {
        QString path = QFileDialog::getSaveFileName(this, language_("Export…", "Экспорт…"), {},
                                                    "vCard (*.vcf);;CSV (*.csv)");
        if (!path.isEmpty())
            exportTo(path);
    });
    exchange->setMenu(exchangeMenu);
    exchange->setPopupMode(QToolButton::InstantPopup);
    QToolButton* minimise = tool("minimise", "_", language_("Minimise", "Свернуть"));
    QToolButton* close = tool("close", QStringLiteral("×"), language_("Close", "Закрыть"));
    row->addWidget(title);
    row->addSpacing(16);
    row->addWidget(sectionLabel_, 1);
    row->addWidget(plus);
    row->addWidget(minus);
    row->addWidget(sectionListButton_);
    row->addWidget(exchange);
    row->addSpacing(16);
    row->addWidget(minimise);
    row->addWidget(close);
    connect(plus, &QToolButton::clicked, this, &PhoneBookWindow::newSection);
    connect(minus, &QToolButton::clicked, this, &PhoneBookWindow::deleteSection);
    connect(sectionListButton_, &QToolButton::clicked, this, [this] { showSectionList(); });
    connect(minimise, &QToolButton::clicked, this, &QWidget::showMinimized);
    connect(close, &QToolButton::clicked, this, &PhoneBookWindow::closeProgram);
    return bar;
}

QWidget* PhoneBookWindow::buildLetterBar() {
    auto* bar = new QWidget(this);
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (int i = 0; i < 28; ++i) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QStringLiteral("letter%1").arg(i));
        // In English, slots 26 and 27 get no text and are hidden below. Their empty text also
        // makes letterClicked return early.
        b->setText(language_.english ? (i < 26 ? QString(QChar('A' + i)) : QString())
                                     : QString::fromUtf8(kRussianLetters[i]));
        b->setCheckable(true);
        // Auto-exclusive checkable buttons act as a radio group, so at most one letter shows as
        // pressed.
        b->setAutoExclusive(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(18, 11);
        QFont small = b->font();
        small.setPixelSize(9);
        b->setFont(small);
        b->setVisible(!language_.english || i < 26);
        connect(b, &QToolButton::clicked, this, [this, i] { letterClicked(i); });
        column->addWidget(b);
        letters_.push_back(b);
    }
    column->addStretch();
    return bar;
}

// Returns nothing when the store has no record at that row.
std::optional<PhoneEntry> PhoneBookWindow::entryAt(int row) const {
    std::optional<std::string> record =
        store_.record(kPhoneBookKind, static_cast<std::uint32_t>(row));
    if (!record)
        return std::nullopt;
    return decodeEntry(*record);
}

// Opens the current section in the current sort order. An old-layout file can be converted if the
// user agrees, after which it is opened again. The list is read-only unless the open ends Ready.
// When selectRecord is given, the cursor goes to the row with exactly those bytes; if none
// matches, it goes to the last row.
void PhoneBookWindow::load(std::optional<std::string> selectRecord) {
    OpenedList opened = openList(store_, kPhoneBookKind, section_, sortKey_);
    QString fileName = QString::fromStdString(sectionFileName(section_));
    if (opened.state == ListState::OldLayout) {
        QString question =
            language_.english
                ? fileName + QStringLiteral(" has wrong structure. Do you want to convert it?")
                : QStringLiteral("Неверная структура файла ") + fileName +
                      QStringLiteral(". Сконвертировать файл?");
        fs::path file = settings_.installFolder() / sectionFileName(section_);
        if (askYesNo(this, question)) {
            if (Status converted = convertOldLayout(file); !converted)
                showMessage(this, QString::fromStdString(describe(converted, language_.english)));
            opened = openList(store_, kPhoneBookKind, section_, sortKey_);
        }
    }
    readOnly_ = opened.state != ListState::Ready;
    for (QAbstractButton* b : changeButtons_)
        b->setEnabled(!readOnly_);
    if (opened.state == ListState::OldLayout)
        store_.closeDB(
            kPhoneBookKind);  // not converted: shown read-only, never as 301-byte entries
    // The header of the sort column is drawn red.
    model_->reload(sortKey_ - 1);
    grid_->setColumnShares({std::begin(kColumnShares), std::end(kColumnShares)});
    if (opened.state == ListState::Damaged)
        showMessage(this, damagedFile(language_, fileName));
    else if (opened.state == ListState::Failed)
        showMessage(this, QString::fromStdString(opened.message));
    int rows = model_->rowCount();
    if (rows == 0)
        return;
    int row = 0;
    if (selectRecord) {
        row = rows - 1;
        for (int r = 0; r < rows; ++r)
            if (store_.record(kPhoneBookKind, r) == *selectRecord) {
                row = r;
                break;
            }
    }
    grid_->showRow(row);
}

void PhoneBookWindow::sortByColumn(int column) {
    // Clicking the column that is already the sort column does nothing. Clicking column 2 sets
    // sortKey_ to 3.
    if (column < 0 || column > 5 || column + 1 == sortKey_)
        return;
    sortKey_ = column + 1;
    // The current record's bytes are kept so load can put the cursor back on it after re-sorting.
    std::optional<std::string> current;
    if (grid_->currentIndex().isValid())
        current = store_.record(kPhoneBookKind, grid_->currentIndex().row());
    load(current);
}

void PhoneBookWindow::searchChanged() {
    searchLabel_->setText(search_);
    int rows = model_->rowCount();
    if (rows == 0)
        return;
    // The search text is cut down by fittedText with 256 and converted to Windows-1251 so it
    // compares with the raw field bytes. Text the code page cannot hold becomes an empty search
    // string.
    std::string bytes =
        utf8ToCp1251(fittedText(search_.toStdString(), 256)).value_or(std::string());
    std::string cell;
    // Only the sort column is searched, since searchRow is handed that column's cells.
    std::optional<std::uint32_t> row = searchRow(
        static_cast<std::uint32_t>(rows),
        [&](std::uint32_t r) {
            cell = model_->cellBytes(static_cast<int>(r), sortKey_ - 1);
            return std::string_view(cell);
        },
        bytes);
    grid_->showRow(static_cast<int>(*row));
}

void PhoneBookWindow::letterClicked(int index) {
    int rows = model_->rowCount();
    // Letters work only while the list is sorted by one of the first three columns (name,
    // position, company). For the code and phone columns they do nothing.
    if (rows == 0 || sortKey_ > 3)
        return;
    std::string letter =
        utf8ToCp1251(letters_[index]->text().toStdString()).value_or(std::string());
    if (letter.empty())
        return;
    std::string cell;
    std::optional<std::uint32_t> row = letterRow(
        static_cast<std::uint32_t>(rows),
        [&](std::uint32_t r) {
            cell = model_->cellBytes(static_cast<int>(r), sortKey_ - 1);
            return std::string_view(cell);
        },
        static_cast<unsigned char>(letter[0]));
    grid_->showRow(static_cast<int>(*row));
}

void PhoneBookWindow::reportChange(const records::FileResult& result) {
    // Success shows nothing. Otherwise the store's own message is shown, unless the file was
    // changed by another program.
    if (isChangedElsewhere(result))
        showMessage(this, changedElsewhere(language_));
    else if (!result.ok())
        showMessage(this, QString::fromStdString(result.message));
}

void PhoneBookWindow::addEntry(const PhoneEntry& filled) {
    if (readOnly_)
        return;
    PhoneEntry start = filled;
    // A new entry's Speed field starts as "Auto" unless the caller already filled it in.
    if (start[Speed].empty())
        start[Speed] = "Auto";
    EntryDialog dialog(language_, settings_.installFolder(), start, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    std::optional<std::string> record = encodeEntry(dialog.entry());
    records::FileResult added = store_.addRec(kPhoneBookKind, *record);
    reportChange(added);
    // The list is reloaded even after a failed write, so the grid shows what the file really
    // holds. The new record is selected if it is there.
    load(record);
}

void PhoneBookWindow::editEntry() {
    if (readOnly_ || !grid_->currentIndex().isValid())
        return;
    int row = grid_->currentIndex().row();
    EntryDialog dialog(language_, settings_.installFolder(), *entryAt(row), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    std::optional<std::string> record = encodeEntry(dialog.entry());
    // replaceRow works on the row's position in the loaded set, so the row number must still refer
    // to what the dialog was opened on.
    reportChange(replaceRow(store_, kPhoneBookKind, static_cast<std::uint32_t>(row), *record));
    load(record);
}

void PhoneBookWindow::deleteEntries() {
    if (readOnly_ || model_->rowCount() == 0 || !grid_->currentIndex().isValid())
        return;
    // The whole contiguous range from the cursor to the other end of the selection is deleted. The
    // plural question is used when it spans more than one row.
    auto [first, last] = grid_->selectedRange();
    if (!askYesNo(this, deleteQuestion(language_, last > first)))
        return;
    reportChange(deleteRows(store_, kPhoneBookKind, first, last));
    load();
    // The cursor goes to the row now at the first deleted position, or to the last row if the list
    // became shorter. An emptied list gives -1, which showRow ignores.
    grid_->showRow(std::min(first, model_->rowCount() - 1));
}

void PhoneBookWindow::handOver() {
    if (!grid_->currentIndex().isValid())
        return;
    std::optional<PhoneEntry> entry = entryAt(grid_->currentIndex().row());
    if (!entry)
        return;
    HandOver result =
        handOverToConsole(settings_.installFolder(), dialPayload(*entry), consoleCommand_);
    if (!result.done) {
        QString reason = QString::fromStdString(result.error);
        showMessage(this, language_.english
                              ? QStringLiteral("The console could not be started: ") + reason
                              : QStringLiteral("Не удалось запустить консоль: ") + reason);
        return;
    }
    closeProgram();
}

void PhoneBookWindow::newSection() {
    std::optional<int> number = sections_.lowestFree();
    // No free section number means every one is taken.
    if (!number) {
        showMessage(this, language_("Number of sections cannot be more than 100",
                                    "Количество разделов не может превышать 100"));
        return;
    }
    SectionDialog dialog(language_, language_("Section ", "Раздел ") + QString::number(*number),
                         this);
    // A cancelled dialog or an empty name creates nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.name().isEmpty())
        return;
    if (Status stored =
            storeSectionName(settings_.installFolder(), *number, dialog.name().toStdString());
        !stored) {
        showMessage(this, QString::fromStdString(describe(stored, language_.english)));
        return;
    }
    sections_ = loadSections(settings_.installFolder());
    // The new section becomes current and starts sorted by the first column.
    section_ = *number;
    sortKey_ = 1;
    showSectionName();
    load();
}

void PhoneBookWindow::deleteSection() {
    // Section 0 is the main section and cannot be deleted.
    if (section_ == 0)
        return;
    if (!askYesNo(this, language_("Are You really sure You want to delete this section?\n"
                                  "All the records it contains will be lost forever!",
                                  "Вы уверены, что хотите удалить этот раздел?\n"
                                  "Все записи при этом будут утеряны!")))
        return;
    std::error_code ignored;
    // A missing file is not an error here. The name is cleared next, and that is what takes the
    // section off the list.
    fs::remove(settings_.installFolder() / sectionFileName(section_), ignored);
    if (Status stored = storeSectionName(settings_.installFolder(), section_, ""); !stored)
        showMessage(this, QString::fromStdString(describe(stored, language_.english)));
    sections_ = loadSections(settings_.installFolder());
    // The current section moves to the nearest remaining section below the deleted one.
    section_ = sections_.nearestBelow(section_);
    showSectionName();
    load();
}

// The popup lists the main section followed by each existing section in number order. Each item
// carries its section number in UserRole. afterClose is kept and run once the popup has closed and
// the section has reloaded.
void PhoneBookWindow::showSectionList(std::function<void()> afterClose) {
    afterSectionList_ = std::move(afterClose);
    sections_ = loadSections(settings_.installFolder());
    sectionList_->clear();
    auto* main = new QListWidgetItem(language_("Main", "Главный"), sectionList_);
    main->setData(Qt::UserRole, 0);
    for (int n = 1; n <= kMaxSection; ++n)
        if (sections_.exists(n)) {
            auto* item =
                new QListWidgetItem(QString::fromStdString(sections_.names[n]), sectionList_);
            item->setData(Qt::UserRole, n);
        }
    // Each item gets 20 pixels plus a 20-pixel margin, up to 300. Three items give 80 pixels. The
    // popup opens just to the right of its button.
    sectionList_->setFixedSize(220, std::min(300, 20 + sectionList_->count() * 20));
    sectionList_->move(sectionListButton_->mapToGlobal(QPoint(sectionListButton_->width(), 0)));
    sectionList_->show();
    sectionList_->setFocus();
}

bool PhoneBookWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == sectionList_ && event->type() == QEvent::Hide)
        QMetaObject::invokeMethod(this, &PhoneBookWindow::sectionListClosed, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void PhoneBookWindow::sectionListClosed() {
    section_ = sections_.validated(section_);
    search_.clear();
    searchLabel_->clear();
    showSectionName();
    load();
    // std::exchange clears the callback before it runs, so each callback runs once even if it
    // reopens the list.
    if (std::function<void()> then = std::exchange(afterSectionList_, {}))
        then();
}

void PhoneBookWindow::showSectionName() {
    sectionLabel_->setText(section_ == 0 ? language_("Main", "Главный")
                                         : QString::fromStdString(sections_.names[section_]));
}

// Read-only lists refuse imports. The file's format is chosen by its extension: .csv means CSV,
// anything else is read as vCard. The section's current entries and the installed dialling codes
// are handed to the importer along with the text.
void PhoneBookWindow::importFrom(const QString& path) {
    if (readOnly_)
        return;
    std::string error;
    std::optional<std::string> text = readWholeFile(path.toStdString(), &error);
    if (!text) {
        showMessage(this, QString::fromStdString(error));
        return;
    }
    std::vector<PhoneEntry> existing;
    for (int row = 0; row < model_->rowCount(); ++row)
        existing.push_back(*entryAt(row));
    std::vector<CodeEntry> codes = installedCodes(settings_.installFolder());
    ImportedContacts read = path.endsWith(".csv", Qt::CaseInsensitive)
                                ? importCsv(*text, codes, existing)
                                : importVCards(*text, codes, existing);
    std::size_t added = 0;
    for (const PhoneEntry& entry : read.entries) {
        records::FileResult result = store_.addRec(kPhoneBookKind, *encodeEntry(entry));
        // A record the store refuses is not fatal. The entry's name and the store's message join
        // the skipped list, and the import goes on.
        if (!result.ok()) {
            read.skipped.push_back(entry[Name] + ": " + result.message);
            continue;
        }
        ++added;
    }
    load();
    QString summary = language_.english ? QStringLiteral("Imported: %1. Skipped: %2.")
                                        : QStringLiteral("Импортировано: %1. Пропущено: %2.");
    // The summary counts added and skipped entries. The skipped reasons, one per line, go in the
    // box's expandable details.
    QMessageBox box(QMessageBox::Information, kMessageTitle,
                    summary.arg(added).arg(read.skipped.size()), QMessageBox::Ok, this);
    QString details;
    for (const std::string& line : read.skipped)
        details += QString::fromStdString(line) + "\n";
    if (!details.isEmpty())
        box.setDetailedText(details);
    box.exec();
}

// Every row of the current section is written. The format follows the extension, and vCard output
// also gets the section's name. The file is written with owner-only permissions (0600).
void PhoneBookWindow::exportTo(const QString& path) {
    std::vector<PhoneEntry> entries;
    for (int row = 0; row < model_->rowCount(); ++row)
        entries.push_back(*entryAt(row));
    std::string section =
        section_ == 0 ? language_("Main", "Главный").toStdString() : sections_.names[section_];
    std::string text = path.endsWith(".csv", Qt::CaseInsensitive)
                           ? exportCsv(entries)
                           : exportVCards(entries, section, 3);
    if (Status written = replaceFileContent(path.toStdString(), text, 0600); !written)
        showMessage(this, QString::fromStdString(describe(written, language_.english)));
}

void PhoneBookWindow::addItem(const AddItem& item) {
    // The window comes to the front first, then the user picks a section. The entry dialog opens
    // with the name and number already filled in, for the section chosen.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    showSectionList([this, item] {
        PhoneEntry filled;
        filled[Name] = item.name;
        filled[Number] = item.number;
        addEntry(filled);
    });
}

void PhoneBookWindow::closeProgram() {
    // close() below leads back here through closeEvent, so this flag stops a second pass.
    if (closing_)
        return;
    closing_ = true;
    std::error_code ignored;
    const fs::path& folder = settings_.installFolder();
    // Index files are removed for every section number from the main section up to kMaxSection,
    // whether or not the section exists.
    for (int n = 0; n <= kMaxSection; ++n)
        fs::remove(records::indexFilePath(folder, records::RecordKind::PhoneBook, n), ignored);
    double dpi = screen() ? screen()->logicalDotsPerInchX() : 96;
    // The position is stored in twips at the current screen's DPI, the same unit start-up converts
    // back from.
    settings_.set(setting::PBWinX, pixelsToTwips(x(), dpi));
    settings_.set(setting::PBWinY, pixelsToTwips(y(), dpi));
    settings_.set(setting::LastSection, section_);
    close();
    emit finished();
}

void PhoneBookWindow::closeEvent(QCloseEvent* event) {
    sectionList_->hide();
    // A close that did not come from closeProgram, such as one from the window manager, is routed
    // through it so the settings are still saved.
    if (!closing_) {
        closeProgram();
        return;
    }
    event->accept();
}

}  // namespace pelmar::phonebook::ui
