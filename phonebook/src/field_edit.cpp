/*
 * The validator checks every edit of a FieldEdit before Qt applies it. Digit-only fields first
 * refuse anything that is not all digits. Otherwise fieldFit judges the whole text against the
 * field's byte width and code page. A refusal shows a tool tip just below the edit, in the
 * window's language, and returns Invalid so the edit keeps its previous text.
 */
#include "field_edit.h"

#include <QToolTip>

#include "pelmar/phonebook/entry_text.h"

namespace pelmar::phonebook::ui {

class FieldEdit::Validator : public QValidator {
  public:
    Validator(FieldEdit* edit, std::size_t width, bool digitsOnly, Language language)
        : QValidator(edit), edit_(edit), width_(width), digits_(digitsOnly), language_(language) {}

    // The whole proposed text is checked, not only the new character, so a paste that overflows
    // the width is refused as a whole.
    State validate(QString& input, int&) const override {
        std::string text = input.toStdString();
        const char* en = nullptr;
        const char* ru = nullptr;
        if (digits_ && !isDigitsOnly(text)) {
            en = "Digits only";
            ru = "Только цифры";
        } else {
            switch (fieldFit(text, width_)) {
                case FieldFit::Fits:
                    return Acceptable;
                case FieldFit::TooLong:
                    en = "The field is full";
                    ru = "Поле заполнено";
                    break;
                case FieldFit::NotInCodePage:
                    en = "This character cannot be stored";
                    ru = "Этот символ нельзя сохранить";
                    break;
            }
        }
        // The tip is anchored at the edit's bottom-left corner in screen coordinates so it sits
        // just under the field.
        QToolTip::showText(edit_->mapToGlobal(QPoint(0, edit_->height())), language_(en, ru),
                           edit_);
        return Invalid;
    }

  private:
    FieldEdit* edit_;
    std::size_t width_;
    bool digits_;
    Language language_;
};

FieldEdit::FieldEdit(std::size_t width, bool digitsOnly, Language language, QWidget* parent)
    : QLineEdit(parent) {
    setValidator(new Validator(this, width, digitsOnly, language));
}

}  // namespace pelmar::phonebook::ui
