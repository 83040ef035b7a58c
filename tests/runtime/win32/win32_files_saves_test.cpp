// Saves that land: the bytes as they come, a short write followed by the rest, and the folder
// named in any script or deeper than MAX_PATH.

#include "tests/runtime/win32/win32_files_test.h"

namespace orvanel::runtime::win32::files_test {
namespace {

TEST_F(Win32FilesTest, CreatesTheFileThenAppendsTheBytesAsTheyCome) {
    Win32Files files;
    EXPECT_EQ(files.Append(kFile, kOld), std::nullopt);
    EXPECT_EQ(Read(kFileW), kOld);
    EXPECT_EQ(files.Append(kFile, kBlock), std::nullopt);
    EXPECT_EQ(Read(kFileW), std::string(kOld) + kBlock);
}

TEST_F(Win32FilesTest, AFolderNamedInAnyScriptIsNamedExactlyInTheMessage) {
    const std::wstring folder = here_ + L"caf\u00E9 \u05E9\u05DC\u05D5\u05DD \U0001D11E";
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(::SetCurrentDirectoryW(folder.c_str()));

    EXPECT_EQ(Win32Files().Append(kFile, kOld), std::nullopt);
    const auto error = Win32Files(FailingAfter(0, false)).Append(kFile, kBlock);

    EXPECT_EQ(Read(folder + L"\\" + kFileW), kOld);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->path, FromWide(folder + L"\\" + kFileW));
}

TEST_F(Win32FilesTest, AShortWriteIsFollowedByTheRestOfTheBlock) {
    Write(kFileW, kOld);
    FileSystemCalls calls = FileSystemCalls::Real();
    calls.writeFile = [real = calls.writeFile](HANDLE file, const void* data, DWORD size,
                                               DWORD* written, OVERLAPPED* at) {
        return real(file, data, std::min<DWORD>(size, 7), written, at);
    };

    EXPECT_EQ(Win32Files(calls).Append(kFile, kBlock), std::nullopt);
    EXPECT_EQ(Read(kFileW), std::string(kOld) + kBlock);
}

// A working folder deeper than MAX_PATH, as the manifest's longPathAware lets Windows give the
// program: the save lands in it, or names it in its message; it never goes anywhere else.
TEST_F(Win32FilesTest, AWorkingFolderDeeperThanMaxPathGetsTheFileOrNamesIt) {
    std::wstring deep = here_.substr(0, here_.size() - 1);
    while (deep.size() <= MAX_PATH + 20) {
        deep += L"\\" + std::wstring(40, L'd');
        ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + deep).c_str(), nullptr)) << deep.size();
    }
    if (!::SetCurrentDirectoryW(deep.c_str())) {
        GTEST_SKIP() << "this system keeps the working folder within MAX_PATH";
    }

    const auto error = Win32Files().Append(kFile, kBlock);
    ASSERT_TRUE(::SetCurrentDirectoryW(here_.c_str()));

    const std::wstring saved = L"\\\\?\\" + deep + L"\\" + kFileW;
    if (error) {
        EXPECT_EQ(error->path, FromWide(deep + L"\\" + kFileW));
        ExpectAReason(*error);
        EXPECT_FALSE(Exists(saved));
    } else {
        EXPECT_EQ(Read(saved), kBlock);
    }
    EXPECT_FALSE(Exists(here_ + kFileW));
    // Beyond MAX_PATH only by the long form of the names.
    ::DeleteFileW(saved.c_str());
    for (; deep.size() >= here_.size(); deep.resize(deep.rfind(L'\\'))) {
        ::RemoveDirectoryW((L"\\\\?\\" + deep).c_str());
    }
}

}  // namespace
}  // namespace orvanel::runtime::win32::files_test
