// The "Select scanner" window: shown at once with "Searching for scanners…", filled when the
// device search (which may take seconds with network drivers) ends on its own thread.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pelmar/scanner/device_choice.h"
#include "pelmar/scanner/scan_outcome.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace pelmar::scanner::ui {

using DeviceSearch = std::function<ScanOutcome(std::vector<DeviceInfo>*)>;

class ScannerChoiceDialog : public QDialog {
    Q_OBJECT
  public:
    ScannerChoiceDialog(bool english, std::string currentDevice, QWidget* parent = nullptr);
    ~ScannerChoiceDialog() override;

    // Runs the search on a thread of its own; the list fills when it ends. A search still
    // running when the window goes is left to finish without it.
    void startSearch(DeviceSearch search);

    bool searching() const { return searching_; }
    // The search's result once it has ended.
    const ScanOutcome& searchOutcome() const { return outcome_; }
    const std::vector<DeviceInfo>& devices() const { return devices_; }
    // The highlighted device, when the search found any.
    std::optional<DeviceInfo> chosen() const;

    QListWidget* list() const { return list_; }
    QLabel* status() const { return status_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

  signals:
    void searchEnded();

  private:
    void showDevices(ScanOutcome outcome, std::vector<DeviceInfo> devices);

    bool english_;
    std::string currentDevice_;
    bool searching_ = false;
    ScanOutcome outcome_;
    std::vector<DeviceInfo> devices_;
    QLabel* status_;
    QListWidget* list_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

}  // namespace pelmar::scanner::ui
