#include "pelmar/console/prepare/document_preparation.h"

#include <unistd.h>

#include <memory>
#include <string>

#include "pelmar/engine/receive_rules.h"
#include "pelmar/imaging/pmx_file.h"
#include "pelmar/imaging/tiff_writer.h"
#include "pelmar/platform/file_lock.h"

namespace pelmar::console {
namespace {

namespace fs = std::filesystem;

// Pages collected in the coded form of the new document, then written in pieces.
class CodedDocument {
  public:
    explicit CodedDocument(bool tiff) : tiff_(tiff) {}
    bool add(const imaging::PageImage& page, int rowsPerInch, std::string* error) {
        return tiff_ ? tiffWriter_.addPage(page, rowsPerInch, error)
                     : pmxWriter_.addPage(page, error);
    }
    bool write(const std::function<bool(std::string_view)>& put, std::string* error) {
        return tiff_ ? tiffWriter_.writeChunks(put, error) : pmxWriter_.writeChunks(put, error);
    }

  private:
    bool tiff_;
    imaging::TiffWriter tiffWriter_;
    imaging::PmxWriter pmxWriter_{0};
};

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
        outcome.document = request.input;
        return outcome;
    }

    CodedDocument coded(request.tiff);
    std::string addError;
    RenderOutcome rendered = renderDocumentPages(request.input, type, request.render, hooks,
                                                 [&](imaging::PageImage&& page, int rowsPerInch) {
                                                     return coded.add(page, rowsPerInch, &addError);
                                                 });
    if (!rendered.ok())
        return outcomeOf(rendered.message, addError.empty() ? rendered.reason : addError);
    if (hooks.cancelled && hooks.cancelled())
        return outcomeOf(PrepareMessage::Cancelled, "");

    if (hooks.progress)
        hooks.progress(PrepareHooks::Stage::Writing, rendered.pages);
    Status reserveError = Status::success();
    std::optional<fs::path> target = engine::reserveReceivedFile(
        request.outBox, request.moment, request.dateOrder, request.tiff, &reserveError);
    if (!target)
        return outcomeOf(PrepareMessage::WriteFailed, reserveError.message());
    std::string encodeError;
    Status saved = replaceFileByWriting(*target, 0600, [&](int fd) {
        off_t offset = 0;
        Status written = Status::success();
        bool done = coded.write(
            [&](std::string_view chunk) {
                written = writeAllAt(fd, chunk, offset);
                offset += static_cast<off_t>(chunk.size());
                return written.ok();
            },
            &encodeError);
        if (!written)
            return written;
        return done ? Status::success() : Status::failure(encodeError);
    });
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
        case PrepareMessage::WriteFailed:
            return russian ? "ОШИБКА ПРЕОБРАЗОВАНИЯ" : "CONVERSION FAILED";
        case PrepareMessage::Cancelled:
            return russian ? "ОСТАНОВЛЕНО" : "STOPPED";
    }
    return "";
}

}  // namespace pelmar::console
