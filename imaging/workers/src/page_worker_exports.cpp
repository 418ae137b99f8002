/*
 * Flat entry points over a process-wide ReceiveWorker and TransmitConfig, each a function-local
 * static made on first use. Receiving runs RecBegin, then GNB for each chunk, then HandleReceive.
 * FPS prepares one page for sending with the config last given to SetTransmitConfig and writes it
 * to the work folder. GNV removes DLE shielding in place.
 */
#include "pelmar/imaging/page_worker_exports.h"

#include "pelmar/platform/clock.h"
#include "pelmar/platform/dle_reader.h"

namespace pelmar::imaging {

namespace {

TransmitConfig& transmitConfig() {
    static TransmitConfig config;
    return config;
}

}  // namespace

ReceiveWorker& processReceiveWorker() {
    static ReceiveWorker worker;
    return worker;
}

void SetTransmitConfig(TransmitConfig config) {
    transmitConfig() = std::move(config);
}

// A nonzero block size is refused with 0, leaving the worker as it was.
int RecBegin(PreviewSink* preview, int pageIndex, int resolution, int blockSize) {
    if (blockSize != 0)
        return 0;
    return processReceiveWorker().begin(pageIndex, resolution, preview) ? 1 : 0;
}

// Only the feed status comes back; how many bytes were consumed is dropped.
int GNB(std::span<const uint8_t> bytes, int /*frameNumber*/, int /*flag*/, int /*blockNumber*/) {
    return processReceiveWorker().feed(bytes).status;
}

StoredPage HandleReceive(std::string_view path, int tiffFlag) {
    return processReceiveWorker().finish(std::filesystem::path(path), tiffFlag != 0);
}

int FPS(std::string_view path, std::string_view headerText, int headerFlag, int resolution,
        int pageIndex, int minBytesPerLine, int blockFlag) {
    if (blockFlag != 0)
        return 0;
    const TransmitConfig& config = transmitConfig();
    TransmitPage request;
    request.document = std::filesystem::path(path);
    request.headerText = std::string(headerText);
    request.header = headerFlag != 0;
    request.resolution = resolution;
    request.pageIndex = pageIndex;
    request.minBytesPerLine = minBytesPerLine;
    request.dateFormat = config.dateFormat;
    // The header's date and time are taken at the moment of the call.
    request.moment = processClock().localNow();
    PreparedPage prepared;
    if (!prepareTransmitPage(request, prepared, config.tiffLoader))
        return 0;
    return writeTransmitFile(config.workFolder, prepared.bytes).ok() ? 1 : 0;
}

// Keeps only data items, so DLE DLE becomes one DLE. A DLE with any other byte is dropped, and so
// is DLE ETX, but bytes after it are still kept. The writes never pass the read position, so
// compacting in the same string is possible.
void GNV(std::string& bytes) {
    DleReader reader;
    size_t kept = 0;
    for (char c : bytes) {
        DleReader::Item item = reader.step(static_cast<uint8_t>(c));
        if (item.kind == DleReader::Kind::data)
            bytes[kept++] = static_cast<char>(item.byte);
    }
    bytes.resize(kept);
}

}  // namespace pelmar::imaging
