// A line edit for one fixed-width Windows-1251 field: input that would not fit the field's
// bytes, or that the code page lacks, is refused while typing with a tool tip saying why;
// code fields take digits only.
#pragma once

#include <QLineEdit>
#include <QValidator>
#include <cstddef>

#include "ui_text.h"

namespace pelmar::phonebook::ui {

class FieldEdit : public QLineEdit {
    Q_OBJECT
  public:
    FieldEdit(std::size_t width, bool digitsOnly, Language language, QWidget* parent = nullptr);
    std::string utf8() const { return text().toStdString(); }

  private:
    class Validator;
};

}  // namespace pelmar::phonebook::ui
