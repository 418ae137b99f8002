// Makes a PDF, PostScript, office or text file into a fax document off the UI thread: the
// converters can take minutes, and the panel stays usable meanwhile. Progress and the outcome
// come back to the UI thread as signals; Stop cancels (the converter is killed at once).
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <thread>

#include "pelmar/console/prepare/document_preparation.h"

namespace pelmar::console {

class DocumentPreparer : public QObject {
    Q_OBJECT
  public:
    explicit DocumentPreparer(QObject* parent = nullptr);
    ~DocumentPreparer() override;  // cancels a running preparation and waits for it

    // Starts preparing; false while another one runs.
    bool start(PrepareRequest request);
    bool busy() const { return busy_; }
    void cancel() { cancelled_ = true; }

  signals:
    // Stage as PrepareHooks::Stage, with the pages done so far.
    void progressed(int stage, int pages);
    void finished(const pelmar::console::PrepareOutcome& outcome);

  private:
    void join();

    std::thread worker_;
    std::atomic<bool> busy_{false};
    std::atomic<bool> cancelled_{false};
};

}  // namespace pelmar::console
