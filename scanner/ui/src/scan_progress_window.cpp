/*
 * Shows a scan's progress as a localized "Scanning… n %" label and a 0–100 bar, both set by
 * setPercent. Cancel, Escape and the close button all go through reject, which does not close the
 * window. Instead reject disables Cancel and emits cancelRequested, and the owner keeps the window
 * up until the scan ends.
 */
#include "pelmar/scanner/ui/scan_progress_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelmar::scanner::ui {

ScanProgressWindow::ScanProgressWindow(bool english, QWidget* parent)
    : QDialog(parent), english_(english) {
    setWindowTitle(QString::fromUtf8(english ? "Scan" : "Сканирование"));
    text_ = new QLabel(this);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 100);
    bar_->setTextVisible(false);
    cancel_ = new QPushButton(QString::fromUtf8(english ? "Cancel" : "Отмена"), this);
    // Routing the button through reject gives every way of cancelling one path.
    connect(cancel_, &QPushButton::clicked, this, &ScanProgressWindow::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(bar_);
    layout->addLayout(buttons);
    setMinimumWidth(300);
    setPercent(0);
}

void ScanProgressWindow::setPercent(int percent) {
    const char* format = english_ ? "Scanning… %1 %" : "Сканирование… %1 %";
    text_->setText(QString::fromUtf8(format).arg(percent));
    bar_->setValue(percent);
}

// QDialog::reject is not called, so the window stays shown while the scan stops. The disabled
// button cannot ask a second time.
void ScanProgressWindow::reject() {
    cancel_->setEnabled(false);
    emit cancelRequested();
}

}  // namespace pelmar::scanner::ui
