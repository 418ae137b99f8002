/*
 * Lets the user pick a SANE device without waiting on the search. The dialog opens with an empty
 * list and OK disabled. startSearch runs the search on a detached thread and posts the result back
 * to the GUI thread's event queue, where showDevices fills the list, sets the status and
 * highlights the stored device. A QPointer drops the result if the dialog is gone by then. chosen
 * gives a device only after the search has ended and a row is highlighted.
 */
#include "pelmar/scanner/ui/scanner_choice_dialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <thread>

namespace pelmar::scanner::ui {

namespace {
QString tr2(bool english, const char* en, const char* ru) {
    return QString::fromUtf8(english ? en : ru);
}
}  // namespace

ScannerChoiceDialog::ScannerChoiceDialog(bool english, std::string currentDevice, QWidget* parent)
    : QDialog(parent), english_(english), currentDevice_(std::move(currentDevice)) {
    setWindowTitle(tr2(english_, "Select scanner", "Выбор сканера"));
    status_ = new QLabel(this);
    list_ = new QListWidget(this);
    list_->setMinimumWidth(380);
    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(tr2(english_, "OK", "ОК"), QDialogButtonBox::AcceptRole);
    cancel_ = buttons->addButton(tr2(english_, "Cancel", "Отмена"), QDialogButtonBox::RejectRole);
    ok_->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    // OK follows the highlight, so it is off while the list is empty or has no current row.
    connect(list_, &QListWidget::currentRowChanged, this,
            [this](int row) { ok_->setEnabled(row >= 0); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addWidget(list_);
    layout->addWidget(buttons);
}

ScannerChoiceDialog::~ScannerChoiceDialog() = default;

void ScannerChoiceDialog::startSearch(DeviceSearch search) {
    searching_ = true;
    status_->setText(tr2(english_, "Searching for scanners…", "Поиск сканеров…"));
    // Becomes null when the dialog is destroyed, which is what the queued call checks.
    QPointer<ScannerChoiceDialog> self(this);
    // The answer comes back through the application's event queue; a window gone by then is
    // simply not told.
    std::thread([search = std::move(search), self]() {
        std::vector<DeviceInfo> devices;
        // Runs on the worker thread, so it touches no widget; only plain data crosses back.
        ScanOutcome outcome = search(&devices);
        // Queued on the application object, the lambda runs on the GUI thread once its event loop
        // turns, for example inside dialog.exec().
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, outcome = std::move(outcome), devices = std::move(devices)]() mutable {
                if (self)
                    self->showDevices(std::move(outcome), std::move(devices));
            },
            Qt::QueuedConnection);
    }).detach();
}

void ScannerChoiceDialog::showDevices(ScanOutcome outcome, std::vector<DeviceInfo> devices) {
    searching_ = false;
    outcome_ = std::move(outcome);
    devices_ = std::move(devices);
    list_->clear();
    // If the stored device is not in the list, row 0 is highlighted; if two entries share its
    // name, the later one wins.
    int current = 0;
    for (size_t i = 0; i < devices_.size(); ++i) {
        const DeviceInfo& d = devices_[i];
        const std::string label = d.vendorAndModel() + "  (" + d.name + ")";
        list_->addItem(QString::fromStdString(label));
        if (d.name == currentDevice_)
            current = static_cast<int>(i);
    }
    // A failed search shows the error text even if some devices came back, and no row is set
    // current then.
    if (!outcome_.ok()) {
        status_->setText(QString::fromStdString(outcomeText(outcome_, english_)));
    } else if (devices_.empty()) {
        status_->setText(tr2(english_, "No scanner was found", "Сканер не найден"));
    } else {
        status_->setText(tr2(english_, "Choose the scanner:", "Выберите сканер:"));
        list_->setCurrentRow(current);
        list_->setFocus();
    }
    emit searchEnded();
}

std::optional<DeviceInfo> ScannerChoiceDialog::chosen() const {
    const int row = list_->currentRow();
    // No device is given while the search runs or when the row is out of range.
    if (searching_ || row < 0 || static_cast<size_t>(row) >= devices_.size())
        return std::nullopt;
    return devices_[static_cast<size_t>(row)];
}

}  // namespace pelmar::scanner::ui
