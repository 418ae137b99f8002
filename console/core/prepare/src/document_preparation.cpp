/*
 * Turns a user's file into a fax document. Files already in PMX or TIFF form are handed back
 * unchanged; other types are rendered page by page into a CodedDocument. A dated name is then
 * reserved in the out box and the encoding is written into it, with the reserved name removed
 * again if writing fails. prepareMessageText gives the user-facing text for each outcome message,
 * in English or Russian.
 */
#include "pelmar/console/prepare/document_preparation.h"

#include <unistd.h>

#include <memory>
#include <string>

#include "pelmar/console/prepare/coded_document.h"
#include "pelmar/platform/dated_file_name.h"
#include "pelmar/platform/file_lock.h"

namespace pelmar::console {
namespace {

namespace fs = std::filesystem;

// Only message and reason are set; the document path, created flag and page count keep their
// defaults.
PrepareOutcome outcomeOf(PrepareMessage message, std::string reason) {
    PrepareOutcome outcome;
    outcome.message = message;
    outcome.reason = std::move(reason);
    return outcome;
}

}  // namespace

PrepareOutcome prepareDocument(const PrepareRequest& request, const PrepareHooks& hooks) {
    const DocumentType type = checkedDocumentTypeOf(request.input);
    if (type == DocumentType::Unknown)
        return outcomeOf(PrepareMessage::UnknownFileFormat, "");
    if (type == DocumentType::Pmx || type == DocumentType::Tiff) {
        PrepareOutcome outcome;
        // created stays false, as no new file was made.
        outcome.document = request.input;
        return outcome;
    }

    CodedDocument coded(request.tiff);
    std::string addError;
    RenderOutcome rendered = renderDocumentPages(request.input, type, request.render, hooks,
                                                 [&](imaging::PageImage&& page, int rowsPerInch) {
                                                     // An encoder error captured here is reported instead
                                                     // of the renderer's reason, since the renderer gives
                                                     // an empty reason when the sink refuses a page.
                                                     return coded.add(page, rowsPerInch, &addError);
                                                 });
    if (!rendered.ok())
        return outcomeOf(rendered.message, addError.empty() ? rendered.reason : addError);
    // Checked again after the last page, before any name is reserved in the out box.
    if (hooks.cancelled && hooks.cancelled())
        return outcomeOf(PrepareMessage::Cancelled, "");

    if (hooks.progress)
        hooks.progress(PrepareHooks::Stage::Writing, rendered.pages);
    Status reserveError = Status::success();
    std::optional<fs::path> target = reserveDatedFile(
        request.outBox, request.moment, request.dateOrder, request.tiff, &reserveError);
    if (!target)
        return outcomeOf(PrepareMessage::WriteFailed, reserveError.message());
    // writeTo streams the whole encoding into the descriptor; the file is made readable only by
    // its owner.
    Status saved = replaceFileByWriting(*target, 0600, [&](int fd) { return coded.writeTo(fd); });
    if (!saved) {
        std::error_code ignored;
        fs::remove(*target, ignored);  // the empty name reserved above, nothing of the user's
        return outcomeOf(PrepareMessage::WriteFailed, saved.message());
    }
    PrepareOutcome outcome;
    outcome.document = *target;
    outcome.created = true;
    outcome.pages = rendered.pages;
    return outcome;
}

std::string prepareMessageText(PrepareMessage message, bool russian) {
    switch (message) {
        case PrepareMessage::None:
            return "";
        case PrepareMessage::UnknownFileFormat:
            return russian ? "НЕИЗВЕСТНЫЙ ФОРМАТ ФАЙЛА" : "UNKNOWN FILE FORMAT";
        case PrepareMessage::GhostscriptNotFound:
            return russian ? "НЕ НАЙДЕН GHOSTSCRIPT" : "GHOSTSCRIPT NOT FOUND";
        case PrepareMessage::LibreOfficeNotFound:
            return russian ? "НЕ НАЙДЕН LIBREOFFICE" : "LIBREOFFICE NOT FOUND";
        case PrepareMessage::ConversionFailed:
        // A write failure shows the same text as a failed conversion; the detail travels in the
        // outcome's reason.
        case PrepareMessage::WriteFailed:
            return russian ? "ОШИБКА ПРЕОБРАЗОВАНИЯ" : "CONVERSION FAILED";
        case PrepareMessage::Cancelled:
            return russian ? "ОСТАНОВЛЕНО" : "STOPPED";
    }
    // Reached only for a value outside the enumerators listed above.
    return "";
}

}  // namespace pelmar::console
