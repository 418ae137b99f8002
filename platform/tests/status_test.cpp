// A failure carries its facts; each language words them completely.
#include "pelmar/platform/status.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <regex>

namespace pelmar {
namespace {

// The text with every occurrence of `path` taken out.
std::string withoutPath(std::string text, const std::string& path) {
    for (size_t at; (at = text.find(path)) != std::string::npos;)
        text.erase(at, path.size());
    return text;
}

bool hasLatinLetters(const std::string& text) {
    return std::regex_search(text, std::regex("[A-Za-z]"));
}

TEST(FailureWording, EveryKindIsWordedInBothLanguagesWithItsFacts) {
    const std::string path = "/dev/ttyUSB7";
    for (int k = static_cast<int>(FailureKind::cannotOpen);
         k <= static_cast<int>(FailureKind::portSetup); ++k) {
        SCOPED_TRACE(k);
        Status failed = Status::failure({static_cast<FailureKind>(k), path, ENOSPC, 4242});
        const std::string english = describe(failed, true);
        const std::string russian = describe(failed, false);
        EXPECT_FALSE(failed.ok());
        EXPECT_EQ(failed.message(), english);
        EXPECT_NE(english.find(path), std::string::npos) << english;
        EXPECT_NE(russian.find(path), std::string::npos) << russian;
        EXPECT_FALSE(hasLatinLetters(withoutPath(russian, path))) << russian;
        EXPECT_NE(english, russian);
    }
    // The facts that matter reach the words.
    Status busy = Status::failure({FailureKind::portInUse, path, 0, 4242});
    EXPECT_EQ(describe(busy, false), path + " занят процессом 4242");
    Status full = Status::failure({FailureKind::cannotWrite, "/home/u/out.tif", ENOSPC, 0, true});
    EXPECT_EQ(describe(full, true),
              "cannot write /home/u/out.tif: No space left on device (the file is unchanged)");
    EXPECT_EQ(describe(full, false),
              "не удаётся записать /home/u/out.tif: на устройстве не "
              "осталось места (файл не изменён)");
}

TEST(FailureWording, SystemReasonsAndPlainMessages) {
    EXPECT_EQ(systemReason(ENOENT, false), "нет такого файла или каталога");
    EXPECT_EQ(systemReason(ENOENT, true), "No such file or directory");
    // An error without a Russian text is given by its number, never in English.
    EXPECT_EQ(systemReason(EPROTO, false), "системная ошибка " + std::to_string(EPROTO));
    // A failure known only by its message keeps it, whatever the language.
    Status plain = Status::failure("the modem said ERROR");
    EXPECT_EQ(describe(plain, false), "the modem said ERROR");
    EXPECT_EQ(plain.detail().kind, FailureKind::unspecified);
    EXPECT_EQ(describe(Status::success(), false), "");
}

}  // namespace
}  // namespace pelmar
