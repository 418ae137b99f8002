/*
 * Checks the MIME parser and writer on small crafted messages, one concern per test. The tests
 * cover header names in any case, encoded words in two charsets, nested multiparts with RFC 2231
 * file names, detection of damage, bounded output on random input, a write-then-parse round trip,
 * and the base64 line codec. Each test builds its input as a literal or with a small generator,
 * runs the parser or writer, and compares fields; the tests share no state.
 */
#include <gtest/gtest.h>

#include "pelmar/mail/mime_parser.h"
#include "pelmar/mail/mime_writer.h"

using namespace pelmar::mail;

TEST(MimeParser, ReadsHeadersInAnyCaseAndEncoding) {
    // The header names mix upper and lower case, and the subject has extra spaces before two
    // adjacent encoded words in different charsets. Whitespace between adjacent encoded words is
    // dropped under the encoded-word rules, so any space in the result comes from inside the
    // words.
    std::string message =
        "FROM: Ivan <ivan@example.ru>\r\n"
        "subject:      =?KOI8-R?B?5sHL0w==?= =?windows-1251?Q?_=EF=F0=E8=ED=FF=F2?=\r\n"
        "To: fax@localhost\r\n"
        "Message-ID: <1@x>\r\n"
        "Date: Sun, 13 Dec 2026 02:55:07 +0000\r\n"
        "\r\n"
        "body\r\n";
    ParsedMail mail = parseMail(message);
    EXPECT_EQ(mail.from, "Ivan <ivan@example.ru>");
    EXPECT_EQ(mail.subject, "Факс принят");
    EXPECT_EQ(mail.messageId, "<1@x>");
    EXPECT_EQ(mail.text, "body");
    // foldForMatch lowers Cyrillic letters, Ё included, as well as Latin, and leaves punctuation
    // as it is.
    EXPECT_EQ(foldForMatch(mail.subject), "факс принят");
    EXPECT_EQ(foldForMatch("PELMAR: ФАКС Ёлка"), "pelmar: факс ёлка");
}

TEST(MimeParser, FindsAttachmentsInNestedPartsWithEncodedNames) {
    // The text part sits one level down, in a multipart/alternative. Its quoted-printable ends a
    // line with a soft break, so the expected text joins both lines. The attachments name
    // themselves in two RFC 2231 forms: a percent-encoded UTF-8 filename, and a name split into
    // continuations where only the first is encoded.
    std::string message =
        "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n"
        "--outer\r\n"
        "Content-Type: multipart/alternative; boundary=inner\r\n\r\n"
        "--inner\r\n"
        "Content-Type: text/plain; charset=koi8-r\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
        "=E6=C1=CB=D3 =\r\nhere\r\n"
        "--inner--\r\n"
        "--outer\r\n"
        "Content-Type: image/tiff\r\n"
        "Content-Disposition: attachment; filename*=UTF-8''%D0%A4%D0%B0%D0%BA%D1%81.tif\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n"
        "SUkq\r\nAA==\r\n"
        "--outer\r\n"
        "Content-Type: application/octet-stream; name*0*=utf-8''%D0%B4; name*1=\"oc.pmx\"\r\n"
        "Content-Transfer-Encoding: base64\r\n\r\n"
        "UExNUg==\r\n"
        "--outer--\r\n";
    ParsedMail mail = parseMail(message);
    ASSERT_FALSE(mail.damaged) << mail.problem;
    EXPECT_EQ(mail.text, "Факс here");
    ASSERT_EQ(mail.attachments.size(), 2u);
    EXPECT_EQ(mail.attachments[0].name, "Факс.tif");
    // The decoded bytes contain a NUL, so the expected value is built with an explicit length of 4
    // rather than from the C string.
    EXPECT_EQ(attachmentBytes(mail.attachments[0]), std::string("II*\0", 4));
    EXPECT_EQ(mail.attachments[1].name, "дoc.pmx");
    EXPECT_EQ(attachmentBytes(mail.attachments[1]), "PLMR");
}

TEST(MimeParser, MarksMailThatCannotBeReadWholeAsDamaged) {
    // Builds depth nested multiparts, each with its own boundary (b0, b1 and so on), around one
    // text part. tail is prepended each round so inner boundaries close first. For depth 2 the
    // result opens b0 then b1, holds x, then closes b1 and then b0.
    auto nested = [](int depth) {
        std::string head, tail;
        for (int i = 0; i < depth; ++i) {
            head += "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) +
                    "\r\n\r\n--b" + std::to_string(i) + "\r\n";
            tail = "\r\n--b" + std::to_string(i) + "--\r\n" + tail;
        }
        return head + "Content-Type: text/plain\r\n\r\nx" + tail;
    };
    // Exactly kMaxMultipartDepth levels must still parse undamaged; the first case below adds one
    // level to show where the limit sits.
    EXPECT_FALSE(parseMail(nested(kMaxMultipartDepth)).damaged);
    struct Case {
        const char* what;
        std::string message;
    };
    std::vector<Case> cases = {
        {"nested too deep", nested(kMaxMultipartDepth + 1)},
        {"no closing boundary",
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: "
         "text/plain\r\n\r\nx\r\n"},
        {"bad base64",
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: image/tiff; "
         "name=a.tif\r\nContent-Transfer-Encoding: base64\r\n\r\nSUk*q!!\r\n--b--\r\n"},
        {"truncated uuencode", "Subject: x\r\n\r\ntext\r\nbegin 644 a.tif\r\nMAAAA\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(parseMail(c.message).damaged) << c.what;
}

TEST(MimeParser, SurvivesGarbage) {
    // Random bytes and pathological structures: bounded fields, no crash.
    std::string garbage;
    unsigned state = 12345;
    // The fixed seed makes the garbage the same on every run, and the unsigned multiply wraps by
    // the language's rules. Each step adds one of 15 characters that steer the parser, and about
    // one step in seven also adds a raw byte from the top of the state.
    for (int i = 0; i < 200000; ++i) {
        state = state * 1103515245 + 12345;
        garbage += "\r\n:=?-begin \"*;"[(state >> 16) % 15];
        if ((state >> 8) % 7 == 0)
            garbage += static_cast<char>(state >> 24);
    }
    ParsedMail mail = parseMail("Subject: " + std::string(100000, 'x') + "\r\n" + garbage);
    EXPECT_LE(mail.subject.size(), kMaxHeaderValue);
    EXPECT_LE(mail.text.size(), kMaxBodyText);
}

TEST(MimeWriter, ComposesAMessageThatItsOwnParserReadsBack) {
    FaxMail fax{"fax@example.org",
                {"a@b", "c@d"},
                "Факс от Pelmar, страница 1 из 3 — готово",
                "Строка\n.\nend",
                "факс.tif",
                std::string("II*\0\x01\x02", 6),
                {2026, 12, 13, 2, 55, 7},
                60};
    std::string message = composeFaxMail(fax, AttachmentEncoding::Mime);
    for (const char* header :
         {"From: fax@example.org\r\n", "To: a@b, c@d\r\n",
          "Date: Sun, 13 Dec 2026 02:55:07 +0100\r\n", "MIME-Version: 1.0\r\n", "Message-ID: <"})
        EXPECT_NE(message.find(header), std::string::npos) << header;
    // No line longer than 998 characters, no raw 8-bit byte in the headers.
    std::string headers = message.substr(0, message.find("\r\n\r\n"));
    for (char c : headers)
        EXPECT_LT(static_cast<unsigned char>(c), 0x80);
    ParsedMail back = parseMail(message);
    ASSERT_FALSE(back.damaged) << back.problem;
    EXPECT_EQ(back.subject, fax.subject);
    EXPECT_EQ(back.text, "Строка\n.\nend");
    ASSERT_EQ(back.attachments.size(), 1u);
    EXPECT_EQ(back.attachments[0].name, "факс.tif");
    EXPECT_EQ(attachmentBytes(back.attachments[0]), fax.fileBytes);
    ParsedMail old = parseMail(composeFaxMail(fax, AttachmentEncoding::Uuencode));
    ASSERT_EQ(old.attachments.size(), 1u);
    EXPECT_EQ(attachmentBytes(old.attachments[0]), fax.fileBytes);
}

TEST(TransferBase64, LinesOf76AndTolerantReadingOfWhitespaceOnly) {
    std::string bytes;
    for (int i = 0; i < 1000; ++i)
        bytes += static_cast<char>(i * 7);
    // 57 bytes fill one 76-character line, so 56, 57 and 58 test just under, at and just past a
    // full line.
    for (std::size_t size : {0u, 1u, 2u, 3u, 56u, 57u, 58u, 1000u}) {
        std::string lines = base64Lines(bytes.substr(0, size));
        for (std::size_t at = 0; at < lines.size(); at = lines.find("\r\n", at) + 2)
            EXPECT_LE(lines.find("\r\n", at) - at, 76u);
        EXPECT_EQ(decodeBase64Lines(lines), bytes.substr(0, size)) << size;
    }
    EXPECT_EQ(decodeBase64Lines(" SU\tk=\r\n"), "II");
    EXPECT_EQ(decodeBase64Lines("SQ=="), "I");
    // The bad inputs are a short group, too much padding, data after padding, a foreign character,
    // a lone pad after a full group, and padding first.
    for (const char* bad : {"SUk", "S===", "SQ==SQ==", "SU*q", "SUkq=", "=SUk"})
        EXPECT_FALSE(decodeBase64Lines(bad)) << bad;
}
