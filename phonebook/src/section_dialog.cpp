/*
 * Builds the dialog that asks for a new section's name. It holds a label, a one-line field filled
 * with a proposed name, and OK and Cancel buttons, with English or Russian texts from the language
 * object. OK accepts the dialog and Cancel rejects it. After it closes, the caller reads the typed
 * name through name().
 */
#include "section_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "pelmar/phonebook/sections.h"

namespace pelmar::phonebook::ui {

SectionDialog::SectionDialog(Language language, const QString& proposal, QWidget* parent)
    : QDialog(parent) {
    setObjectName("NewPB");
    setWindowTitle(language("New section", "Новый раздел"));
    edit_ = new FieldEdit(kSectionNameWidth, false, language, this);
    edit_->setText(proposal);
    // The proposal starts selected, so typing replaces it, while Enter alone keeps it.
    edit_->selectAll();
    auto* ok = new QPushButton(language("OK", "Да"), this);
    ok->setObjectName("ok");
    // Being the default button, OK also takes the Enter key pressed in the field.
    ok->setDefault(true);
    auto* cancel = new QPushButton(language("Cancel", "Отмена"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(language("Section name:", "Имя раздела:"), this));
    layout->addWidget(edit_);
    layout->addLayout(buttons);
    // Width is fixed at 320; the height comes from the layout's size hint.
    resize(320, sizeHint().height());
}

}  // namespace pelmar::phonebook::ui
