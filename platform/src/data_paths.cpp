/*
 * Turns a stored path into one to open: a leading backslash makes it relative to the data folder,
 * any other text is used as written, and empty text gives nothing.
 */
#include "pelmar/platform/data_paths.h"

#include <string>

namespace pelmar {

namespace fs = std::filesystem;

std::optional<fs::path> resolveStoredPath(const fs::path& dataFolder, std::string_view stored) {
    if (stored.empty()) return std::nullopt;
    if (stored.front() != '\\') return fs::path(stored);  // a native path, as the user chose it
    fs::path result = dataFolder;
    size_t start = 0;
    // Both slashes split elements, empty and "." elements are dropped, and any ".." refuses the
    // whole path, so "\in/a.pmx" yields dataFolder/in/a.pmx.
    while (start <= stored.size()) {
        size_t end = stored.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = stored.size();
        std::string_view element = stored.substr(start, end - start);
        if (element == "..") return std::nullopt;
        if (!element.empty() && element != ".") result /= std::string(element);
        start = end + 1;
    }
    return result;
}

}  // namespace pelmar
