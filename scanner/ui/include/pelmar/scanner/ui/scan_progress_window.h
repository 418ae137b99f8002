// The small window that a scan shows after 300 ms: "Scanning… n %" and Cancel.
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace pelmar::scanner::ui {

class ScanProgressWindow : public QDialog {
    Q_OBJECT
  public:
    explicit ScanProgressWindow(bool english, QWidget* parent = nullptr);

    void setPercent(int percent);
    QPushButton* cancelButton() const { return cancel_; }
    QLabel* text() const { return text_; }

  signals:
    void cancelRequested();

  protected:
    void reject() override;  // Escape and the window's close button cancel too

  private:
    bool english_;
    QLabel* text_;
    QProgressBar* bar_;
    QPushButton* cancel_;
};

}  // namespace pelmar::scanner::ui
