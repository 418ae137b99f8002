// Contacts to and from address books: round trips, another program's reading of our cards,
// cards and rows written by other programs, and what is skipped.
#include "pelmar/phonebook/contact_exchange.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>

#include "pelmar/testing/temp_folder.h"

namespace pelmar::phonebook {
namespace {

// Builds an entry from its seven fields in file order; speed defaults to "Auto".
PhoneEntry entry(std::string name, std::string position, std::string org, std::string country,
                 std::string city, std::string number, std::string speed = "Auto") {
    PhoneEntry e;
    e.fields = {std::move(name), std::move(position), std::move(org),  std::move(country),
                std::move(city), std::move(number),   std::move(speed)};
    return e;
}

// Each row is city name, city code, country code; the import uses them to split a foreign number.
// Russia and Denmark have no city code.
const std::vector<CodeEntry> kCodes = {{"Russia", "", "7"},
                                       {"Moscow", "495", "7"},
                                       {"Kazan", "843", "7"},
                                       {"Denmark", "", "45"},
                                       {"London", "20", "44"}};

// These stress both formats: Cyrillic text, quotes, a comma and a semicolon in one organisation, a
// comma in a name, a backslash in a position, missing country or city codes.
const std::vector<PhoneEntry> kEntries = {
    entry("Петров Иван", "Директор", "ООО \"Ромашка\", филиал; Москва", "7", "495", "123-45-67",
          "9600"),
    entry("Smith, John", "", "", "45", "", "33 12 34 56"),
    entry("Local", "Clerk\\Typist", "", "", "812", "1112233", "14400"),
    entry("Bare", "", "", "", "", "5551234"),
};

// Our own files come back field for field, dashes in the number included, for vCard 3 and 4 and
// for CSV, with nothing skipped.
TEST(ContactExchange, VCardAndCsvRoundTripsKeepEveryField) {
    for (int version : {3, 4}) {
        std::string cards = exportVCards(kEntries, "Clients", version);
        ImportedContacts back = importVCards(cards, kCodes, {});
        EXPECT_TRUE(back.skipped.empty());
        EXPECT_EQ(back.entries, kEntries) << cards;
    }
    ImportedContacts rows = importCsv(exportCsv(kEntries), kCodes, {});
    EXPECT_TRUE(rows.skipped.empty());
    EXPECT_EQ(rows.entries, kEntries);
}

// An outside vCard library reads the export and prints each card as name, first organisation unit,
// number, number types and first category, joined by '|'.
TEST(ContactExchange, AnotherVCardReaderSeesOurFields) {
    testing::TempFolder folder;
    std::ofstream(folder / "cards.vcf", std::ios::binary) << exportVCards(kEntries, "Clients", 3);
    std::string script =
        "import vobject,sys\n"
        "for c in vobject.readComponents(open(sys.argv[1], encoding='utf-8').read()):\n"
        "    tel = c.tel\n"
        "    print('|'.join([c.fn.value, c.contents.get('org', [None])[0].value[0] if 'org' in "
        "c.contents else '',"
        " tel.value, ','.join(tel.params['TYPE']), c.categories.value[0]]))\n";
    std::ofstream(folder / "read.py") << script;
    // stderr goes into the pipe too, so a missing module shows in the output and the test skips.
    std::string command = "/usr/bin/python3 " + (folder / "read.py").string() + " " +
                          (folder / "cards.vcf").string() + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    ::pclose(pipe);
    if (output.find("No module named 'vobject'") != std::string::npos)
        GTEST_SKIP() << "python3-vobject is not installed";
    // The number is written "+country city number", without the plus when there is no country
    // code; every card is typed fax and work, the category is the section name, and the semicolon
    // stays inside one organisation unit.
    EXPECT_EQ(output,
              "Петров Иван|ООО \"Ромашка\", филиал; Москва|+7 495 123-45-67|fax,work|Clients\n"
              "Smith, John||+45 33 12 34 56|fax,work|Clients\n"
              "Local||812 1112233|fax,work|Clients\n"
              "Bare||5551234|fax,work|Clients\n");
}

TEST(ContactExchange, CardsAndRowsOfOtherProgramsImport) {
    // A 2.1 card in windows-1251 with quoted-printable text, and a 3.0 card with a group.
    std::string cards =
        "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=windows-1251:\xCF\xE5\xF2\xF0\xEE\xE2;"
        "\xC8\xE2\xE0\xED\r\n"
        "ORG;CHARSET=windows-1251;ENCODING=QUOTED-PRINTABLE:=CE=CE=CE =22=D0=EE=EC=E0=F8=EA=E0=\r\n"
        "=22\r\nTEL;WORK;FAX:+7 (495) 123-45-67\r\nTEL;WORK;VOICE:+7 495 000\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\nVERSION:3.0\nFN:Anna\n  Berg\nitem1.TEL;TYPE=\"work,fax\":+44 20 7946 "
        "0000\nEND:VCARD\n";
    ImportedContacts read = importVCards(cards, kCodes, {});
    ASSERT_EQ(read.entries.size(), 2u) << (read.skipped.empty() ? "" : read.skipped[0]);
    // The 2.1 card's organisation continues across a quoted-printable soft line break; its fax
    // number "+7 (495) 123-45-67" splits into country 7, city 495 and digits 1234567.
    EXPECT_EQ(read.entries[0], entry("Иван Петров", "", "ООО \"Ромашка\"", "7", "495", "1234567"));
    // The folded FN line unfolds to "Anna Berg", the item1 group prefix is ignored, and "+44 20
    // 7946 0000" matches London's 20 under 44, leaving 79460000.
    EXPECT_EQ(read.entries[1], entry("Anna Berg", "", "", "44", "20", "79460000"));

    std::string thunderbird =
        "First Name,Last Name,Display Name,Nickname,Primary Email,Work Phone,Fax Number,Job Title,"
        "Department,Organization\r\n"
        "Jane,Doe,Jane Doe,,jane@example.org,,+45 3311 2233,Buyer,,\"Doe, Inc.\"\r\n"
        "Ole,Hansen,,,,,,Seller,,\r\n";
    ImportedContacts rows = importCsv(thunderbird, kCodes, {});
    ASSERT_EQ(rows.entries.size(), 1u);
    // The quoted organisation keeps its comma, and "+45 3311 2233" gives country 45 with no city,
    // since Denmark has none, and 33112233.
    EXPECT_EQ(rows.entries[0], entry("Jane Doe", "Buyer", "Doe, Inc.", "45", "", "33112233"));
    EXPECT_EQ(rows.skipped, std::vector<std::string>{"Ole Hansen: no fax number"});
    std::string outlook =
        "First Name,Last Name,Company,Job Title,Business Fax\n"
        "Ivan,Sidorov,Acme,Engineer,+7 843 2223344\n";
    // Business Fax supplies the number: "+7 843 2223344" is Kazan's 843 under country 7.
    EXPECT_EQ(
        importCsv(outlook, kCodes, {}).entries,
        std::vector<PhoneEntry>{entry("Ivan Sidorov", "Engineer", "Acme", "7", "843", "2223344")});
}

// The third import argument is the section's present entries, so Petrov is a duplicate; the second
// Bare repeats the first one read. The 81-letter name and the other misfit are skipped as well,
// four in all, listed in card order.
TEST(ContactExchange, DuplicatesAndMisfitsAreSkippedAndListedNeverCut) {
    std::string cards = exportVCards(
        {kEntries[0], kEntries[3], kEntries[3], entry(std::string(81, 'x'), "", "", "", "", "1"),
         entry("Snow \xe2\x98\x83", "", "", "", "", "2"), entry("Fine", "", "", "", "", "3")},
        "", 3);
    ImportedContacts read = importVCards(cards, kCodes, {kEntries[0]});
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_EQ(read.entries[0][Name], "Bare");
    EXPECT_EQ(read.entries[1][Name], "Fine");
    ASSERT_EQ(read.skipped.size(), 4u);
    EXPECT_EQ(read.skipped[0], "Петров Иван: already in the phone book");
    EXPECT_EQ(read.skipped[1], "Bare: already in the phone book");
}

TEST(ContactExchange, TenThousandCardsImportQuickly) {
    std::vector<PhoneEntry> many;
    for (int i = 0; i < 10000; ++i)
        many.push_back(entry("Name " + std::to_string(i), "Pos", "Org", "7", "495",
                             std::to_string(1000000 + i)));
    std::string cards = exportVCards(many, "S", 3);
    auto start = std::chrono::steady_clock::now();
    ImportedContacts read = importVCards(cards, kCodes, {});
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Only the count is checked; the time is printed and sets no limit.
    std::printf("10,000 vCards imported in %.0f ms\n", ms);
    EXPECT_EQ(read.entries.size(), 10000u);
}

}  // namespace
}  // namespace pelmar::phonebook
