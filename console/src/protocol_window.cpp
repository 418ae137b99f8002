/*
 * Shows the session trace in a read-only plain-text view that keeps only its last kLineCap lines.
 * addLines only queues lines in pending_. showSlice moves at most kLinesPerTurn of them into the
 * view per zero-delay timer turn and queues itself again while lines remain. text() combines the
 * shown and pending lines, so saving takes everything.
 */
#include "protocol_window.h"

#include <QScrollBar>
#include <QTimer>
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
    // The view itself drops its oldest blocks past the cap.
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
    // A trailing line feed leaves an empty last element, which is removed: "a\nb\n" gives two
    // lines, not three.
    QStringList added = lines.split(u'\n');
    if (!added.isEmpty() && added.last().isEmpty())
        added.removeLast();
    pending_ += added;
    // Pending lines beyond the cap would scroll out on arrival, so only the newest kLineCap are
    // kept.
    if (pending_.size() > kLineCap)
        pending_.erase(pending_.begin(), pending_.begin() + (pending_.size() - kLineCap));
    // sliceQueued_ keeps at most one timer waiting, however many batches arrive before it fires.
    if (!sliceQueued_ && !pending_.isEmpty()) {
        sliceQueued_ = true;
        QTimer::singleShot(0, this, &ProtocolWindow::showSlice);
    }
}

void ProtocolWindow::showSlice() {
    sliceQueued_ = false;
    qsizetype count = std::min<qsizetype>(pending_.size(), kLinesPerTurn);
    if (count == 0)
        return;
    // One insertion per slice, always plain text (never guessed to be rich text).
    text_->appendPlainText(pending_.mid(0, count).join(u'\n'));
    pending_.erase(pending_.begin(), pending_.begin() + count);
    // Keeps the newest line in view after each slice.
    text_->verticalScrollBar()->setValue(text_->verticalScrollBar()->maximum());
    if (!pending_.isEmpty()) {
        sliceQueued_ = true;
        QTimer::singleShot(0, this, &ProtocolWindow::showSlice);
    }
}

QString ProtocolWindow::text() const {
    QString shown = text_->toPlainText();
    if (pending_.isEmpty())
        return shown;
    // Shown and pending text are joined with a single line feed, and no leading one when the view
    // is still empty.
    return shown.isEmpty() ? pending_.join(u'\n') : shown + u'\n' + pending_.join(u'\n');
}

void ProtocolWindow::setLanguage(bool english) {
    save_->setText(console::text(Text::protocolSave, english));
    setToolTip(console::text(Text::protocolTitle, english));
}

}  // namespace pelmar::console
