// Other programs at the file: one holding it a moment, one sharing it with delete access, a
// save holding the lock, a writer that takes no lock, and a second copy of the program.

#include <thread>

#include "tests/runtime/win32/win32_files_test.h"

namespace orvanel::runtime::win32::files_test {
namespace {

// Another program that opens the file without sharing and lets it go after 150 ms, as a virus
// scanner or a backup does: this test's executable runs itself again as that program.
constexpr wchar_t kHolderFolder[] = L"ORVANEL_FILES_HOLDER_FOLDER";
// The parent creates this event before it starts the holder, which only opens it by name. Once it
// is set, the parent knows that the file is already held.
constexpr wchar_t kHolderEvent[] = L"Local\\orvanel-files-holder";

TEST(Win32FilesHolder, HoldsTheFileFor150Ms) {
    wchar_t folder[MAX_PATH * 4];
    if (::GetEnvironmentVariableW(kHolderFolder, folder, std::size(folder)) == 0) {
        GTEST_SKIP() << "the holder in ASaveWaitsForAProgramThatHoldsTheFileAMoment";
    }
    ASSERT_TRUE(::SetCurrentDirectoryW(folder));
    unique_hfile held(::CreateFileW(kFileW, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    const unique_handle holding(::OpenEventW(EVENT_MODIFY_STATE, FALSE, kHolderEvent));
    ASSERT_TRUE(holding);
    ::SetEvent(holding.get());
    ::Sleep(150);
    held.reset();
}

// This test's executable again, running only the tests the filter names, in the folder the
// variable names; the process, or none.
unique_handle StartSelf(const wchar_t* filter, const wchar_t* variable,
                        const std::wstring& folder) {
    std::wstring self(MAX_PATH * 4, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    std::wstring command = L"\"" + self + L"\" --gtest_filter=" + filter;
    ::SetEnvironmentVariableW(variable, folder.c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started = ::CreateProcessW(self.c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                                          nullptr, nullptr, &startup, &process);
    ::SetEnvironmentVariableW(variable, nullptr);
    if (!started) {
        return {};
    }
    const unique_handle thread(process.hThread);
    return unique_handle(process.hProcess);
}

TEST_F(Win32FilesTest, ASaveWaitsForAProgramThatHoldsTheFileAMoment) {
    Write(kFileW, kOld);
    const unique_handle holding(::CreateEventW(nullptr, TRUE, FALSE, kHolderEvent));
    ASSERT_TRUE(holding);
    const unique_handle holder =
        StartSelf(L"Win32FilesHolder.*", kHolderFolder, CurrentDirectory());
    ASSERT_TRUE(holder);
    ASSERT_EQ(::WaitForSingleObject(holding.get(), 30000), WAIT_OBJECT_0);

    const auto error = Win32Files().Append(kFile, kBlock);

    EXPECT_EQ(::WaitForSingleObject(holder.get(), 30000), WAIT_OBJECT_0);
    DWORD status = 1;
    ::GetExitCodeProcess(holder.get(), &status);
    EXPECT_EQ(status, 0u) << "the holder held the file";
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(Read(kFileW), std::string(kOld) + kBlock);
}

TEST_F(Win32FilesTest, AProgramWithDeleteAccessThatSharesEverythingLetsTheSaveIn) {
    Write(kFileW, kOld);
    unique_hfile preview(::CreateFileW(kFileW, GENERIC_READ | DELETE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(preview);

    const auto error = Win32Files().Append(kFile, kBlock);
    preview.reset();

    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(Read(kFileW), std::string(kOld) + kBlock);
}

// A save that has taken the lock and then stalls until let go.
struct StalledSave {
    unique_handle inside{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    unique_handle letGo{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    FileSystemCalls Calls() const {
        FileSystemCalls calls = FileSystemCalls::Real();
        calls.writeFile = [this, real = calls.writeFile](HANDLE file, const void* data, DWORD size,
                                                         DWORD* written, OVERLAPPED* at) {
            ::SetEvent(inside.get());
            ::WaitForSingleObject(letGo.get(), INFINITE);
            return real(file, data, size, written, at);
        };
        return calls;
    }
};

TEST_F(Win32FilesTest, ASaveWaitsAMomentAtMostForAnotherAndThenWritesNothing) {
    Write(kFileW, kOld);
    StalledSave stalled;
    std::optional<FileError> firstResult = FileError{};
    std::thread first([&] { firstResult = Win32Files(stalled.Calls()).Append(kFile, kBlock); });
    ASSERT_EQ(::WaitForSingleObject(stalled.inside.get(), 10000), WAIT_OBJECT_0);

    const auto error = Win32Files().Append(kFile, "\r\nProverbs 3:5\r\n\r\n");
    ::SetEvent(stalled.letGo.get());
    first.join();

    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(Mentions(error->reason, {u"It is locked by another program"}));
    EXPECT_EQ(firstResult, std::nullopt);
    EXPECT_EQ(Read(kFileW), std::string(kOld) + kBlock);
}

// Another program's lock over the bytes the block goes to, as a database or an editor takes one
// a moment: Windows refuses the write itself with ERROR_LOCK_VIOLATION (Wine enforces no such
// lock, so the refusal is made here). The first write may have put in part of the block first.
FileSystemCalls RefusingWrites(bool partFirst, int refusals, int& tries) {
    FileSystemCalls calls = FileSystemCalls::Real();
    calls.writeFile = [partFirst, refusals, &tries, real = calls.writeFile](
                          HANDLE file, const void* data, DWORD size, DWORD* written,
                          OVERLAPPED* at) {
        const int attempt = tries++;
        if (partFirst && attempt == 0) {
            return real(file, data, size / 3, written, at);
        }
        if (attempt < refusals + (partFirst ? 1 : 0)) {
            *written = 0;
            ::SetLastError(ERROR_LOCK_VIOLATION);
            return FALSE;
        }
        return real(file, data, size, written, at);
    };
    return calls;
}

TEST_F(Win32FilesTest, AWriteThatAnotherProgramsLockRefusesAMomentLandsOnce) {
    for (const bool partFirst : {false, true}) {
        SCOPED_TRACE(partFirst ? "after part of the block" : "from the start");
        Write(kFileW, kOld);
        int tries = 0;

        EXPECT_EQ(Win32Files(RefusingWrites(partFirst, 3, tries)).Append(kFile, kBlock),
                  std::nullopt);

        EXPECT_EQ(tries, partFirst ? 5 : 4);
        EXPECT_EQ(Read(kFileW), std::string(kOld) + kBlock);
    }
}

TEST_F(Win32FilesTest, AWriteThatAnotherProgramsLockRefusesPastTheWaitFailsNamingTheLock) {
    // Far more refusals than the wait can take, yet not for ever: a save that never gave up
    // would land in the end, and fail here within seconds rather than hang.
    constexpr int kRefusals = 200;
    for (const bool partFirst : {false, true}) {
        SCOPED_TRACE(partFirst ? "after part of the block" : "from the start");
        Write(kFileW, kOld);
        int tries = 0;

        const auto error =
            Win32Files(RefusingWrites(partFirst, kRefusals, tries)).Append(kFile, kBlock);

        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(Mentions(error->reason, {u"locked a portion of the file", u"Lock violation"}))
            << fs::path(error->reason);
        ExpectAReason(*error);
        EXPECT_GT(tries, 2) << "the lock is waited for";
        EXPECT_LT(tries, kRefusals) << "the wait is a moment";
        EXPECT_EQ(Read(kFileW), kOld);
        fs::remove_all(kFileW);
    }
}

TEST_F(Win32FilesTest, WithoutLocksAFailedSaveLeavesWhatAnotherProgramAppendedAfterIt) {
    static constexpr std::string_view kOther = "\r\nProverbs 3:5\r\n\r\n";
    FileSystemCalls calls = FileSystemCalls::Real();
    calls.lockFileEx = [](HANDLE, DWORD, DWORD, DWORD, DWORD, OVERLAPPED*) {
        ::SetLastError(ERROR_NOT_SUPPORTED);  // as some network drives answer
        return FALSE;
    };
    bool intrude = false;
    calls.writeFile = [&intrude, real = calls.writeFile](HANDLE file, const void* data, DWORD size,
                                                         DWORD* written, OVERLAPPED* at) {
        real(file, data, size / 2, written, at);
        if (intrude) {
            Win32Files().Append(kFile, kOther);
        }
        ::SetLastError(ERROR_DISK_FULL);
        return FALSE;
    };
    Write(kFileW, kOld);

    EXPECT_TRUE(Win32Files(calls).Append(kFile, kBlock).has_value());
    EXPECT_EQ(Read(kFileW), kOld) << "with no one else writing, the half block goes";

    intrude = true;
    const auto error = Win32Files(calls).Append(kFile, kBlock);

    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(Mentions(error->reason, {u"part of the block stays in the file"}));
    EXPECT_EQ(Read(kFileW),
              std::string(kOld) + kBlock.substr(0, kBlock.size() / 2) + std::string(kOther));
}

// Two copies of the program saving into one file: this test's executable runs itself again as
// the second copy, which saves its blocks while the first fails half way on every other try.
constexpr wchar_t kWriterFolder[] = L"ORVANEL_FILES_WRITER_FOLDER";
constexpr int kWriterSaves = 200;

std::string BlockOf(char writer, int save) {
    return "\r\n" + std::string(1, writer) + std::to_string(save) +
           std::string(static_cast<std::size_t>(save % 37), '.') + "\r\n\r\n";
}

TEST(Win32FilesSecondCopy, SavesItsBlocks) {
    wchar_t folder[MAX_PATH * 4];
    if (::GetEnvironmentVariableW(kWriterFolder, folder, std::size(folder)) == 0) {
        GTEST_SKIP() << "the second copy in TwoCopiesNeverInterleaveNorEraseAConfirmedSave";
    }
    ASSERT_TRUE(::SetCurrentDirectoryW(folder));
    Win32Files files;
    for (int save = 0; save < kWriterSaves; ++save) {
        ASSERT_EQ(files.Append(kFile, BlockOf('B', save)), std::nullopt);
    }
}

LONGLONG SizeOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        return 0;
    }
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    return (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

TEST_F(Win32FilesTest, TwoCopiesNeverInterleaveNorEraseAConfirmedSave) {
    const unique_handle second =
        StartSelf(L"Win32FilesSecondCopy.*", kWriterFolder, CurrentDirectory());
    ASSERT_TRUE(second);
    // Both write at once from the second copy's first block until its last.
    for (int tries = 0; tries < 1000 && SizeOf(kFileW) == 0; ++tries) {
        ::Sleep(10);
    }
    FileSystemCalls calls = FileSystemCalls::Real();
    int attempt = 0;
    calls.writeFile = [&attempt, real = calls.writeFile](HANDLE file, const void* data, DWORD size,
                                                         DWORD* written, OVERLAPPED* at) {
        if (++attempt % 2 == 0) {
            return real(file, data, size, written, at);
        }
        real(file, data, size / 2, written, at);
        ::Sleep(1);  // room for the other copy to slip in, were it let
        ::SetLastError(ERROR_DISK_FULL);
        return FALSE;
    };
    Win32Files files(calls);
    std::vector<std::string> confirmed[2];
    for (int save = 0; save < 20 || ::WaitForSingleObject(second.get(), 0) == WAIT_TIMEOUT;
         ++save) {
        const std::string block = BlockOf('A', save);
        if (!files.Append(kFile, block)) {
            confirmed[0].push_back(block);
        }
    }
    ASSERT_EQ(::WaitForSingleObject(second.get(), 60000), WAIT_OBJECT_0);
    DWORD status = 1;
    ::GetExitCodeProcess(second.get(), &status);
    EXPECT_EQ(status, 0u) << "every save of the second copy lands";
    for (int save = 0; save < kWriterSaves; ++save) {
        confirmed[1].push_back(BlockOf('B', save));
    }

    const std::string file = Read(kFileW);
    size_t at = 0;
    size_t next[2] = {0, 0};
    while (at < file.size()) {
        bool matched = false;
        for (int copy = 0; copy < 2 && !matched; ++copy) {
            if (next[copy] < confirmed[copy].size() &&
                file.compare(at, confirmed[copy][next[copy]].size(), confirmed[copy][next[copy]]) ==
                    0) {
                at += confirmed[copy][next[copy]++].size();
                matched = true;
            }
        }
        ASSERT_TRUE(matched) << "a stray or lost block at byte " << at;
    }
    EXPECT_EQ(next[0], confirmed[0].size());
    EXPECT_EQ(next[1], confirmed[1].size());
    EXPECT_GT(confirmed[0].size(), 0u);
}

}  // namespace
}  // namespace orvanel::runtime::win32::files_test
