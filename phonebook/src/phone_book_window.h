// The phone book's main window: the entries of one section in a grid, found by typing or by
// the letter bar, edited in the entry window, and handed to the console for dialling.
#pragma once

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "list_grid.h"
#include "list_model.h"
#include "pelmar/phonebook/hand_over.h"
#include "pelmar/phonebook/sections.h"
#include "pelmar/platform/settings.h"
#include "pelmar/records/record_store.h"
#include "ui_text.h"

namespace pelmar::phonebook::ui {

class PhoneBookWindow : public QWidget {
    Q_OBJECT
  public:
    // `consoleCommand`: how the console is started when it is not running.
    PhoneBookWindow(Settings settings, std::vector<std::string> consoleCommand,
                    QWidget* parent = nullptr);

    // Adds the contacts of a vCard or CSV file to the section and shows the summary.
    void importFrom(const QString& path);
    // Writes the section's entries to a vCard (CSV for a ".csv" name) file.
    void exportTo(const QString& path);

    // "AddItem": the section list first, then a filled entry window.
    void addItem(const AddItem& item);

    ListGrid* grid() const { return grid_; }
    ListModel* model() const { return model_; }
    QLabel* searchLabel() const { return searchLabel_; }
    QLabel* sectionLabel() const { return sectionLabel_; }
    QListWidget* sectionList() const { return sectionList_; }
    const std::vector<QToolButton*>& letterButtons() const { return letters_; }
    int section() const { return section_; }
    int sortKey() const { return sortKey_; }
    bool readOnly() const { return readOnly_; }
    // Whole bytes of the entry on a row.
    std::optional<PhoneEntry> entryAt(int row) const;

  signals:
    // The program ends (after handing an entry over, or closed).
    void finished();

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* buildTopBar();
    QWidget* buildLetterBar();
    void load(std::optional<std::string> selectRecord = std::nullopt);
    void sortByColumn(int column);
    void searchChanged();
    void letterClicked(int index);
    void addEntry(const PhoneEntry& filled);
    void editEntry();
    void deleteEntries();
    void handOver();
    void newSection();
    void deleteSection();
    void showSectionList(std::function<void()> afterClose = {});
    void sectionListClosed();
    void showSectionName();
    void closeProgram();
    void reportChange(const records::FileResult& result);

    Settings settings_;
    Language language_;
    std::vector<std::string> consoleCommand_;
    records::RecordStore store_;
    SectionNames sections_;
    int section_ = 0;
    int sortKey_ = 1;
    QString search_;
    bool readOnly_ = false;
    bool closing_ = false;
    std::function<void()> afterSectionList_;

    ListGrid* grid_;
    ListModel* model_;
    QLabel* searchLabel_;
    QLabel* sectionLabel_;
    QListWidget* sectionList_;
    QToolButton* sectionListButton_;
    std::vector<QToolButton*> letters_;
    QList<QAbstractButton*> changeButtons_;
};

}  // namespace pelmar::phonebook::ui
