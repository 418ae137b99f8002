// A page from the scanner: the scanning program runs first with "/72" (the user picks or keeps
// the scanner), then with "/71" (one page into the work folder's "~scan.bmp"). Each run is its
// own process, started by argument list; the window goes on meanwhile.
#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <filesystem>

namespace pelmar::console {

class PageScan : public QObject {
    Q_OBJECT
  public:
    explicit PageScan(QObject* parent = nullptr);
    ~PageScan() override;

    // Starts the two runs of `program`; false when a scan runs already.
    bool start(const std::filesystem::path& program);
    bool busy() const { return process_ != nullptr; }

  signals:
    // The last run's exit code (a crash counts as a scanner error) and the line it wrote on
    // stderr. Code 0: the page file is written.
    void finished(int code, const QString& errorLine);

  private:
    void run(const char* argument);
    void onRunEnded(int exitCode, QProcess::ExitStatus status);

    std::filesystem::path program_;
    QProcess* process_ = nullptr;
    bool choosing_ = false;
};

}  // namespace pelmar::console
