// Codes: the dialling codes directory over one list (Russia, kind 2, or international, kind
// 4), from which an entry's city and country codes are picked.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <filesystem>
#include <optional>

#include "list_grid.h"
#include "list_model.h"
#include "pelmar/phonebook/phone_entry.h"
#include "pelmar/records/record_store.h"
#include "ui_text.h"

namespace pelmar::phonebook::ui {

class CodesDialog : public QDialog {
    Q_OBJECT
  public:
    CodesDialog(Language language, const std::filesystem::path& installFolder, int kind,
                QWidget* parent = nullptr);

    // What was picked: city code and country code of the row.
    const std::optional<CodeEntry>& picked() const { return picked_; }
    ListGrid* grid() const { return grid_; }
    ListModel* model() const { return model_; }
    int sortKey() const { return sortKey_; }
    QString searchText() const { return search_; }

  private:
    void load(std::optional<std::string> selectRecord);
    void sortByColumn(int column);
    void searchChanged();
    void addCode();
    void editCode();
    void deleteCodes();
    void pick(bool removeIndex);
    void closeWithoutPick();
    void restoreShipped();
    void removeIndexFile();
    std::string currentRecord() const;

    Language language_;
    std::filesystem::path folder_;
    int kind_;
    records::RecordStore store_;
    ListGrid* grid_;
    ListModel* model_;
    QLabel* searchLabel_;
    QList<QPushButton*> changeButtons_;
    int sortKey_ = 1;
    QString search_;
    bool readOnly_ = false;
    std::optional<CodeEntry> picked_;
};

}  // namespace pelmar::phonebook::ui
