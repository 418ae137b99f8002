/*
 * A modal dialog that edits one dialling code: city, city code and country code. Each field gets
 * the width from its kCodeFields entry, and the two code fields pass true as FieldEdit's second
 * argument. Save checks that a city and at least one code are filled before accepting. The caller
 * then reads the result through entry(), and the dialog itself writes nothing to disk.
 */
#include "code_editor.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>

namespace pelmar::phonebook::ui {

CodeEditor::CodeEditor(Language language, const CodeEntry& entry, QWidget* parent)
    : QDialog(parent), language_(language) {
    setObjectName("CodEd");
    setWindowTitle(language("Dialling code", "Код"));
    city_ = new FieldEdit(kCodeFields[City].width, false, language, this);
    cityCode_ = new FieldEdit(kCodeFields[CodeCity].width, true, language, this);
    countryCode_ = new FieldEdit(kCodeFields[CodeCountry].width, true, language, this);
    city_->setText(QString::fromStdString(entry.city));
    cityCode_->setText(QString::fromStdString(entry.cityCode));
    countryCode_->setText(QString::fromStdString(entry.countryCode));
    auto* form = new QFormLayout;
    form->addRow(language("City:", "Город :"), city_);
    form->addRow(language("City code:", "Код города:"), cityCode_);
    form->addRow(language("Country code:", "Код страны:"), countryCode_);
    auto* saveButton = new QPushButton(language("Save", "Сохранить"), this);
    saveButton->setObjectName("save");
    saveButton->setDefault(true);
    auto* closeButton = new QPushButton(language("Close", "Закрыть"), this);
    closeButton->setToolTip(language("Close", "Закрыть"));
    connect(saveButton, &QPushButton::clicked, this, &CodeEditor::save);
    // Close and Escape both reject, so the caller ignores what was typed.
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveButton);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(360, sizeHint().height());
}

// Builds the entry from the edits' current UTF-8 text whether or not the dialog was accepted.
CodeEntry CodeEditor::entry() const {
    return CodeEntry{city_->utf8(), cityCode_->utf8(), countryCode_->utf8()};
}

void CodeEditor::save() {
    // A country without area codes (+45, +47) is saved with its country code alone.
    CodeEntry e = entry();
    // The same rule parseCodesTable applies to shipped rows: a city name and at least one of the
    // two codes.
    if (e.city.empty() || (e.cityCode.empty() && e.countryCode.empty())) {
        QMessageBox::warning(this, kMessageTitle,
                             language_("Fields 'City' and 'Code' cannot be empty",
                                       "Поля 'Город' и 'Код' не могут быть пустыми"));
        return;
    }
    accept();
}

}  // namespace pelmar::phonebook::ui
