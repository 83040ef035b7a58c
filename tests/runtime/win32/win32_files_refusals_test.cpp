// What may stand in the file's place instead of a file it may write: a folder, a read-only or
// held file, a pipe, a device, a FIFO, a link to nowhere, a working folder that is gone.

#include "tests/runtime/win32/win32_files_test.h"

namespace orvanel::runtime::win32::files_test {
namespace {

// Also true of a FIFO, whose attributes Wine cannot read.
bool Listed(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    return static_cast<bool>(unique_hfind(::FindFirstFileW(path.c_str(), &found)));
}

// What may stand in the file's place, and what the message must say of it.
struct Refusal {
    const char* what;
    std::wstring name;
    std::function<void(const std::wstring& name)> setUp;
    std::vector<std::u16string_view> reason;  // any of these phrases
    bool keepsOld;                            // a file holding kOld, which must stay so
};

TEST_F(Win32FilesTest, RefusesWhatIsNoFileItMayWriteAndSaysWhy) {
    const std::wstring pipe =
        L"\\\\.\\pipe\\orvanel-files-" + std::to_wstring(::GetCurrentProcessId());
    std::vector<unique_hfile> held;
    const std::vector<Refusal> refusals = {
        {"a folder",
         kFileW,
         [](const std::wstring& name) { ::CreateDirectoryW(name.c_str(), nullptr); },
         {u"a folder has that name"},
         false},
        {"a read-only file",
         kFileW,
         [](const std::wstring& name) {
             Write(name, kOld);
             ::SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_READONLY);
         },
         {u"the file is read-only"},
         true},
        {"a file another program holds without sharing",
         kFileW,
         [&held](const std::wstring& name) {
             Write(name, kOld);
             held.emplace_back(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
         },
         {u"being used by another process", u"Sharing violation"},
         true},
        {"a named pipe",
         pipe,
         [&held](const std::wstring& name) {
             held.emplace_back(::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND,
                                                  PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 0, 0, nullptr));
         },
         {u"It is a pipe, not a file on a disk"},
         false},
        {"the null device",
         L"NUL",
         [](const std::wstring&) {},
         {u"It is a device, not a file on a disk"},
         false},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        refusal.setUp(refusal.name);

        const auto error = Win32Files().Append(FromWide(refusal.name), kBlock);

        held.clear();
        ::SetFileAttributesW(kFileW, FILE_ATTRIBUTE_NORMAL);
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(Mentions(error->reason, refusal.reason)) << fs::path(error->reason);
        ExpectAReason(*error);
        if (refusal.name == kFileW) {
            EXPECT_EQ(error->path, FromWide(here_ + kFileW));
        }
        if (refusal.keepsOld) {
            EXPECT_EQ(Read(kFileW), kOld);
        }
        fs::remove_all(kFileW);
    }
}

TEST_F(Win32FilesTest, AFifoInTheFilesPlaceIsRefusedAtOnce) {
    const auto fifo = UnixName(here_ + kFileW);
    if (!fifo) {
        GTEST_SKIP() << "only Wine lets a FIFO take a file's name";
    }
    ASSERT_TRUE(RunUnix(L"/usr/bin/mkfifo", "\"" + *fifo + "\"", [] { return Listed(kFileW); }));

    const auto error = Win32Files().Append(kFile, kBlock);

    // Windows cannot delete a FIFO, and would leave the scratch folder behind.
    EXPECT_TRUE(RunUnix(L"/bin/rm", "\"" + *fifo + "\"", [] { return !Listed(kFileW); }));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->path, FromWide(here_ + kFileW));
    EXPECT_TRUE(Mentions(error->reason, {u"It is a pipe"})) << fs::path(error->reason);
}

// A link to nowhere, which only Linux can make here: a save makes its target, as appending
// through a link to a file goes into that file, and a failed one leaves the link as it was.
TEST_F(Win32FilesTest, ALinkToNowhereGetsItsTargetMadeOrLeftMissing) {
    const auto link = UnixName(here_ + kFileW);
    if (!link) {
        GTEST_SKIP() << "only Wine lets a Linux link take a file's name";
    }
    // Windows sees no link to nowhere: a mark made after it tells that it is there.
    const std::wstring mark = std::wstring(kFileW) + L".made";
    ASSERT_TRUE(RunUnix(L"/bin/sh",
                        "-c \"ln -s target.txt '" + *link + "' && touch '" + *link + ".made'\"",
                        [&] { return Exists(mark); }));

    const bool failed = Win32Files(FailingAfter(10, false)).Append(kFile, kBlock).has_value();
    const bool targetAfterFailure = Exists(L"target.txt");
    // The link is still there if this save goes through it.
    const auto error = Win32Files().Append(kFile, kBlock);
    const std::string target = Read(L"target.txt");
    EXPECT_TRUE(RunUnix(L"/bin/sh", "-c \"rm '" + *link + "' '" + *link + ".made'\"",
                        [&] { return !Exists(mark); }));

    EXPECT_TRUE(failed);
    EXPECT_FALSE(targetAfterFailure);
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(target, kBlock);
}

TEST_F(Win32FilesTest, ARemovedWorkingFolderIsNamedInTheMessage) {
    const std::wstring gone = here_ + L"gone";
    ASSERT_TRUE(::CreateDirectoryW(gone.c_str(), nullptr));
    ASSERT_TRUE(::SetCurrentDirectoryW(gone.c_str()));
    // Windows keeps the current directory from being removed; on Linux, under Wine, it goes.
    const auto unixName = UnixName(gone);
    if (!unixName) {
        GTEST_SKIP() << "Windows does not let the current directory be removed";
    }
    ASSERT_TRUE(RunUnix(L"/bin/rmdir", "\"" + *unixName + "\"", [&gone] { return !Exists(gone); }));

    const auto error = Win32Files().Append(kFile, kBlock);

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->path, FromWide(gone + L"\\" + kFileW));
    ExpectAReason(*error);
    EXPECT_FALSE(Exists(gone));
}

}  // namespace
}  // namespace orvanel::runtime::win32::files_test
