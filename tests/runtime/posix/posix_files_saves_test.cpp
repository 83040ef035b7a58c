// Saves that land, through a link or into a device, and the path and reason a failed one
// names: a working folder since removed, odd bytes in its name, a locale of another language.

#include <sys/stat.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "tests/runtime/posix/posix_files_test.h"

namespace orvanel::runtime::files_test {
namespace {

TEST_F(PosixFilesTest, CreatesTheFileThenAppendsToIt) {
    EXPECT_EQ(files_.Append(u"Saved.txt", "one\r\n"), std::nullopt);
    EXPECT_EQ(files_.Append(u"Saved.txt", "two\r\n"), std::nullopt);
    EXPECT_EQ(Read(dir_ / "Saved.txt"), "one\r\ntwo\r\n");
}

TEST_F(PosixFilesTest, AppendsThroughALinkToAFile) {
    Write(dir_ / "target.txt", "earlier\r\n");
    fs::create_symlink("target.txt", dir_ / "Saved.txt");
    EXPECT_EQ(files_.Append(u"Saved.txt", "x\r\n"), std::nullopt);
    EXPECT_EQ(Read(dir_ / "target.txt"), "earlier\r\nx\r\n");
}

TEST_F(PosixFilesTest, ADeviceThatTakesTheBytesAtOnceGetsThem) {
    fs::create_symlink("/dev/null", dir_ / "Saved.txt");
    EXPECT_EQ(files_.Append(u"Saved.txt", "block\r\n"), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(dir_ / "Saved.txt"));
}

TEST_F(PosixFilesTest, AWorkingFolderRemovedSinceTheStartIsStillNamed) {
    fs::create_directory(dir_ / "gone");
    fs::current_path(dir_ / "gone");
    PosixFiles files;  // made at the start, in that folder
    fs::remove(dir_ / "gone");
    const auto failure = files.Append(u"Saved.txt", kBlock);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->path, (dir_ / "gone" / "Saved.txt").u16string());
    EXPECT_EQ(failure->reason, u"No such file or directory (the folder has been removed)");
}

// Bytes in the folder's name that are not UTF-8 show as U+FFFD, and do not stop the message.
TEST_F(PosixFilesTest, AFolderNameThatIsNotUtf8IsShownWithReplacementCharacters) {
    ASSERT_EQ(::mkdir("caf\xE9", 0777), 0);
    ASSERT_EQ(::chdir("caf\xE9"), 0);
    ASSERT_EQ(::mkdir("Saved.txt", 0777), 0);
    const auto failure = files_.Append(u"Saved.txt", kBlock);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->path, dir_.u16string() + u"/caf\uFFFD/Saved.txt");
    EXPECT_EQ(failure->reason, u"Is a directory");
}

// In a locale whose messages come in Latin-1, the reason stays English, like the sentence it
// stands in, and the message is built all the same.
TEST_F(PosixFilesTest, TheReasonIsEnglishWhateverTheLocale) {
    const std::string command = "localedef -i de_DE -f ISO-8859-1 " +
                                (dir_ / "de_DE.ISO-8859-1").string() + " >/dev/null 2>&1";
    const auto inGerman = [&] {
        ::setenv("LOCPATH", dir_.c_str(), 1);
        return std::setlocale(LC_ALL, "de_DE.ISO-8859-1") != nullptr &&
               !std::string_view(std::strerror(ENOSPC)).starts_with("No space");
    };
    if (std::system(command.c_str()) != 0 || InChild(inGerman) != 0) {
        GTEST_SKIP() << "no German system messages in Latin-1 (packages locales, libc-l10n)";
    }
    fs::create_symlink("/dev/full", dir_ / "Saved.txt");
    const int status = InChild([&] {
        const auto failure = inGerman() ? files_.Append(u"Saved.txt", kBlock) : std::nullopt;
        return failure && failure->reason == u"No space left on device";
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace orvanel::runtime::files_test
