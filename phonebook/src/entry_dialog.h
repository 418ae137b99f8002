// PhrE: the window of one phone book entry, with the dialling codes directory to fill its
// codes from.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <array>
#include <filesystem>

#include "field_edit.h"
#include "pelmar/phonebook/phone_entry.h"

namespace pelmar::phonebook::ui {

class EntryDialog : public QDialog {
    Q_OBJECT
  public:
    EntryDialog(Language language, std::filesystem::path installFolder, const PhoneEntry& entry,
                QWidget* parent = nullptr);
    PhoneEntry entry() const;
    FieldEdit* field(EntryField f) const { return fields_[f]; }
    QComboBox* directoryChoice() const { return directory_; }
    QPushButton* findButton() const { return find_; }

  private:
    void save();
    void findInReference();

    Language language_;
    std::filesystem::path folder_;
    std::array<FieldEdit*, 6> fields_{};
    QComboBox* speed_;
    QComboBox* directory_ = nullptr;
    QPushButton* find_;
};

}  // namespace pelmar::phonebook::ui
