// CodEd: the editor of one dialling code (city, city code, country code).
#pragma once

#include <QDialog>

#include "field_edit.h"
#include "pelmar/phonebook/phone_entry.h"

namespace pelmar::phonebook::ui {

class CodeEditor : public QDialog {
    Q_OBJECT
  public:
    CodeEditor(Language language, const CodeEntry& entry, QWidget* parent = nullptr);
    CodeEntry entry() const;
    FieldEdit* cityEdit() const { return city_; }
    FieldEdit* cityCodeEdit() const { return cityCode_; }
    FieldEdit* countryCodeEdit() const { return countryCode_; }

  private:
    void save();
    Language language_;
    FieldEdit* city_;
    FieldEdit* cityCode_;
    FieldEdit* countryCode_;
};

}  // namespace pelmar::phonebook::ui
