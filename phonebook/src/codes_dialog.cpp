/*
 * Shows one dialling-code list, Russia or international, in a grid sorted by a chosen column. From
 * this grid an entry can be added, edited, deleted, searched or picked, and the list can be
 * restored from the shipped codes. Each change writes through store_ and then calls load, which
 * reopens the list in the current sort order and reselects a row. Typed keys build search_, and
 * searchChanged jumps to the first matching row. Picking stores the decoded row in picked_ and
 * accepts the dialog; Select, Enter and Close also delete the list's index file.
 */
#include "codes_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "code_editor.h"
#include "list_messages.h"
#include "pelmar/imaging/ui/help.h"
#include "pelmar/phonebook/entry_text.h"
#include "pelmar/phonebook/list_file.h"
#include "pelmar/phonebook/row_search.h"
#include "pelmar/phonebook/shipped_codes.h"
#include "pelmar/platform/codepage.h"
#include "pelmar/platform/data_paths.h"
#include "pelmar/platform/shipped_data.h"
#include "pelmar/records/record_kind.h"

namespace pelmar::phonebook::ui {

namespace {

// Passed to the help viewer as the context for this dialog.
constexpr int kHelpContext = 180;
// Grid columns: city, country code, city code; their sort keys.
constexpr int kKeyOfColumn[3] = {1, 3, 2};
// The inverse of kKeyOfColumn. Index 0 is unused, key 1 is column 0, key 2 is column 2 and key 3
// is column 1.
constexpr int kColumnOfKey[4] = {0, 0, 2, 1};

}  // namespace

CodesDialog::CodesDialog(Language language, const std::filesystem::path& installFolder, int kind,
                         QWidget* parent)
    : QDialog(parent),
      language_(language),
      folder_(installFolder),
      kind_(kind),
      store_(installFolder) {
    setObjectName("Codes");
    setWindowTitle(kind == kCodesRussiaKind
                       ? language("Dialling codes: Russia", "Коды: Россия")
                       : language("Dialling codes: international", "Коды: Зарубежье"));
    grid_ = new ListGrid(this);
    model_ = new ListModel(
        store_, kind, {kCodeFields[City], kCodeFields[CodeCountry], kCodeFields[CodeCity]}, this);
    model_->setHeaders({language("City", "Город"), language("St. code", "Код стр."),
                        language("City code", "Код гор.")});
    grid_->setModel(model_);
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    searchLabel_ = new QLabel(this);
    searchLabel_->setObjectName("search");

    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* name, const char* en, const char* ru, const char* tipEn,
                      const char* tipRu) {
        auto* b = new QPushButton(language(en, ru), this);
        b->setObjectName(name);
        b->setToolTip(language(tipEn, tipRu));
        b->setAutoDefault(false);
        buttons->addWidget(b);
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
    QPushButton* restore = button("restore", "Restore list", "Восстановить список",
                                  "Replace this list with the codes shipped with Pelmar",
                                  "Заменить список кодами, поставляемыми с Pelmar");
    buttons->addStretch();
    QPushButton* close = button("close", "Close", "Закрыть", "Close", "Закрыть");
    // Only these three buttons write to the list, so load disables only them when the list cannot
    // be changed.
    changeButtons_ = {add, edit, remove};

    connect(add, &QPushButton::clicked, this, &CodesDialog::addCode);
    connect(edit, &QPushButton::clicked, this, &CodesDialog::editCode);
    connect(remove, &QPushButton::clicked, this, &CodesDialog::deleteCodes);
    // Select and Enter pick and remove the index file; a double click picks and keeps it.
    connect(select, &QPushButton::clicked, this, [this] { pick(true); });
    connect(restore, &QPushButton::clicked, this, &CodesDialog::restoreShipped);
    connect(close, &QPushButton::clicked, this, &CodesDialog::closeWithoutPick);
    connect(grid_, &ListGrid::insertPressed, this, &CodesDialog::addCode);
    connect(grid_, &ListGrid::editPressed, this, &CodesDialog::editCode);
    connect(grid_, &ListGrid::deletePressed, this, &CodesDialog::deleteCodes);
    connect(grid_, &ListGrid::enterPressed, this, [this] { pick(true); });
    connect(grid_, &QTableView::doubleClicked, this, [this] { pick(false); });
    // Escape rejects without removing the index file, unlike the Close button.
    connect(grid_, &ListGrid::escapePressed, this, &QDialog::reject);
    connect(grid_, &ListGrid::helpPressed, this, [this] {
        imaging::ShHelpDlg(this, language_.english ? "PmhelpE.hlp" : "PmhelpR.hlp", kHelpContext);
    });
    connect(grid_, &ListGrid::backspacePressed, this, [this] {
        if (!search_.isEmpty()) {
            search_.chop(1);
            searchChanged();
        }
    });
    connect(grid_, &ListGrid::typed, this, [this](const QString& text) {
        search_ += text;
        searchChanged();
    });
    // A click in the grid starts a new search from nothing.
    connect(grid_, &ListGrid::clickedInside, this, [this] {
        search_.clear();
        searchLabel_->clear();
    });
    connect(grid_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &CodesDialog::sortByColumn);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_);
    layout->addWidget(searchLabel_);
    layout->addLayout(buttons);
    resize(560, 380);
    load(std::nullopt);
}

std::string CodesDialog::currentRecord() const {
    QModelIndex index = grid_->currentIndex();
    if (!index.isValid())
        return {};
    // Gives the raw record bytes of the current row, or an empty string when there is no current
    // row or the store cannot read it.
    return store_.record(kind_, static_cast<std::uint32_t>(index.row())).value_or(std::string());
}

void CodesDialog::load(std::optional<std::string> selectRecord) {
    // The list is opened in sortKey_ order. Every state other than Ready makes the dialog
    // read-only.
    OpenedList opened = openList(store_, kind_, 0, sortKey_);
    readOnly_ = opened.state != ListState::Ready;
    for (QPushButton* b : changeButtons_)
        b->setEnabled(!readOnly_);
    // The model is told which column holds the current sort key.
    model_->reload(kColumnOfKey[sortKey_]);
    grid_->setColumnShares({2, 1, 1});
    if (opened.state == ListState::Damaged || opened.state == ListState::Failed) {
        std::optional<records::RecordKind> known = records::recordKindOf(kind_);
        showMessage(this,
                    opened.state == ListState::Damaged
                        ? damagedFile(language_, QString::fromStdString(
                                                     records::dataFilePath({}, *known, 0).string()))
                        : QString::fromStdString(opened.message));
    }
    int rows = model_->rowCount();
    if (rows == 0)
        return;
    // Without a record to find, the first row is shown. With one, the first row whose raw bytes
    // equal it is shown, or the last row when no row matches.
    int row = 0;
    if (selectRecord) {
        row = rows - 1;
        for (int r = 0; r < rows; ++r)
            if (store_.record(kind_, r) == *selectRecord) {
                row = r;
                break;
            }
    }
    grid_->showRow(row);
}

void CodesDialog::sortByColumn(int column) {
    // A click on the column already sorted, or outside the three columns, changes nothing.
    if (column < 0 || column > 2 || kKeyOfColumn[column] == sortKey_)
        return;
    sortKey_ = kKeyOfColumn[column];
    // The current record is reselected after sorting, so the same code stays in view even though
    // its row number changes.
    std::string current = currentRecord();
    load(current.empty() ? std::nullopt : std::optional<std::string>(current));
}

void CodesDialog::searchChanged() {
    searchLabel_->setText(search_);
    int rows = model_->rowCount();
    if (rows == 0)
        return;
    // Key 3, country code, is never searched; typing just goes back to the first row.
    if (sortKey_ == 3) {
        grid_->showRow(0);
        return;
    }
    std::string search = fittedText(search_.toStdString(), 256);
    // A search that cannot be converted to Windows-1251 becomes empty, which lands on row 0.
    std::string bytes = utf8ToCp1251(search).value_or(std::string());
    int column = kColumnOfKey[sortKey_];
    // The cell lives outside the lambda so the string_view it returns stays valid until searchRow
    // asks for the next row.
    std::string cell;
    std::optional<std::uint32_t> row = searchRow(
        static_cast<std::uint32_t>(rows),
        [&](std::uint32_t r) {
            cell = model_->cellBytes(static_cast<int>(r), column);
            return std::string_view(cell);
        },
        bytes);
    // rows is above zero here, so searchRow always has a row.
    grid_->showRow(static_cast<int>(*row));
}

void CodesDialog::addCode() {
    if (readOnly_)
        return;
    CodeEditor editor(language_, {}, this);
    if (editor.exec() != QDialog::Accepted)
        return;
    std::optional<std::string> record = encodeCodeEntry(editor.entry());
    // The record is added first and the list is then reloaded and reselected. load runs even after
    // a failure, so the grid shows what is actually stored.
    records::FileResult added = store_.addRec(kind_, *record);
    if (!added.ok())
        showMessage(this, QString::fromStdString(added.message));
    load(record);
}

void CodesDialog::editCode() {
    if (readOnly_ || !grid_->currentIndex().isValid())
        return;
    // The row is taken before the editor opens and is the row replaceRow writes to.
    std::uint32_t row = static_cast<std::uint32_t>(grid_->currentIndex().row());
    CodeEditor editor(language_, decodeCodeEntry(currentRecord()), this);
    if (editor.exec() != QDialog::Accepted)
        return;
    std::optional<std::string> record = encodeCodeEntry(editor.entry());
    records::FileResult changed = replaceRow(store_, kind_, row, *record);
    // Mismatch and OutOfRange get the changed-elsewhere message instead of the store's own text.
    if (changed.outcome == records::FileOutcome::Mismatch ||
        changed.outcome == records::FileOutcome::OutOfRange)
        showMessage(this, changedElsewhere(language_));
    else if (!changed.ok())
        showMessage(this, QString::fromStdString(changed.message));
    load(record);
}

void CodesDialog::deleteCodes() {
    if (readOnly_ || model_->rowCount() == 0 || !grid_->currentIndex().isValid())
        return;
    auto [first, last] = grid_->selectedRange();
    // The plural question is asked when more than one row is selected.
    if (!askYesNo(this, deleteQuestion(language_, last > first)))
        return;
    records::FileResult removed = deleteRows(store_, kind_, first, last);
    if (removed.outcome == records::FileOutcome::Mismatch ||
        removed.outcome == records::FileOutcome::OutOfRange)
        showMessage(this, changedElsewhere(language_));
    else if (!removed.ok())
        showMessage(this, QString::fromStdString(removed.message));
    load(std::nullopt);
    // After the reload, the row at first is shown, or the new last row when the deletion removed
    // the end of the list.
    grid_->showRow(std::min(first, model_->rowCount() - 1));
}

void CodesDialog::pick(bool removeIndex) {
    if (!grid_->currentIndex().isValid())
        return;
    picked_ = decodeCodeEntry(currentRecord());
    if (removeIndex)
        removeIndexFile();
    accept();
}

void CodesDialog::closeWithoutPick() {
    removeIndexFile();
    reject();
}

void CodesDialog::removeIndexFile() {
    std::error_code ignored;
    std::optional<records::RecordKind> known = records::recordKindOf(kind_);
    // Errors are ignored; a missing index file is not a problem here.
    std::filesystem::remove(records::indexFilePath(folder_, *known, 0), ignored);
}

void CodesDialog::restoreShipped() {
    if (!askYesNo(this, language_("Replace this list with the codes shipped with Pelmar? "
                                  "Codes you added will be lost.",
                                  "Заменить список кодами, поставляемыми с Pelmar? "
                                  "Добавленные вами коды будут утеряны.")))
        return;
    // replace is true, so the installed list is overwritten even though it exists.
    Status restored = installShippedCodes(folder_, shippedDataFolder() / "codes", kind_, true);
    if (!restored)
        showMessage(this, QString::fromStdString(describe(restored, language_.english)));
    // The dialog reloads even after a failed restore, so the grid matches the file.
    load(std::nullopt);
}

}  // namespace pelmar::phonebook::ui
