// The forms that move a large mail a piece at a time must give exactly what the whole-message
// forms give, wherever the pieces are cut.
#include <gtest/gtest.h>

#include <sstream>

#include "pelmar/mail/attachment_store.h"
#include "pelmar/mail/mime_parser.h"
#include "pelmar/mail/mime_writer.h"
#include "pelmar/mail/smtp_session.h"
#include "pelmar/mail/transfer_base64.h"

using namespace pelmar::mail;

namespace {

// The pattern shifts by one every 251 bytes, so it does not repeat at the 256-byte period that
// i*131 alone would have; for example, byte 2 is 262 & 0xFF = 6.
std::string patternBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return bytes;
}

}  // namespace

TEST(Pieces, DotStuffingAndBase64DecodingDoNotDependOnWhereTheTextIsCut) {
    // The text has dots at line starts, a lone dot line, a bare CR, a bare LF, an empty line and
    // an already doubled dot. Because every cut from 0 to the full length is tried, some cut falls
    // between CR and LF and some just before each dot.
    const std::string message = ".a\r\n.\r\nb\rc\n.d\r\n\r\n..e\r\nf";
    const std::string whole = stuffDataLines(message);
    for (std::size_t cut = 0; cut <= message.size(); ++cut) {
        DotStuffer stuffer;
        std::string out;
        stuffer.put(message.substr(0, cut), out);
        stuffer.put(message.substr(cut), out);
        stuffer.finish(out);
        EXPECT_EQ(out, whole) << "cut at " << cut;
    }
    const std::string bytes = patternBytes(200);
    const std::string lines = base64Lines(bytes);
    // Base64 lines are 76 characters plus CRLF, so steps of 77 and 78 cut just inside and at a
    // line end, while steps of 1, 3 and 5 cut inside groups.
    for (std::size_t step : {1u, 3u, 5u, 77u, 78u}) {
        Base64Decoder decoder;
        std::string out;
        for (std::size_t at = 0; at < lines.size(); at += step)
            ASSERT_TRUE(decoder.feed(std::string_view(lines).substr(at, step), out)) << step;
        EXPECT_TRUE(decoder.finish());
        EXPECT_EQ(out, bytes) << "pieces of " << step;
    }
    // Damage split across pieces is still found: data after padding, a group left short.
    struct Damaged {
        const char* first;
        const char* second;
    };
    // Each first piece is harmless by itself. The damage only shows once the decoder joins it to
    // the second piece, and either the second feed or finish may report it.
    for (Damaged c : {Damaged{"SQ=", "=SQ=="}, Damaged{"SQ==", "\r\nSUk="}, Damaged{"SU", "k"}}) {
        Base64Decoder decoder;
        std::string out;
        bool fed = decoder.feed(c.first, out) && decoder.feed(c.second, out);
        EXPECT_FALSE(fed && decoder.finish()) << c.first << "|" << c.second;
    }
}

// Files around the writer's chunk (61,560 bytes: whole lines of either encoding) and a QP
// attachment larger than the decoder's piece: every byte comes back through the parser.
TEST(Pieces, LargeAttachmentsComeBackWholeInEveryEncoding) {
    // 61560 bytes are 1080 base64 lines of 57 bytes and also 1368 uuencode lines of 45 bytes. The
    // sizes therefore sit one below, at and one above a chunk, and 250000 spans several chunks.
    for (std::size_t size : {61559u, 61560u, 61561u, 250000u}) {
        FaxMail fax{"fax@example.org",        {"a@b"}, "fax", "text", "big.tif", patternBytes(size),
                    {2026, 12, 13, 2, 55, 7}, 0};
        for (AttachmentEncoding encoding :
             {AttachmentEncoding::Mime, AttachmentEncoding::Uuencode}) {
            ParsedMail back = parseMail(composeFaxMail(fax, encoding));
            ASSERT_FALSE(back.damaged) << back.problem;
            ASSERT_EQ(back.attachments.size(), 1u) << size;
            EXPECT_EQ(attachmentBytes(back.attachments[0]), fax.fileBytes)
                << size << (encoding == AttachmentEncoding::Mime ? " MIME" : " uuencode");
        }
    }
    // A file that cannot be read ends the message with an error, not a short attachment.
    std::istringstream unreadable;
    // A stream with badbit set fails on its first read. The sink accepts every piece, so the false
    // result and the error text can only come from reading the file.
    unreadable.setstate(std::ios::badbit);
    std::string error;
    EXPECT_FALSE(writeFaxMail(
        FaxMail{}, unreadable, AttachmentEncoding::Mime, [](std::string_view) { return true; },
        &error));
    EXPECT_FALSE(error.empty());

    const std::string bytes = patternBytes(300000);
    std::string qp;
    // Every byte becomes an =XX escape, and a soft break follows every 25 bytes, giving lines of
    // 75 characters plus the trailing =. The encoded body is about three times the 300000 bytes.
    static const char hex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        qp += '=';
        qp += hex[byte >> 4];
        qp += hex[byte & 15];
        if (i % 25 == 24)
            qp += "=\r\n";  // a soft line break
    }
    std::string message =
        "Subject: qp\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
        "--b\r\nContent-Type: image/tiff; name=\"q.tif\"\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n\r\n" +
        qp + "\r\n--b--\r\n";
    ParsedMail mail = parseMail(std::move(message));
    ASSERT_EQ(mail.attachments.size(), 1u);
    EXPECT_EQ(attachmentBytes(mail.attachments[0]), bytes);
}

TEST(Pieces, CompanionKeepsTheSenderOnlyWhenThereIsOne) {
    struct Case {
        std::string from;
        std::string kept;
    } cases[] = {
        {"Sender <sender@example.org>", "sender@example.org"},
        {"\"Doe, John\" <john@example.org>", "john@example.org"},
        {"sender@example.org", "sender@example.org"},
        {"Evil <evil@x.net>, Boss <boss@co.com>", "Evil <evil@x.net>, Boss <boss@co.com>"},
        {"a <a@x.net> <boss@co.com>", "a <a@x.net> <boss@co.com>"},
        {"list: boss@co.com;", "list: boss@co.com;"},
        {"\"boss@co.com\" <evil@x.net>", "\"boss@co.com\" <evil@x.net>"},
        {"boss@co.com <evil@x.net>", "boss@co.com <evil@x.net>"},
        {"x\r\nAuthentication-Results: y", "x  Authentication-Results: y"},
    };
    // A From holding one mailbox is cut down to its address. A list, two angle addresses, a group,
    // or a display part that looks like an address is kept as given, and a CR LF inside is turned
    // into two spaces.
    for (const Case& c : cases)
        EXPECT_EQ(pelmar::mail::companionSender(c.from), c.kept) << c.from;
}
