/*
 * Turns modem replies into readable text. It keeps the non-command lines of an information reply,
 * splits a class list into distinct values with short ranges expanded, and names the Class 1
 * modulation codes a modem offers along with their speeds. The speeds come from kModulations,
 * which maps each code to a modulation name and bit rate, and they are written as a list or as a
 * range.
 */
#include "pelmar/engine/modem_capabilities.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "pelmar/engine/modem_profile.h"

namespace pelmar::engine {
namespace {

// The longest information text kept of one reply: a modem that talks on is cut.
constexpr size_t kMaxInformationText = 200;

struct Modulation {
    int code;
    std::string_view name;
    int bitsPerSecond;
};

// Class 1 modulation codes (T.31), short-training codes with their long ones.
constexpr std::array<Modulation, 13> kModulations{{
    {3, "V.21", 300},
    {24, "V.27 ter", 2400},
    {48, "V.27 ter", 4800},
    {72, "V.29", 7200},
    {96, "V.29", 9600},
    {73, "V.17", 7200},
    {74, "V.17", 7200},
    {97, "V.17", 9600},
    {98, "V.17", 9600},
    {121, "V.17", 12000},
    {122, "V.17", 12000},
    {145, "V.17", 14400},
    {146, "V.17", 14400},
}};

// "2400/4800"; three or more speeds with none of the modulation's left out between them as a
// range, "7200–14400".
std::string speedList(std::string_view name, const std::vector<int>& speeds) {
    // Expects speeds sorted and non-empty. A gap is a speed of this modulation that lies between
    // the lowest and highest given but is missing. For example, V.17 {7200, 9600, 14400} lacks
    // 12000 and gives "7200/9600/14400", while {7200, 9600, 12000, 14400} gives "7200–14400".
    bool gap = false;
    for (const Modulation& m : kModulations)
        if (m.name == name && m.bitsPerSecond > speeds.front() && m.bitsPerSecond < speeds.back() &&
            std::find(speeds.begin(), speeds.end(), m.bitsPerSecond) == speeds.end())
            gap = true;
    if (speeds.size() > 2 && !gap)
        return std::to_string(speeds.front()) + "–" + std::to_string(speeds.back());
    std::string text;
    for (int speed : speeds)
        text += (text.empty() ? "" : "/") + std::to_string(speed);
    return text;
}

}  // namespace

std::string informationText(std::string_view reply, bool endedWithOk) {
    if (!endedWithOk)
        return {};
    std::string text;
    size_t start = 0;
    // Lines end at CR or LF. Control characters and DEL are dropped, and trailing spaces are
    // trimmed. Empty lines, the OK line and the command echo (starting with "at", case aside) are
    // skipped.
    while (start < reply.size()) {
        size_t end = reply.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = reply.size();
        std::string line;
        for (char c : reply.substr(start, end - start))
            if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
                line += c;
        start = end + 1;
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        std::string upper = lowerCase(line);
        if (line.empty() || upper == "ok" || upper.starts_with("at"))
            continue;
        text += (text.empty() ? "" : "; ") + line;
        // The cut may fall in the middle of a line.
        if (text.size() > kMaxInformationText) {
            text.resize(kMaxInformationText);
            break;
        }
    }
    return text;
}

std::vector<std::string> classElements(std::string_view reply) {
    std::vector<std::string> elements;
    std::string current;
    auto flush = [&] {
        size_t dash = current.find('-');
        // A dash with digits on both sides and no dot is a range, so "0-3" becomes 0,1,2,3. One
        // range yields at most 16 values.
        if (dash != std::string::npos && dash > 0 && dash + 1 < current.size() &&
            current.find('.') == std::string::npos) {
            int from = std::stoi(current.substr(0, dash));
            int to = std::stoi(current.substr(dash + 1));
            for (int n = from; n <= to && n - from < 16; ++n)
                elements.push_back(std::to_string(n));
        } else if (!current.empty()) {
            elements.push_back(current);
        }
        current.clear();
    };
    for (char c : reply) {
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-') {
            // Tokens are capped at 8 characters, which keeps the numbers passed to stoi within
            // int.
            if (current.size() < 8)
                current += c;
        } else {
            flush();
        }
    }
    flush();
    std::vector<std::string> unique;
    // Duplicates and lone "." or "-" tokens are removed, and first-seen order is kept.
    for (const std::string& e : elements)
        if (std::find(unique.begin(), unique.end(), e) == unique.end() && e != "." && e != "-")
            unique.push_back(e);
    return unique;
}

std::string modulationText(const std::vector<int>& codes) {
    std::string text;
    std::string_view current;
    std::vector<int> speeds;
    auto flush = [&] {
        if (!speeds.empty())
            text += (text.empty() ? "" : ", ") + std::string(current) + " " +
                    speedList(current, speeds);
        speeds.clear();
    };
    // In the table's order, which is rising speed within each modulation.
    for (std::string_view name : {"V.21", "V.27 ter", "V.29", "V.17"}) {
        // Flushes the previous name's speeds; the last name is flushed after the loop. Speeds are
        // deduplicated because short- and long-training codes share a rate. So {96, 97, 98, 145}
        // gives "V.29 9600, V.17 9600/14400".
        flush();
        current = name;
        for (const Modulation& m : kModulations) {
            if (m.name != name || std::find(codes.begin(), codes.end(), m.code) == codes.end())
                continue;
            if (std::find(speeds.begin(), speeds.end(), m.bitsPerSecond) == speeds.end())
                speeds.push_back(m.bitsPerSecond);
        }
        std::sort(speeds.begin(), speeds.end());
    }
    flush();
    return text;
}

}  // namespace pelmar::engine
