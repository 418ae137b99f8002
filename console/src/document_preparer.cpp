#include "document_preparer.h"

#include <QMetaObject>
#include <QPointer>

namespace pelmar::console {

DocumentPreparer::DocumentPreparer(QObject* parent) : QObject(parent) {
    qRegisterMetaType<PrepareOutcome>("pelmar::console::PrepareOutcome");
}

DocumentPreparer::~DocumentPreparer() {
    cancel();
    join();
}

void DocumentPreparer::join() {
    if (worker_.joinable())
        worker_.join();
}

bool DocumentPreparer::start(PrepareRequest request) {
    if (busy_)
        return false;
    join();  // the previous worker has ended (busy_ was cleared as its last step)
    busy_ = true;
    cancelled_ = false;
    worker_ = std::thread([this, request = std::move(request)] {
        PrepareHooks hooks;
        hooks.cancelled = [this] { return cancelled_.load(); };
        hooks.progress = [this](PrepareHooks::Stage stage, int pages) {
            QMetaObject::invokeMethod(
                this, [this, stage, pages] { emit progressed(static_cast<int>(stage), pages); },
                Qt::QueuedConnection);
        };
        PrepareOutcome outcome = prepareDocument(request, hooks);
        if (cancelled_ && outcome.ok() && outcome.created) {
            // Stopped just as the document was written: the user asked for nothing to come of
            // it, so the new file goes again.
            std::error_code ignored;
            std::filesystem::remove(outcome.document, ignored);
            outcome = PrepareOutcome{};
            outcome.message = PrepareMessage::Cancelled;
        }
        QMetaObject::invokeMethod(
            this,
            [this, outcome = std::move(outcome)] {
                busy_ = false;
                emit finished(outcome);
            },
            Qt::QueuedConnection);
    });
    return true;
}

}  // namespace pelmar::console
