// Messages the phone book's windows share.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QWidget>

#include "pelmar/phonebook/list_file.h"
#include "ui_text.h"

namespace pelmar::phonebook::ui {

// A warning box that carries the title shared by all the phone book's messages.
inline void showMessage(QWidget* parent, const QString& text) {
    QMessageBox::warning(parent, kMessageTitle, text);
}

// Yes/No with No as the default.
inline bool askYesNo(QWidget* parent, const QString& text) {
    return QMessageBox::question(parent, kMessageTitle, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

inline QString changedElsewhere(Language language) {
    return language(
        "The list was changed by another program. Nothing was changed; please try again.",
        "Список изменён другой программой. Ничего не изменено; повторите действие.");
}

// language.english is tested directly because the file name sits at a different place in each
// sentence.
inline QString damagedFile(Language language, const QString& fileName) {
    return language.english ? fileName + QStringLiteral(" is damaged and was left as it is.")
                            : QStringLiteral("Файл ") + fileName +
                                  QStringLiteral(" повреждён и оставлен без изменений.");
}

// The plural wording is used whenever more than one row is involved.
inline QString deleteQuestion(Language language, bool several) {
    return several ? language("Delete selected records?", "Удалить выделенные строки?")
                   : language("Delete this record?", "Удалить строку?");
}

}  // namespace pelmar::phonebook::ui
