// NewPB: asks the name of a new section.
#pragma once

#include <QDialog>

#include "field_edit.h"

namespace pelmar::phonebook::ui {

class SectionDialog : public QDialog {
    Q_OBJECT
  public:
    SectionDialog(Language language, const QString& proposal, QWidget* parent = nullptr);
    QString name() const { return edit_->text(); }
    FieldEdit* edit() const { return edit_; }

  private:
    FieldEdit* edit_;
};

}  // namespace pelmar::phonebook::ui
