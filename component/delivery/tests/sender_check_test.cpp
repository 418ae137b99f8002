// Who may fax by mail: only the rule's one sender, with the rule's secret word in the subject.
#include <gtest/gtest.h>

#include <set>

#include "pelmar/delivery/sender_check.h"

namespace pelmar::delivery {
namespace {

constexpr std::string_view kSecret = "k7mq2xv9abcd";

TEST(SenderCheck, OnlyTheRulesOneSenderWithTheSecretWordPasses) {
    // The rows show these rules. The address is compared without case, bare or inside angle
    // brackets, and quoted commas in a display name are allowed. A domain that merely begins with
    // the rule's, or the address quoted as a display name, is a wrong sender. Two senders, a
    // group, an empty field or an unquoted address before the angle address give no sender at all.
    // The secret must stand as a whole word in its exact case.
    struct Case {
        std::string from;
        std::string subject;
        Refusal expected;
    } cases[] = {
        {"boss@co.com", "fax k7mq2xv9abcd", Refusal::None},
        {"The Boss <BOSS@Co.COM>", "k7mq2xv9abcd please", Refusal::None},
        {"\"Boss, Chief\" <boss@co.com>", "k7mq2xv9abcd", Refusal::None},
        {"x <boss@co.com.evil.net>", "k7mq2xv9abcd", Refusal::WrongSender},
        {"\"boss@co.com\" <evil@x.net>", "k7mq2xv9abcd", Refusal::WrongSender},
        {"boss@co.com, evil@x.net", "k7mq2xv9abcd", Refusal::NoSender},
        {"Boss <boss@co.com>, Evil <evil@x.net>", "k7mq2xv9abcd", Refusal::NoSender},
        {"boss@co.com <evil@x.net>", "k7mq2xv9abcd", Refusal::NoSender},
        {"group: boss@co.com;", "k7mq2xv9abcd", Refusal::NoSender},
        {"", "k7mq2xv9abcd", Refusal::NoSender},
        {"boss@co.com", "fax", Refusal::WrongSecret},
        {"boss@co.com", "xk7mq2xv9abcd", Refusal::WrongSecret},
        {"boss@co.com", "k7mq2xv9abc", Refusal::WrongSecret},
        {"boss@co.com", "K7MQ2XV9ABCD", Refusal::WrongSecret},
    };
    for (const Case& c : cases) {
        CompanionHeaders mail{c.from, c.subject, ""};
        // The last argument names no trusted server, so no Authentication-Results header is
        // needed.
        EXPECT_EQ(checkSender(mail, "boss@co.com", kSecret, ""), c.expected)
            << c.from << " | " << c.subject;
    }
    EXPECT_EQ(checkSender({"boss@co.com", "fax", ""}, "boss@co.com", "", ""), Refusal::NoSecret);
}

// With a trusted server named, the mail passes only when its Authentication-Results come from that
// server, compared without case, and say dmarc=pass. A missing header, another server or
// dmarc=fail each give NotVouched.
TEST(SenderCheck, TrustedServerMustVouchWhenConfigured) {
    CompanionHeaders mail{"boss@co.com", "k7mq2xv9abcd", ""};
    EXPECT_EQ(checkSender(mail, "boss@co.com", kSecret, "mx.co.com"), Refusal::NotVouched);
    mail.authenticationResults = "mx.evil.net; dmarc=pass";
    EXPECT_EQ(checkSender(mail, "boss@co.com", kSecret, "mx.co.com"), Refusal::NotVouched);
    mail.authenticationResults = "mx.co.com; spf=pass; dmarc=fail";
    EXPECT_EQ(checkSender(mail, "boss@co.com", kSecret, "mx.co.com"), Refusal::NotVouched);
    mail.authenticationResults = "MX.co.com; spf=pass smtp.mailfrom=co.com; dmarc=pass";
    EXPECT_EQ(checkSender(mail, "boss@co.com", kSecret, "mx.co.com"), Refusal::None);
}

TEST(SenderCheck, CompanionHeadersReadUpToTheBody) {
    // Reading stops at the first empty line, so the From inside the body is not taken, and each
    // value loses its header name and its line ending.
    CompanionHeaders headers = readCompanionHeaders(
        "From: Boss <boss@co.com>\r\nSubject: pelmar: fax k7\r\n"
        "Authentication-Results: mx; dmarc=pass\r\n\r\nFrom: evil@x.net\r\n");
    EXPECT_EQ(headers.from, "Boss <boss@co.com>");
    EXPECT_EQ(headers.subject, "pelmar: fax k7");
    EXPECT_EQ(headers.authenticationResults, "mx; dmarc=pass");
}

// Fifty draws must give no repeats and none of the characters 0, 1, o, l, I, O or space.
TEST(SenderCheck, SecretWordsAreTwelveUnambiguousRandomCharacters) {
    std::set<std::string> words;
    for (int i = 0; i < 50; ++i) {
        std::string word = makeSecretWord();
        ASSERT_EQ(word.size(), kSecretLength);
        EXPECT_EQ(word.find_first_of("01olIO "), std::string::npos) << word;
        words.insert(word);
    }
    EXPECT_EQ(words.size(), 50u);
    // Every byte value maps into the alphabet: the highest one as well.
    std::string top = makeSecretWord([](unsigned char* data, std::size_t size) {
        std::fill(data, data + size, 0xFF);
    });
    // A source of nothing but 0xFF bytes still yields kSecretLength characters, all '9'.
    EXPECT_EQ(top, std::string(kSecretLength, '9'));
}

TEST(SenderCheck, SecretNameIsTheAddressInHexAnyCase) {
    // The expected name is the trimmed, lower-cased address as hex bytes: "a@b" gives 61 40 62.
    EXPECT_EQ(secretNameFor("A@b"), "delivery.614062");
    EXPECT_EQ(secretNameFor(" a@B "), secretNameFor("A@b"));
}

}  // namespace
}  // namespace pelmar::delivery
