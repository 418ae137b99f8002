/*
 * A modal dialog that edits one phone book entry: six text fields, a speed chosen from kSpeeds
 * and, in the Russian interface, a choice of code directory. The Codes button opens a CodesDialog
 * on the chosen directory and copies the picked city and country codes into their fields. Save
 * requires a name and a fax number before accepting. The caller reads the result through entry().
 */
#include "entry_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QVBoxLayout>

#include "codes_dialog.h"
#include "list_messages.h"

namespace pelmar::phonebook::ui {

EntryDialog::EntryDialog(Language language, std::filesystem::path installFolder,
                         const PhoneEntry& entry, QWidget* parent)
    : QDialog(parent), language_(language), folder_(std::move(installFolder)) {
    setObjectName("PhrE");
    setWindowTitle(language("Phone book entry", "Запись телефонной книги"));
    // labels is indexed by field number, so its rows follow the field order from Name to Number.
    const char* labels[6][2] = {{"Name:", "ФИО:"},
                                {"Position:", "Должность:"},
                                {"Company:", "Организация:"},
                                {"Country code:", "Код страны:"},
                                {"City code:", "Код города:"},
                                {"Fax number:", "Номер факса:"}};
    auto* form = new QFormLayout;
    for (int f = Name; f <= Number; ++f) {
        // Only the country and city code fields get a true second argument to FieldEdit.
        bool code = f == CountryCode || f == CityCode;
        fields_[f] = new FieldEdit(kEntryFields[f].width, code, language, this);
        fields_[f]->setText(QString::fromStdString(entry.fields[f]));
        form->addRow(language(labels[f][0], labels[f][1]), fields_[f]);
    }
    speed_ = new QComboBox(this);
    speed_->setObjectName("speed");
    for (std::string_view s : kSpeeds)
        speed_->addItem(QString::fromLatin1(s.data(), static_cast<int>(s.size())));
    // A speed that is none of the list's leaves it unset.
    speed_->setCurrentIndex(speed_->findText(QString::fromStdString(entry[Speed])));
    form->addRow(language("Speed:", "Скорость:"), speed_);
    // The English interface has no directory choice and always uses the international list.
    // directory_ is used only after a null check.
    if (!language.english) {
        directory_ = new QComboBox(this);
        directory_->setObjectName("directory");
        directory_->addItems({QStringLiteral("Зарубежье"), QStringLiteral("Россия")});
        // Russia, index 1, is preselected; index 0 is the international list.
        directory_->setCurrentIndex(1);
        form->addRow(QStringLiteral("Справочник:"), directory_);
    }
    find_ = new QPushButton(language("Codes...", "Коды..."), this);
    find_->setObjectName("find");
    find_->setToolTip(language("Find in reference", "Найти в справочнике"));
    find_->setAutoDefault(false);
    auto* save = new QPushButton(language("Save", "Сохранить"), this);
    save->setObjectName("save");
    save->setDefault(true);
    auto* close = new QPushButton(language("Close", "Закрыть"), this);
    close->setToolTip(language("Close", "Закрыть"));
    close->setAutoDefault(false);
    connect(find_, &QPushButton::clicked, this, &EntryDialog::findInReference);
    connect(save, &QPushButton::clicked, this, &EntryDialog::save);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(find_);
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(440, sizeHint().height());
}

PhoneEntry EntryDialog::entry() const {
    PhoneEntry e;
    for (int f = Name; f <= Number; ++f)
        e.fields[f] = fields_[f]->utf8();
    // No current speed (index -1) is stored as an empty string.
    e[Speed] = speed_->currentIndex() >= 0 ? speed_->currentText().toStdString() : std::string();
    return e;
}

void EntryDialog::save() {
    PhoneEntry e = entry();
    // Only the name and the fax number are required; the other fields may stay empty.
    if (e[Name].empty() || e[Number].empty()) {
        showMessage(this, language_("Fields 'Name' and 'Fax number' cannot be empty",
                                    "Поля 'ФИО' и 'Номер факса' - обязательные"));
        return;
    }
    accept();
}

void EntryDialog::findInReference() {
    // The directory combo's index 0 means international and index 1 means Russia.
    bool international = language_.english || (directory_ && directory_->currentIndex() == 0);
    CodesDialog codes(language_, folder_,
                      international ? kCodesInternationalKind : kCodesRussiaKind, this);
    codes.move(pos() + QPoint(67, 67));  // 1000 twips at 96 dots per inch
    if (codes.exec() != QDialog::Accepted || !codes.picked())
        return;
    // Only the two codes are copied; the picked city name is not copied into the entry.
    fields_[CityCode]->setText(QString::fromStdString(codes.picked()->cityCode));
    fields_[CountryCode]->setText(QString::fromStdString(codes.picked()->countryCode));
}

}  // namespace pelmar::phonebook::ui
