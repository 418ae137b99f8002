// The library's flat functions for the engine over one process-wide receiving worker and the
// transmit preparation: RecBegin, GNB, HandleReceive, FPS and GNV.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "pelmar/imaging/receive_worker.h"
#include "pelmar/imaging/transmit_preparation.h"

namespace pelmar::imaging {

ReceiveWorker& processReceiveWorker();

// What FPS needs from the installation: the work folder, "DateFormat", the TIFF reader.
struct TransmitConfig {
    std::filesystem::path workFolder;
    std::string dateFormat = "dd.mm.yyyy";
    TiffDocumentLoader tiffLoader;
};
void SetTransmitConfig(TransmitConfig config);

// 1 ready, 0 out of memory. Only block size 0 (no block framing) is supported; others give 0.
int RecBegin(PreviewSink* preview, int pageIndex, int resolution, int blockSize = 0);
// 1 more data expected, 150 RTC has begun, 100 the page data has ended.
int GNB(std::span<const uint8_t> bytes, int frameNumber = 0, int flag = 0, int blockNumber = 0);
// Ends the page and stores it; what happened is in the result (the flat form has none).
StoredPage HandleReceive(std::string_view path, int tiffFlag);

// 1 when the transmit file was written, 0 otherwise. The path is never changed.
int FPS(std::string_view path, std::string_view headerText, int headerFlag, int resolution,
        int pageIndex, int minBytesPerLine, int blockFlag = 0);

// Removes DLE shielding in place: DLE DLE gives one 0x10, DLE and another byte go together.
void GNV(std::string& bytes);

}  // namespace pelmar::imaging
