/*
 * Process-wide entry points over one static PageList: loading a document for editing, viewing or
 * preview, saving a page range, deleting pages, releasing lists, and writing one page through a
 * writer installed by the caller. They share the page list, an atomic minimum-line-words setting,
 * the last document message and a growing byte buffer. FFFToScreen and BMToFFF store the loader's
 * or saver's message, which LastDocumentMessage then returns. Bytes go into the buffer through
 * repeated GetNewTF calls, and MakeTF then writes them to a file and empties the buffer.
 */
#include "pelmar/imaging/document_exports.h"

#include <atomic>
#include <new>
#include <string>
#include <vector>

#include "pelmar/platform/file_lock.h"

namespace pelmar::imaging {
namespace {

// Never negative after SetMinLineWords, reset to 0 by each non-preview load, and passed to
// saveDocument by BMToFFF.
std::atomic<int> gMinLineWords{0};
DocumentMessage gLastMessage = DocumentMessage::None;
BitmapPageWriter gBitmapWriter = nullptr;

// GetNewTF starts with 65535 bytes and grows in steps of 8192.
constexpr size_t kTfFirstSize = 65535;
constexpr size_t kTfStep = 8192;
// A function-local static, so the buffer is built on first use and keeps its contents between
// GetNewTF calls.
std::vector<uint8_t>& tfBuffer() {
    static std::vector<uint8_t> buffer;
    return buffer;
}

}  // namespace

PageList& processPageList() {
    static PageList list;
    return list;
}

int MinLineWords() {
    return gMinLineWords.load();
}
void SetMinLineWords(int words) {
    gMinLineWords.store(words < 0 ? 0 : words);
}

// A mode below 100 loads into the page list or the viewer list and resets the minimum line words;
// 100 or more only builds a preview from the first page.
int FFFToScreen(int mode, std::string_view path) {
    if (mode < 100)  // the preview leaves the coding settings alone
        gMinLineWords.store(0);
    int result = processPageList().loadDocument(std::string(path), mode, &gLastMessage);
    if (mode >= 100)
        gLastMessage = DocumentMessage::None;  // the preview shows no messages
    return result;
}

DocumentMessage LastDocumentMessage() {
    return gLastMessage;
}

// Returns 1 when saveDocument succeeds and 0 otherwise; the reason is left in the last message.
int BMToFFF(std::string_view path, int first, int end) {
    return processPageList().saveDocument(std::string(path), first, end, MinLineWords(),
                                          &gLastMessage)
               ? 1
               : 0;
}

void DeleteDocPage(int page) {
    processPageList().deletePage(page);
}

void SetBitmapPageWriter(BitmapPageWriter writer) {
    gBitmapWriter = writer;
}

// Operation 0 releases the document, 2 releases the viewer list, and 1 writes the page's source
// image through the writer when the index is valid and a writer is set; any other value does
// nothing. It returns 1 in every case.
int HandleBM(int page, int operation, std::string_view path) {
    PageList& list = processPageList();
    switch (operation) {
        case 0:
            list.releaseDocument();
            break;
        case 2:
            list.releaseViewerList();
            break;
        case 1:
            if (page >= 0 && page < list.pageCount() && gBitmapWriter)
                gBitmapWriter(list.page(page).source.image, path);
            break;
        default:
            break;
    }
    return 1;
}

void DeleteOFI() {
    processPageList().releasePreview();
}

int GetNewTF(std::span<const uint8_t> bytes) {
    std::vector<uint8_t>& buffer = tfBuffer();
    try {
        if (buffer.capacity() == 0)
            buffer.reserve(kTfFirstSize);
        size_t needed = buffer.size() + bytes.size();
        if (needed > buffer.capacity()) {
            // Capacity grows by whole steps, rounded up. For example, with capacity 65535, size
            // 65000 and 2000 new bytes: needed is 67000 and the shortfall 1465, giving one step
            // and a capacity of 73727.
            size_t steps = (needed - buffer.capacity() + kTfStep - 1) / kTfStep;
            buffer.reserve(buffer.capacity() + steps * kTfStep);
        }
        buffer.insert(buffer.end(), bytes.begin(), bytes.end());
        return 1;
    } catch (const std::bad_alloc&) {
        // On allocation failure all bytes gathered so far are dropped, not just the new chunk.
        std::vector<uint8_t>().swap(buffer);
        return 0;
    }
}

int MakeTF(std::string_view path) {
    std::vector<uint8_t>& buffer = tfBuffer();
    std::string_view content(reinterpret_cast<const char*>(buffer.data()), buffer.size());
    Status written = replaceFileContent(std::string(path), content, 0644);
    // The buffer is emptied and freed whether or not the write succeeded.
    std::vector<uint8_t>().swap(buffer);
    return written ? 1 : 0;
}

}  // namespace pelmar::imaging
