#include "protocol_window.h"

#include <QScrollBar>
#include <QVBoxLayout>

#include "console_texts.h"

namespace pelmar::console {

ProtocolWindow::ProtocolWindow(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    text_ = new QPlainTextEdit(this);
    text_->setReadOnly(true);
    text_->setMaximumBlockCount(kLineCap);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setPointSize(7);
    text_->setFont(mono);
    save_ = new QPushButton(this);
    layout->addWidget(text_);
    layout->addWidget(save_);
    connect(save_, &QPushButton::clicked, this, &ProtocolWindow::saveAsked);
    resize(kWidth, kHeight);
    hide();
}

void ProtocolWindow::addLines(const QString& lines) {
    QString batch = lines;
    if (batch.endsWith(u'\n'))
        batch.chop(1);
    if (batch.isEmpty())
        return;
    // One insertion per batch, always plain text (never guessed to be rich text).
    text_->appendPlainText(batch);
    text_->verticalScrollBar()->setValue(text_->verticalScrollBar()->maximum());
}

void ProtocolWindow::setLanguage(bool english) {
    save_->setText(console::text(Text::protocolSave, english));
    setToolTip(console::text(Text::protocolTitle, english));
}

}  // namespace pelmar::console
