/*
 * Imports contacts from vCard and CSV text into phone entries, and exports entries back to both
 * formats. Each import seeds a set of name and dial-text pairs from the existing entries, and take
 * adds every accepted entry to that set, so duplicates are skipped both against the phone book and
 * within the same file. Fax numbers written with "+" are split into country code, city code and
 * number by the longest matching prefix in the codes list. The exports write X-PELMAR-CODES and
 * column headings that the imports read back, so the codes survive a round trip.
 */
#include "pelmar/phonebook/contact_exchange.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>

#include "pelmar/phonebook/hand_over.h"
#include "pelmar/platform/codepage.h"

namespace pelmar::phonebook {

namespace {

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return std::string(text);
}

std::string digitsOf(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c >= '0' && c <= '9')
            out += c;
    return out;
}

// Name and dial text: what makes two entries the same contact.
using Known = std::set<std::pair<std::string, std::string>>;

Known knownOf(const std::vector<PhoneEntry>& entries) {
    Known known;
    for (const PhoneEntry& e : entries)
        known.emplace(e[Name], dialText(e));
    return known;
}

// Checks and completes an imported entry; the reason it cannot be taken, or nothing.
std::optional<std::string> rejectReason(PhoneEntry& entry, const Known& known) {
    // The speed is normalised and the entry encoded before the duplicate check, so the pair
    // compared is that of the completed entry; a speed not in kSpeeds becomes "Auto" rather than
    // rejecting the entry.
    if (entry[Name].empty())
        return "no name";
    if (entry[Number].empty())
        return "no fax number";
    if (std::find(std::begin(kSpeeds), std::end(kSpeeds), entry[Speed]) == std::end(kSpeeds))
        entry[Speed] = "Auto";
    if (!encodeEntry(entry))
        return "a field is too long or holds characters that cannot be stored";
    if (known.count({entry[Name], dialText(entry)}))
        return "already in the phone book";
    return std::nullopt;
}

void take(ImportedContacts& result, PhoneEntry entry, Known& known) {
    if (std::optional<std::string> reason = rejectReason(entry, known)) {
        // The skipped line names the entry by its name, else by its number, else "?", for example
        // "Smith: no fax number".
        std::string who = entry[Name].empty() ? entry[Number] : entry[Name];
        result.skipped.push_back((who.empty() ? std::string("?") : who) + ": " + *reason);
        return;
    }
    known.emplace(entry[Name], dialText(entry));
    result.entries.push_back(std::move(entry));
}

// --- vCard ---

struct Property {
    std::string name;                           // upper case, group dropped
    std::map<std::string, std::string> params;  // upper-case names; TYPE values joined by ","
    std::string value;
};

// Joins physical lines into logical ones. Lines may end in CR LF or LF, and a line starting with a
// space or tab continues the previous one without that character. In a quoted-printable line
// ending with "=", the "=" is removed and the next line is appended as it is.
std::vector<std::string> unfoldedLines(std::string_view text) {
    std::vector<std::string> lines;
    bool softBreak = false;  // a quoted-printable line ending in "=" goes on
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!lines.empty() && softBreak) {
            lines.back().pop_back();
            lines.back() += line;
        } else if (!lines.empty() && !line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            lines.back() += line.substr(1);
        } else {
            lines.emplace_back(line);
        }
        // The test looks at the whole joined line, so a continued quoted-printable line that again
        // ends with "=" keeps joining.
        std::string upperLine = upper(lines.back());
        softBreak = upperLine.find("QUOTED-PRINTABLE") != std::string::npos &&
                    !lines.back().empty() && lines.back().back() == '=';
    }
    return lines;
}

// Decodes "=" plus two hex digits to that byte, for example "=41" to 0x41; a "=" at the very end
// is dropped, and any other "=" is kept.
std::string quotedPrintable(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=' && i + 2 < text.size() + 0 &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else if (text[i] != '=' || i + 1 < text.size()) {
            out += text[i];
        }
    }
    return out;
}

// Example: "item1.TEL;FAX;WORK:+7 495 1234567" gives name "TEL", TYPE "FAX,WORK" and value "+7 495
// 1234567". A parameter without "=" counts as TYPE, and quotes are removed from the parameters.
std::optional<Property> parseProperty(const std::string& line) {
    // The name and parameters end at the first ":" outside quotes.
    bool quoted = false;
    std::size_t colon = std::string::npos;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon == std::string::npos)
        return std::nullopt;
    Property p;
    std::string head = line.substr(0, colon);
    p.value = line.substr(colon + 1);
    std::vector<std::string> parts;
    std::string part;
    quoted = false;
    for (char c : head) {
        if (c == '"')
            quoted = !quoted;
        if (c == ';' && !quoted) {
            parts.push_back(part);
            part.clear();
        } else if (c != '"') {
            part += c;
        }
    }
    parts.push_back(part);
    p.name = upper(parts[0]);
    if (std::size_t dot = p.name.find('.'); dot != std::string::npos)
        p.name = p.name.substr(dot + 1);
    for (std::size_t i = 1; i < parts.size(); ++i) {
        std::size_t eq = parts[i].find('=');
        std::string key = eq == std::string::npos ? "TYPE" : upper(parts[i].substr(0, eq));
        std::string value = eq == std::string::npos ? parts[i] : parts[i].substr(eq + 1);
        std::string& slot = p.params[key];
        slot += (slot.empty() ? "" : ",") + value;
    }
    // Quoted-printable is decoded before the charset is applied, since the charset describes the
    // decoded bytes; only Windows-1251 is converted, and other charsets leave the value as it is.
    std::map<std::string, std::string>::iterator encoding = p.params.find("ENCODING");
    if (encoding != p.params.end() && upper(encoding->second) == "QUOTED-PRINTABLE")
        p.value = quotedPrintable(p.value);
    std::map<std::string, std::string>::iterator charset = p.params.find("CHARSET");
    if (charset != p.params.end()) {
        std::string name = upper(charset->second);
        if (name == "WINDOWS-1251" || name == "CP1251")
            p.value = cp1251ToUtf8(p.value);
    }
    return p;
}

// Splits a structured value at unescaped ";" and undoes the escapes.
std::vector<std::string> components(std::string_view value) {
    // Starting with one empty element means the result is never empty, so callers may take [0].
    // "\n" becomes a space and any other escaped character stands for itself; for example
    // "Smith;John\;Jr" gives "Smith" and "John;Jr".
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            char n = value[++i];
            out.back() += (n == 'n' || n == 'N') ? ' ' : n;
        } else if (c == ';') {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    for (std::string& s : out)
        s = trimmed(s);
    return out;
}

std::string escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == ',' || c == ';')
            out += '\\';
        out += c;
    }
    return out;
}

// --- CSV ---

std::vector<std::vector<std::string>> csvRows(std::string_view text) {
    // Splits CSV text into rows. "" inside quotes is one quote, quoted fields may hold commas and
    // line breaks, a CR outside quotes is dropped, and lines with nothing on them are skipped. any
    // marks that a row has begun, so "a," gives two fields and a line of only "," gives two empty
    // ones.
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
            continue;
        }
        if (c == '"') {
            quoted = any = true;
        } else if (c == ',') {
            row.push_back(std::move(field));
            field.clear();
            any = true;
        } else if (c == '\n') {
            if (any || !field.empty()) {
                row.push_back(std::move(field));
                rows.push_back(std::move(row));
            }
            row.clear();
            field.clear();
            any = false;
        } else if (c != '\r') {
            field += c;
            any = true;
        }
    }
    if (any || !field.empty()) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Quotes a field only when it holds a comma, quote, CR or LF, doubling each quote: a"b becomes
// "a""b".
std::string csvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string out = "\"";
    for (char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

}  // namespace

void splitFaxNumber(std::string_view dialled, const std::vector<CodeEntry>& codes,
                    PhoneEntry& entry) {
    // Only text starting with "+" is split; anything else, such as "8 495 1234567", is stored
    // trimmed as the number.
    std::string text = trimmed(dialled);
    if (text.empty() || text[0] != '+') {
        entry[Number] = text;
        return;
    }
    std::string digits = digitsOf(text);
    const CodeEntry* best = nullptr;
    std::size_t bestLength = 0;
    for (const CodeEntry& code : codes) {
        if (code.countryCode.empty())
            continue;
        std::string prefix = code.countryCode + code.cityCode;
        // The prefix must be longer than the best so far and shorter than all the digits, so some
        // number remains. Example: "+7 (495) 123-45-67" with codes 7/495 and 7/"" gives digits
        // "74951234567" and prefix "7495", hence country "7", city "495" and number "1234567".
        if (prefix.size() > bestLength && prefix.size() < digits.size() &&
            digits.compare(0, prefix.size(), prefix) == 0) {
            best = &code;
            bestLength = prefix.size();
        }
    }
    if (!best) {
        entry[Number] = text;
        return;
    }
    entry[CountryCode] = best->countryCode;
    entry[CityCode] = best->cityCode;
    entry[Number] = digits.substr(bestLength);
}

ImportedContacts importVCards(std::string_view text, const std::vector<CodeEntry>& codes,
                              const std::vector<PhoneEntry>& existing) {
    ImportedContacts result;
    Known known = knownOf(existing);
    std::optional<PhoneEntry> card;
    std::string family, given, fax;
    std::optional<std::vector<std::string>> ourCodes;  // X-PELMAR-CODES: country;city
    for (const std::string& line : unfoldedLines(text)) {
        std::optional<Property> p = parseProperty(line);
        if (!p)
            continue;
        // A BEGIN:VCARD starts a new entry and clears the collected parts, discarding a card left
        // open without END; properties outside a card are ignored, and a card never closed by END
        // is never taken.
        if (p->name == "BEGIN" && upper(p->value) == "VCARD") {
            card = PhoneEntry{};
            family.clear();
            given.clear();
            fax.clear();
            ourCodes.reset();
            continue;
        }
        if (!card)
            continue;
        // At END the name falls back to the given name plus the family name, so N:Smith;John gives
        // "John Smith".
        if (p->name == "END") {
            if ((*card)[Name].empty())
                (*card)[Name] = trimmed(given + " " + family);
            // With the codes set, a TEL written by exportVCards starts with "+<country> <city> ";
            // cutting that prefix restores the number, and a TEL not starting with it is kept
            // whole.
            if (ourCodes && ourCodes->size() == 2) {
                // Our own card: the codes as they were, the number after them.
                PhoneEntry& e = *card;
                e[CountryCode] = (*ourCodes)[0];
                e[CityCode] = (*ourCodes)[1];
                std::string prefix = (e[CountryCode].empty() ? "" : "+" + e[CountryCode] + " ") +
                                     (e[CityCode].empty() ? "" : e[CityCode] + " ");
                e[Number] = fax.rfind(prefix, 0) == 0 ? fax.substr(prefix.size()) : fax;
            } else {
                splitFaxNumber(fax, codes, *card);
            }
            take(result, std::move(*card), known);
            card.reset();
        } else if (p->name == "FN") {
            (*card)[Name] = components(p->value)[0];
        } else if (p->name == "N") {
            std::vector<std::string> n = components(p->value);
            family = n[0];
            given = n.size() > 1 ? n[1] : "";
        } else if (p->name == "TITLE") {
            (*card)[Position] = components(p->value)[0];
        } else if (p->name == "ORG") {
            (*card)[Organisation] = components(p->value)[0];
        } else if (p->name == "TEL" && fax.empty() &&
                   upper(p->params["TYPE"]).find("FAX") != std::string::npos) {
            fax = p->value;
            if (fax.rfind("tel:", 0) == 0)
                fax = fax.substr(4);
        } else if (p->name == "X-PELMAR-CODES") {
            // The value is used at END only if it splits into exactly two components, country and
            // city.
            ourCodes = components(p->value);
        } else if (p->name == "X-PELMAR-MAXSPEED") {
            (*card)[Speed] = trimmed(p->value);
        }
    }
    return result;
}

ImportedContacts importCsv(std::string_view text, const std::vector<CodeEntry>& codes,
                           const std::vector<PhoneEntry>& existing) {
    ImportedContacts result;
    Known seen = knownOf(existing);
    // A UTF-8 byte order mark at the start is skipped so that it does not become part of the first
    // heading.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::vector<std::vector<std::string>> rows = csvRows(text);
    if (rows.empty())
        return result;
    // Our columns in either language, and the common address-book ones.
    const std::map<std::string, int> known = {{"NAME", Name},
                                              {"ФИО", Name},
                                              {"POSITION", Position},
                                              {"ДОЛЖНОСТЬ", Position},
                                              {"JOB TITLE", Position},
                                              {"COMPANY", Organisation},
                                              {"ОРГАНИЗАЦИЯ", Organisation},
                                              {"ST. CODE", CountryCode},
                                              {"КОД СТР.", CountryCode},
                                              {"CITY CODE", CityCode},
                                              {"КОД ГОР.", CityCode},
                                              {"PHONE/FAX", Number},
                                              {"ТЕЛ./ФАКС", Number},
                                              {"SPEED", Speed},
                                              {"СКОРОСТЬ", Speed},
                                              {"DISPLAY NAME", Name},
                                              {"ORGANIZATION", Organisation}};
    std::map<int, int> column;  // field → column
    int first = -1, last = -1, businessFax = -1;
    // Headings are trimmed and matched upper-cased, then as written. emplace keeps the first
    // column found for a field, so when a file has both "Name" and "Display Name" the leftmost of
    // the two wins.
    for (int c = 0; c < static_cast<int>(rows[0].size()); ++c) {
        std::string head = trimmed(rows[0][c]);
        std::string key = upper(head);
        if (auto it = known.find(key); it != known.end())
            column.emplace(it->second, c);
        else if (auto ru = known.find(head); ru != known.end())
            column.emplace(ru->second, c);
        else if (key == "FIRST NAME")
            first = c;
        else if (key == "LAST NAME")
            last = c;
        else if (key == "BUSINESS FAX" || key == "FAX NUMBER")
            businessFax = c;
    }
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const std::vector<std::string>& row = rows[r];
        // A cell past the end of a short row, or at a missing column (-1), is empty.
        auto cell = [&](int c) {
            return c >= 0 && c < static_cast<int>(row.size()) ? trimmed(row[c]) : std::string();
        };
        PhoneEntry entry;
        for (auto [field, c] : column)
            entry.fields[field] = cell(c);
        // Example: with only "First Name" John and "Last Name" Smith, the name becomes "John
        // Smith". A "Business Fax" cell is split only when no Phone/Fax column gave a number.
        if (entry[Name].empty())
            entry[Name] = trimmed(cell(first) + " " + cell(last));
        if (entry[Number].empty() && businessFax >= 0)
            splitFaxNumber(cell(businessFax), codes, entry);
        take(result, std::move(entry), seen);
    }
    return result;
}

std::string exportVCards(const std::vector<PhoneEntry>& entries, std::string_view section,
                         int version) {
    std::string out;
    for (const PhoneEntry& e : entries) {
        std::string tel = dialText(e);
        out += "BEGIN:VCARD\r\nVERSION:" + std::string(version == 4 ? "4.0" : "3.0") + "\r\n";
        out += "FN:" + escaped(e[Name]) + "\r\n";
        // N carries the whole name as the family name, with the other four parts empty.
        out += "N:" + escaped(e[Name]) + ";;;;\r\n";
        if (!e[Position].empty())
            out += "TITLE:" + escaped(e[Position]) + "\r\n";
        if (!e[Organisation].empty())
            out += "ORG:" + escaped(e[Organisation]) + "\r\n";
        // TEL holds the dial text, and X-PELMAR-CODES keeps the codes separately so that
        // importVCards can split the number back exactly; version 4 marks the value as text.
        out += std::string(version == 4 ? "TEL;VALUE=text;TYPE=fax,work:" : "TEL;TYPE=fax,work:") +
               tel + "\r\n";
        out += "X-PELMAR-CODES:" + escaped(e[CountryCode]) + ";" + escaped(e[CityCode]) + "\r\n";
        if (!section.empty())
            out += "CATEGORIES:" + escaped(section) + "\r\n";
        out += "X-PELMAR-MAXSPEED:" + (e[Speed].empty() ? std::string("Auto") : e[Speed]) + "\r\n";
        out += "END:VCARD\r\n";
    }
    return out;
}

std::string exportCsv(const std::vector<PhoneEntry>& entries) {
    // These headings are ones importCsv maps, so an exported file can be imported again; each
    // entry's fields follow them in index order.
    std::string out = "Name,Position,Company,St. code,City code,Phone/Fax,Speed\r\n";
    for (const PhoneEntry& e : entries) {
        for (std::size_t f = 0; f < e.fields.size(); ++f)
            out += csvField(e.fields[f]) + (f + 1 < e.fields.size() ? "," : "\r\n");
    }
    return out;
}

}  // namespace pelmar::phonebook
