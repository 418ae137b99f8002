// The "Dial" payload the console parses and the "AddItem" command it sends.
#include "pelmar/phonebook/hand_over.h"

#include <gtest/gtest.h>

namespace pelmar::phonebook {
namespace {

// Position, organisation and speed are fixed, so each case varies only the name and the three
// number parts.
PhoneEntry entry(std::string name, std::string country, std::string city, std::string number) {
    PhoneEntry e;
    e[Name] = std::move(name);
    e[Position] = "Manager";
    e[Organisation] = "Acme";
    e[CountryCode] = std::move(country);
    e[CityCode] = std::move(city);
    e[Number] = std::move(number);
    e[Speed] = "9600";
    return e;
}

TEST(DialPayload, FieldsAndDialTextAsTheConsoleParsesThem) {
    struct Case {
        PhoneEntry in;
        std::string payload;
    } cases[] = {
        {entry("Smith", "7", "495", "1234567"), "Smith\\Manager\\Acme\\9600\\+7 495 1234567\\"},
        {entry("Smith", "45", "", "33112233"), "Smith\\Manager\\Acme\\9600\\+45 33112233\\"},
        {entry("Smith", "", "495", "1234567"), "Smith\\Manager\\Acme\\9600\\495 1234567\\"},
        {entry("Smith", "", "", "1234567"), "Smith\\Manager\\Acme\\9600\\1234567\\"},
        {entry("", "", "", ""), "No data\\Manager\\Acme\\9600\\No data\\"},
        // A separator or a line break inside a field must not shift or split the fields.
        {entry("A\\B", "", "", "12\r\n3"), "A/B\\Manager\\Acme\\9600\\123\\"},
        {entry(std::string("Nul\0l", 5), "", "", "1\t2"), "Null\\Manager\\Acme\\9600\\12\\"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dialPayload(c.in), c.payload);
        // Exactly five separators, one closing each field.
        EXPECT_EQ(std::count(c.payload.begin(), c.payload.end(), '\\'), 5);
    }
    PhoneEntry empty;
    // With nothing set, name, position, organisation and number read "No data", but the speed
    // stays empty.
    EXPECT_EQ(dialPayload(empty), "No data\\No data\\No data\\\\No data\\");
}

TEST(AddItemCommand, NumberAndNameByLanguage) {
    struct Case {
        std::string command;
        bool english;
        std::optional<AddItem> expected;
    } cases[] = {
        {"AddItem 5551234 (Smith)", true, AddItem{"5551234", "Smith"}},
        {"AddItem 5551234 (Smith", true, AddItem{"5551234", "Smith"}},
        {"AddItem  5551234 ()", true, AddItem{"5551234", ""}},
        {"AddItem 5551234 (Smith)", false, AddItem{"5551234 (Smith)", ""}},
        {"AddItem +7 495 123", false, AddItem{"+7 495 123", ""}},
        {"AddItem 8 (495) Петров", true, AddItem{"8", "495"}},
        {"AddItem", true, AddItem{"", ""}},
        {"AddItem 555\r\n1234 (Sm\x01ith)", true, AddItem{"5551234", "Smith"}},
        // Over-long text: cut to the field, never past it.
        {"AddItem " + std::string(300, '9'), false, AddItem{std::string(30, '9'), ""}},
        {"AddItem 1 (" + std::string(100, 'x') + ")", true, AddItem{"1", std::string(80, 'x')}},
        {"AddItem 1 (" + std::string(100, 'x') + "\xe2\x82\xac\xf0\x9f\x98\x80", true,
         AddItem{"1", std::string(80, 'x')}},
        {"Dial 5551234", true, std::nullopt},
        {"additem 5551234", true, std::nullopt},
    };
    // With english set, the number runs to the first space and the name is the text inside the
    // parentheses, a missing ")" allowed. Without it, the whole rest is the number. Only the exact
    // word "AddItem" matches. The number is cut to 30 bytes and the name to 80, dropping a
    // multibyte character past the limit whole.
    for (const Case& c : cases)
        EXPECT_EQ(parseAddItem(c.command, c.english), c.expected) << c.command;
    // A name in Russian fills its 80 bytes with 80 letters (one byte each in the file).
    std::string russian;
    for (int i = 0; i < 90; ++i)
        russian += "ж";
    // 90 letters go in and 80 are kept, each two bytes in UTF-8, hence 160.
    EXPECT_EQ(parseAddItem("AddItem 1 (" + russian + ")", true)->name.size(), 160u);
}

}  // namespace
}  // namespace pelmar::phonebook
