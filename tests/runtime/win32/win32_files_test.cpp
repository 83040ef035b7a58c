/*
 * Runs Win32Files::Append on real files and checks both the bytes left on the disk and the result,
 * where nullopt means that the save landed. The fixture makes an empty scratch folder the current
 * directory, since kFile is a relative name. Failures are injected by replacing functions in a
 * copy of FileSystemCalls::Real(); those left alone still reach the disk. Contention comes from
 * second handles, a thread, or this executable started again with a filter and a folder in its
 * environment. Tests that need Linux to set the scene run its programs through Wine and skip
 * elsewhere.
 */
#include "runtime/win32/win32_files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orvanel::runtime::win32 {
namespace {

namespace fs = std::filesystem;

// The same name twice, for Append and for the Win32 and stream calls; the two must stay equal, or
// the tests would look at a file that the save did not touch.
constexpr std::u16string_view kFile = u"Zaruvurid2.txt";
constexpr wchar_t kFileW[] = L"Zaruvurid2.txt";
// 16 bytes long. It stands for an earlier save that a later one must leave as it is.
constexpr std::string_view kOld = "\r\nPsalms 1:1\r\n\r\n";
// Every byte value, as the caller hands them over, CR LF and 0xA0 among them.
const std::string kBlock = [] {
    // The literal is split after \xA0 because a hex escape takes every hex digit that follows, and
    // would swallow the 32. The block comes to 15 + 256 + 2 = 273 bytes, which gives 136 where a
    // test halves it.
    std::string block =
        "\r\nPsalms\xA0"
        "32:3\r\n";
    // The zero byte is among these, so a save that treated the block as a C string would cut it
    // short.
    for (int value = 0; value < 256; ++value) {
        block += static_cast<char>(value);
    }
    return block + "\r\n";
}();

std::wstring CurrentDirectory() {
    std::wstring folder(MAX_PATH * 4, L'\0');
    // The call returns the length without the terminating null, and the resize trims the buffer to
    // it.
    folder.resize(::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    return folder;
}

// Copies unit by unit, which is exact on Windows, where wchar_t is a UTF-16 unit; a surrogate pair
// stays two units.
std::u16string U16(std::wstring_view text) {
    return {text.begin(), text.end()};
}

// One match is enough, so a list can hold several wordings of the same system error. An empty list
// matches nothing.
bool Mentions(const std::u16string& text, const std::vector<std::u16string_view>& phrases) {
    for (const auto phrase : phrases) {
        if (text.find(phrase) != std::u16string::npos) {
            return true;
        }
    }
    return false;
}

// The reason reads as the system's words, the handler's sentence supplying the full stop.
void ExpectAReason(const FileError& error) {
    // A failed ASSERT leaves only this function, not the calling test; here it keeps back() from
    // being called on an empty string.
    ASSERT_FALSE(error.reason.empty());
    EXPECT_NE(error.reason.back(), u'.');
    EXPECT_NE(error.reason.back(), u'\n');
}

// Under Wine a Linux program can do what Windows cannot: put a FIFO or a link to nowhere in
// the file's place, mount a small disk, remove the current directory. A path's name on the
// Linux side, or nothing where there is no Wine.
std::optional<std::string> UnixName(const std::wstring& path) {
    using Convert = char*(__cdecl*)(const wchar_t*);
    // Wine's kernel32 exports this function and Windows' does not, so the lookup also serves as
    // the test for Wine: callers skip when they get nothing.
    const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (convert == nullptr) {
        return std::nullopt;
    }
    char* name = convert(path.c_str());
    if (name == nullptr) {
        return std::nullopt;
    }
    // Wine allocates the name on the process heap, so it is copied first and then freed there.
    std::string result = name;
    ::HeapFree(::GetProcessHeap(), 0, name);
    return result;
}

// Runs a Linux program and waits until it has done its work: Wine cannot wait on the process
// itself.
bool RunUnix(const std::wstring& program, const std::string& arguments,
             const std::function<bool()>& done) {
    // Each byte of the arguments becomes one wide character, which is right for ASCII only. The
    // program is repeated as the first word, where a command line carries its own name.
    std::wstring command = program + L" " + std::wstring(arguments.begin(), arguments.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &process)) {
        return false;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // Waits up to 500 × 10 ms, about 5 seconds, for the effect that the caller describes. The last
    // call to done() decides the result, so running out of time returns false.
    for (int tries = 0; tries < 500 && !done(); ++tries) {
        ::Sleep(10);
    }
    return done();
}

// False whenever the attributes cannot be read, whatever the reason. A relative name is looked up
// in the current directory of the moment.
bool Exists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Also true of a FIFO, whose attributes Wine cannot read.
bool Listed(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    // Reads the folder's entry instead of opening the file itself. The name must hold no
    // wildcards, which would match other entries.
    const HANDLE search = ::FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    ::FindClose(search);
    return true;
}

// A scratch folder that is also the current directory, as the program's would be.
class Win32FilesTest : public testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        // The process id and the test's name keep apart runs that go on side by side. A folder
        // left by an earlier process with the same id is removed before use.
        dir_ = fs::temp_directory_path() /
               ("orvanel-files-" + std::to_string(::GetCurrentProcessId()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
        // Taken from Windows and not from dir_, so that it is spelled as the system reports the
        // current directory; the paths in error messages are compared with it.
        here_ = CurrentDirectory() + L"\\";
    }
    void TearDown() override {
        // Leaves the scratch folder first, as Windows does not remove a current directory. The
        // read-only mark that a test may have set comes off next, since it would block the
        // deletion.
        fs::current_path(previous_);
        ::SetFileAttributesW((dir_ / kFileW).c_str(), FILE_ATTRIBUTE_NORMAL);
        std::error_code ignored;
        // The overload with an error code does not throw when something cannot be deleted, so a
        // leftover does not fail the test.
        fs::remove_all(dir_, ignored);
    }

    // A file that is missing reads as an empty string, so tests that must tell the two apart also
    // ask Exists. Binary mode keeps CR LF as it is.
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Replaces whatever the file held. The temporary stream closes at the end of the statement, so
    // no handle of the test is open when the save begins.
    static void Write(const fs::path& path, std::string_view bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // The folder to go back to in TearDown, even if a test stopped early in some other folder.
    fs::path previous_;
    fs::path dir_;
    std::wstring here_;  // the current directory, with its separator
};

// The first save finds no file and has to make it; the second goes through the same object and
// must add to the end without touching the first bytes.
TEST_F(Win32FilesTest, CreatesTheFileThenAppendsTheBytesAsTheyCome) {
    Win32Files files;
    EXPECT_EQ(files.Append(kFile, kOld), std::nullopt);
    EXPECT_EQ(Read(kFileW), kOld);
    EXPECT_EQ(files.Append(kFile, kBlock), std::nullopt);
    EXPECT_EQ(Read(kFileW), std::string(kOld) + kBlock);
}

// A write that puts in the first `stop` bytes and fails as a full disk would: at once, or, as
// Wine hands on a full disk from Linux, after taking that much as a short write.
FileSystemCalls FailingAfter(size_t stop, bool shortWriteFirst) {
    FileSystemCalls calls = FileSystemCalls::Real();
    // Whether this is the first write is remembered inside the function and not reset afterwards,
    // so each save needs a fresh result of FailingAfter.
    calls.writeFile = [stop, shortWriteFirst, first = true, real = calls.writeFile](
                          HANDLE file, const void* data, DWORD size, DWORD* written,
                          OVERLAPPED* at) mutable {
        if (!first) {
            *written = 0;
            ::SetLastError(ERROR_DISK_FULL);
            return FALSE;
        }
        first = false;
        // The bytes really go into the file. With stop equal to the block's size all of them are
        // written and the call still reports failure, which must count as a failed save.
        real(file, data, static_cast<DWORD>(std::min<size_t>(stop, size)), written, at);
        // A short write succeeds with fewer bytes than asked. The disk shows as full only when the
        // save comes back for the rest.
        if (shortWriteFirst) {
            return TRUE;
        }
        ::SetLastError(ERROR_DISK_FULL);
        return FALSE;
    };
    return calls;
}

TEST_F(Win32FilesTest, AFolderNamedInAnyScriptIsNamedExactlyInTheMessage) {
    // Accented Latin, Hebrew and a character that takes a surrogate pair: a path that went through
    // a single ANSI code page would lose some of them.
    const std::wstring folder = here_ + L"caf\u00E9 \u05E9\u05DC\u05D5\u05DD \U0001D11E";
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(::SetCurrentDirectoryW(folder.c_str()));

    EXPECT_EQ(Win32Files().Append(kFile, kOld), std::nullopt);
    // Fails before a single byte is written, so the file keeps what the first save put in and only
    // the path in the error is at stake.
    const auto error = Win32Files(FailingAfter(0, false)).Append(kFile, kBlock);

    EXPECT_EQ(Read(folder + L"\\" + kFileW), kOld);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->path, U16(folder + L"\\" + kFileW));
}

// What may stand in the file's place, and what the message must say of it.
struct Refusal {
    const char* what;
    std::wstring name;
    // Puts the obstacle in place. What has to stay open during the save goes into the test's list
    // of held handles.
    std::function<void(const std::wstring& name)> setUp;
    std::vector<std::u16string_view> reason;  // any of these phrases
    bool keepsOld;                            // a file holding kOld, which must stay so
};

TEST_F(Win32FilesTest, RefusesWhatIsNoFileItMayWriteAndSaysWhy) {
    const std::wstring pipe =
        L"\\\\.\\pipe\\orvanel-files-" + std::to_wstring(::GetCurrentProcessId());
    // The setup functions hold a reference to this list, and a handle stays open until the save
    // has returned: closing it sooner would remove the pipe or let go of the file.
    std::vector<HANDLE> held;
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
             held.push_back(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
         },
         {u"being used by another process", u"Sharing violation"},
         true},
        {"a named pipe",
         pipe,
         [&held](const std::wstring& name) {
             held.push_back(::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND,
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

        const auto error = Win32Files().Append(U16(refusal.name), kBlock);

        // Handles are closed and the read-only mark cleared before any ASSERT can leave the test,
        // and before the file has to be read and removed for the next case.
        for (const HANDLE handle : held) {
            ::CloseHandle(handle);
        }
        held.clear();
        ::SetFileAttributesW(kFileW, FILE_ATTRIBUTE_NORMAL);
        ASSERT_TRUE(error.has_value());
        // fs::path turns the UTF-16 text into something that a stream can print.
        EXPECT_TRUE(Mentions(error->reason, refusal.reason)) << fs::path(error->reason);
        ExpectAReason(*error);
        // The pipe and the null device are not files in the scratch folder, so the full path is
        // checked only for kFileW.
        if (refusal.name == kFileW) {
            EXPECT_EQ(error->path, U16(here_ + kFileW));
        }
        if (refusal.keepsOld) {
            EXPECT_EQ(Read(kFileW), kOld);
        }
        fs::remove_all(kFileW);
    }
}

// Nobody has the other end of the FIFO open, so a save that waited for a reader would hang here.
TEST_F(Win32FilesTest, AFifoInTheFilesPlaceIsRefusedAtOnce) {
    const auto fifo = UnixName(here_ + kFileW);
    if (!fifo) {
        GTEST_SKIP() << "only Wine lets a FIFO take a file's name";
    }
    ASSERT_TRUE(RunUnix(L"/usr/bin/mkfifo", "\"" + *fifo + "\"", [] { return Listed(kFileW); }));

    const auto error = Win32Files().Append(kFile, kBlock);

    // Windows cannot delete a FIFO, and would leave the scratch folder behind.
    EXPECT_TRUE(RunUnix(L"/bin/rm", "\"" + *fifo + "\"", [] { return !Listed(kFileW); }));
    // Checked only after the FIFO is gone, since a failed ASSERT leaves the test at once.
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->path, U16(here_ + kFileW));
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
    // The mark is made only if ln succeeded, so waiting for the mark is enough to know that the
    // link is there.
    ASSERT_TRUE(RunUnix(L"/bin/sh",
                        "-c \"ln -s target.txt '" + *link + "' && touch '" + *link + ".made'\"",
                        [&] { return Exists(mark); }));

    // The failing save comes first, while the target is still missing. It writes 10 bytes through
    // the link and must then remove the target it made, but not the link, which the next save
    // needs.
    const bool failed = Win32Files(FailingAfter(10, false)).Append(kFile, kBlock).has_value();
    const bool targetAfterFailure = Exists(L"target.txt");
    // The link is still there if this save goes through it.
    const auto error = Win32Files().Append(kFile, kBlock);
    const std::string target = Read(L"target.txt");
    // rm takes its names in order, the link and then the mark, so once the mark has gone the link
    // has been dealt with.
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
    // The process stays in the folder while Linux removes it, so the save starts from a current
    // directory that no longer exists.
    ASSERT_TRUE(RunUnix(L"/bin/rmdir", "\"" + *unixName + "\"", [&gone] { return !Exists(gone); }));

    const auto error = Win32Files().Append(kFile, kBlock);

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->path, U16(gone + L"\\" + kFileW));
    ExpectAReason(*error);
    // The save must not bring the folder back in order to have somewhere to write.
    EXPECT_FALSE(Exists(gone));
}

// Tries each place where a write can stop. For the 273 bytes that is 0 to 273 for a plain failure
// and 1 to 272 after a short write, each with and without an old file: (274 + 272) × 2 = 1092
// saves.
TEST_F(Win32FilesTest, AWriteFailingAtAnyByteLeavesTheFileAsItWas) {
    for (const bool existing : {true, false}) {
        for (const bool shortWriteFirst : {false, true}) {
            // A short write takes at least a byte and leaves at least one.
            const size_t first = shortWriteFirst ? 1 : 0;
            const size_t last = shortWriteFirst ? kBlock.size() - 1 : kBlock.size();
            for (size_t stop = first; stop <= last; ++stop) {
                SCOPED_TRACE(std::string(existing ? "existing file, " : "new file, ") +
                             (shortWriteFirst ? "short write, " : "") + std::to_string(stop));
                if (existing) {
                    Write(kFileW, kOld);
                }

                const auto error =
                    Win32Files(FailingAfter(stop, shortWriteFirst)).Append(kFile, kBlock);

                ASSERT_TRUE(error.has_value());
                EXPECT_EQ(error->path, U16(here_ + kFileW));
                EXPECT_TRUE(
                    Mentions(error->reason, {u"not enough space on the disk", u"Disk full"}))
                    << fs::path(error->reason);
                // An old file must get its exact bytes back. Where there was none, even an empty
                // file would be a trace of the failed save.
                if (existing) {
                    ASSERT_EQ(Read(kFileW), kOld);
                } else {
                    ASSERT_FALSE(Exists(kFileW));
                }
                // Without this the next round for a new file would find the old one.
                fs::remove_all(kFileW);
            }
        }
    }
}

TEST_F(Win32FilesTest, AShortWriteIsFollowedByTheRestOfTheBlock) {
    Write(kFileW, kOld);
    FileSystemCalls calls = FileSystemCalls::Real();
    calls.writeFile = [real = calls.writeFile](HANDLE file, const void* data, DWORD size,
                                               DWORD* written, OVERLAPPED* at) {
        // The 273 bytes go in as 39 writes of 7. Each reports success, so the save has to look at
        // the count written and go on from there; starting over or stopping would change the
        // result.
        return real(file, data, std::min<DWORD>(size, 7), written, at);
    };

    EXPECT_EQ(Win32Files(calls).Append(kFile, kBlock), std::nullopt);
    EXPECT_EQ(Read(kFileW), std::string(kOld) + kBlock);
}

// A real full disk where Wine runs as root and may mount one: a small tmpfs, filled up, with
// the old file ending 100 bytes short of a page, so the block goes in part way.
TEST_F(Win32FilesTest, ARealFullDiskLeavesTheFileAsItWas) {
    const std::wstring full = here_ + L"full";
    ASSERT_TRUE(::CreateDirectoryW(full.c_str(), nullptr));
    const auto unixName = UnixName(full);
    if (!unixName) {
        GTEST_SKIP() << "only Wine lets the test make a small disk";
    }
    // The size of the disk under the folder, or 0 if it cannot be asked. It equals kDiskSize only
    // while the small disk is mounted, which is how both the mount and the unmount are waited for.
    auto totalSize = [&full] {
        ULARGE_INTEGER total{};
        return ::GetDiskFreeSpaceExW(full.c_str(), nullptr, &total, nullptr) ? total.QuadPart : 0;
    };
    constexpr ULONGLONG kDiskSize = 64 * 1024;
    if (!RunUnix(L"/bin/mount", "-t tmpfs -o size=64k tmpfs \"" + *unixName + "\"",
                 [&] { return totalSize() == kDiskSize; })) {
        GTEST_SKIP() << "mounting a small tmpfs is not allowed here";
    }
    const std::wstring saved = full + L"\\" + kFileW;
    // 3996 bytes, 100 short of the page's end. Of the 273 bytes of the block 100 still fit in the
    // page, and the other 173 need a new page that the full disk cannot give.
    const std::string old = std::string(kOld) + std::string(4096 - 100 - kOld.size(), '.');
    Write(saved, old);
    {
        std::ofstream filler(fs::path(full) / L"filler", std::ios::binary);
        const std::string page(4096, 'x');
        // The disk holds 16 pages and the loop offers up to 17, so it ends when a write fails. The
        // stream closes with the block, before the saves begin.
        for (ULONGLONG size = 0; size <= kDiskSize && filler.write(page.data(), page.size());
             size += page.size()) {
        }
    }

    std::optional<FileError> errors[2];
    ASSERT_TRUE(::SetCurrentDirectoryW(full.c_str()));
    // One save adds to a file that is there, the other has to make a new one; neither may leave a
    // trace.
    errors[0] = Win32Files().Append(kFile, kBlock);
    errors[1] = Win32Files().Append(u"new.txt", kBlock);
    // Read before the unmount, which takes the files away with the disk.
    const std::string after = Read(saved);
    const bool newFileLeft = Exists(full + L"\\new.txt");
    ASSERT_TRUE(::SetCurrentDirectoryW(here_.c_str()));
    // Lazily: wineserver may still hold the folder open for a moment after the saves.
    EXPECT_TRUE(RunUnix(L"/bin/umount", "--lazy \"" + *unixName + "\"",
                        [&] { return totalSize() != kDiskSize; }));

    for (const auto& error : errors) {
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(Mentions(error->reason, {u"not enough space on the disk", u"Disk full"}))
            << fs::path(error->reason);
    }
    EXPECT_EQ(after, old);
    EXPECT_FALSE(newFileLeft);
}

// Every byte has been written when the flush fails, yet they may not have reached the disk, so the
// save must count as failed and the file go back to its 16 bytes.
TEST_F(Win32FilesTest, AFlushThatFailsTakesTheWholeBlockBack) {
    Write(kFileW, kOld);
    FileSystemCalls calls = FileSystemCalls::Real();
    calls.flushFileBuffers = [](HANDLE) {
        ::SetLastError(ERROR_DISK_FULL);
        return FALSE;
    };

    EXPECT_TRUE(Win32Files(calls).Append(kFile, kBlock).has_value());
    EXPECT_EQ(Read(kFileW), kOld);
}

// Each system call of a save made to fail in turn. The file is as it was, or holds whole blocks
// where the bytes had reached the disk; one message tells the reason; the next save lands.
enum class Expect { unchanged, blockWithoutMessage, blockWithMessage, partWithMessage };

// One row of the sweep. It changes a fresh copy of the real calls, so whatever it does not replace
// goes on working.
struct Injected {
    const char* call;
    std::function<void(FileSystemCalls&)> breakIt;
    Expect expect;
    std::vector<std::u16string_view> reason;  // any of these phrases, when there is a message
};

// Lets a replaced call set the error and return FALSE in one expression. It has to come after the
// real call, if there is one, which could change the last error.
BOOL Fail(DWORD error) {
    ::SetLastError(error);
    return FALSE;
}

TEST_F(Win32FilesTest, EachSystemCallFailingLeavesWholeBlocksAndOneMessage) {
    const std::vector<Injected> sweep = {
        {"open",
         [](FileSystemCalls& calls) {
             // Opening fails with an invalid handle and not with FALSE, so Fail does not serve
             // here.
             calls.createFile = [](const wchar_t*, DWORD, DWORD, DWORD) {
                 ::SetLastError(ERROR_ACCESS_DENIED);
                 return INVALID_HANDLE_VALUE;
             };
         },
         Expect::unchanged,
         {u"Access is denied", u"Access denied"}},
        {"open, held by another program past the wait",
         [](FileSystemCalls& calls) {
             // Answers the same each time, so a save that tries again still runs out of time and
             // has to report it.
             calls.createFile = [](const wchar_t*, DWORD, DWORD, DWORD) {
                 ::SetLastError(ERROR_SHARING_VIOLATION);
                 return INVALID_HANDLE_VALUE;
             };
         },
         Expect::unchanged,
         {u"being used by another process", u"Sharing violation"}},
        {"lock",
         [](FileSystemCalls& calls) {
             calls.lockFileEx = [](HANDLE, DWORD, DWORD, DWORD, DWORD, OVERLAPPED*) {
                 return Fail(ERROR_ACCESS_DENIED);
             };
         },
         Expect::unchanged,
         {u"Access is denied", u"Access denied"}},
        {"lock, held by another save past the wait",
         [](FileSystemCalls& calls) {
             calls.lockFileEx = [](HANDLE, DWORD, DWORD, DWORD, DWORD, OVERLAPPED*) {
                 return Fail(ERROR_LOCK_VIOLATION);
             };
         },
         Expect::unchanged,
         {u"It is locked by another program"}},
        {"lock, where the file system keeps none",
         [](FileSystemCalls& calls) {
             // Unlike the two lock failures above, this one must not stop the save: the block goes
             // in without a lock and without a message.
             calls.lockFileEx = [](HANDLE, DWORD, DWORD, DWORD, DWORD, OVERLAPPED*) {
                 return Fail(ERROR_INVALID_FUNCTION);
             };
         },
         Expect::blockWithoutMessage,
         {}},
        {"seek to the end",
         [](FileSystemCalls& calls) {
             // Fails before anything is written. A file that the open has just made must still be
             // removed, as unchanged also checks that no new file is there.
             calls.setFilePointerEx = [](HANDLE, LARGE_INTEGER, LARGE_INTEGER*, DWORD) {
                 return Fail(ERROR_IO_DEVICE);
             };
         },
         Expect::unchanged,
         {u"I/O device error"}},
        {"write, short and then failing",
         [](FileSystemCalls& calls) {
             // The first write puts in 273 / 3 = 91 bytes and reports success, the next one fails.
             // The save then has 91 bytes of its own to take back.
             calls.writeFile = [real = calls.writeFile, first = true](HANDLE file, const void* data,
                                                                      DWORD size, DWORD* written,
                                                                      OVERLAPPED* at) mutable {
                 if (!std::exchange(first, false)) {
                     *written = 0;
                     return Fail(ERROR_WRITE_FAULT);
                 }
                 return real(file, data, size / 3, written, at);
             };
         },
         Expect::unchanged,
         {u"cannot write to the specified device", u"Write fault"}},
        {"flush",
         [](FileSystemCalls& calls) {
             calls.flushFileBuffers = [](HANDLE) { return Fail(ERROR_WRITE_FAULT); };
         },
         Expect::unchanged,
         {u"cannot write to the specified device", u"Write fault"}},
        {"flush, and then setting the end back",
         [](FileSystemCalls& calls) {
             // The block is whole in the file but its flush failed, and it cannot be taken back.
             // The message has to say so, since the save failed while its bytes are there.
             calls.flushFileBuffers = [](HANDLE) { return Fail(ERROR_WRITE_FAULT); };
             calls.setEndOfFile = [](HANDLE, LARGE_INTEGER) { return Fail(ERROR_IO_DEVICE); };
         },
         Expect::blockWithMessage,
         {u"it could not be cut back"}},
        {"a short write, and then setting the end back",
         [](FileSystemCalls& calls) {
             // Expects the first write to be handed the whole block: its half, 136 bytes, is what
             // must be left when the end cannot be set back.
             calls.writeFile = [real = calls.writeFile](HANDLE file, const void* data, DWORD size,
                                                        DWORD* written, OVERLAPPED* at) {
                 real(file, data, size / 2, written, at);
                 return Fail(ERROR_DISK_FULL);
             };
             calls.setEndOfFile = [](HANDLE, LARGE_INTEGER) { return Fail(ERROR_IO_DEVICE); };
         },
         Expect::partWithMessage,
         {u"it could not be cut back"}},
        {"close, after the bytes are on the disk",
         [](FileSystemCalls& calls) {
             // Really closes the handle before it reports failure, or the file would stay open for
             // the checks that follow. The flush has already succeeded, so the save stands.
             calls.closeHandle = [real = calls.closeHandle](HANDLE file) {
                 real(file);
                 return Fail(ERROR_IO_DEVICE);
             };
         },
         Expect::blockWithoutMessage,
         {}},
    };
    constexpr std::string_view kNext = "\r\nProverbs 3:5\r\n\r\n";
    for (const Injected& injected : sweep) {
        for (const bool existing : {true, false}) {
            SCOPED_TRACE(std::string(injected.call) +
                         (existing ? ", existing file" : ", new file"));
            const std::string old = existing ? std::string(kOld) : std::string();
            if (existing) {
                Write(kFileW, kOld);
            }
            // Made anew for each case, so a function that counts its first write starts afresh.
            FileSystemCalls calls = FileSystemCalls::Real();
            injected.breakIt(calls);

            const auto error = Win32Files(calls).Append(kFile, kBlock);
            // Both are taken before the next save, which would make the file or add to it.
            const bool there = Exists(kFileW);
            const std::string after = Read(kFileW);

            switch (injected.expect) {
                case Expect::unchanged:
                    EXPECT_EQ(there, existing);
                    EXPECT_EQ(after, old);
                    break;
                case Expect::blockWithoutMessage:
                // The two differ only in whether an error comes back; the bytes must be the same.
                case Expect::blockWithMessage:
                    EXPECT_EQ(after, old + kBlock);
                    break;
                case Expect::partWithMessage:
                    EXPECT_EQ(after, old + kBlock.substr(0, kBlock.size() / 2));
                    break;
            }
            if (injected.expect == Expect::blockWithoutMessage) {
                EXPECT_EQ(error, std::nullopt);
            } else {
                ASSERT_TRUE(error.has_value());
                EXPECT_EQ(error->path, U16(here_ + kFileW));
                EXPECT_TRUE(Mentions(error->reason, injected.reason)) << fs::path(error->reason);
                ExpectAReason(*error);
            }
            // Nothing stays held: the next save lands after what is there.
            EXPECT_EQ(Win32Files().Append(kFile, kNext), std::nullopt);
            EXPECT_EQ(Read(kFileW), after + std::string(kNext));
            // Each case starts with no file, and puts in the old one itself if it wants it.
            fs::remove_all(kFileW);
        }
    }
}

// Another program that opens the file without sharing and lets it go after 150 ms, as a virus
// scanner or a backup does: this test's executable runs itself again as that program.
constexpr wchar_t kHolderFolder[] = L"ORVANEL_FILES_HOLDER_FOLDER";
// A name under Local is shared by the processes of one session. The parent must create the event
// before the holder tries to open it.
constexpr wchar_t kHolderEvent[] = L"Local\\orvanel-files-holder";

// A plain TEST and not one on the fixture, which would move it into a scratch folder of its own;
// it has to open the file in its parent's folder.
TEST(Win32FilesHolder, HoldsTheFileFor150Ms) {
    wchar_t folder[MAX_PATH * 4];
    if (::GetEnvironmentVariableW(kHolderFolder, folder, std::size(folder)) == 0) {
        GTEST_SKIP() << "the holder in ASaveWaitsForAProgramThatHoldsTheFileAMoment";
    }
    ASSERT_TRUE(::SetCurrentDirectoryW(folder));
    // A share mode of 0 refuses every other open until the handle is closed. The event is set only
    // after this has succeeded, so the parent does not start its save too early.
    const HANDLE held = ::CreateFileW(kFileW, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const HANDLE holding = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, kHolderEvent);
    ASSERT_NE(holding, nullptr);
    ::SetEvent(holding);
    ::Sleep(150);
    ::CloseHandle(held);
    ::CloseHandle(holding);
}

// Runs this executable again with only the tests that the filter names, and hands them the folder
// through the environment. Returns a process handle that the caller must close, or null if nothing
// was started.
HANDLE StartSelf(const wchar_t* filter, const wchar_t* variable, const std::wstring& folder) {
    std::wstring self(MAX_PATH * 4, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    // The path is quoted for the spaces it may hold; the filter is not, so it can have none.
    std::wstring command = L"\"" + self + L"\" --gtest_filter=" + filter;
    ::SetEnvironmentVariableW(variable, folder.c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // A null environment means that the child gets a copy of this process's, which is why the
    // variable is set just before. It is cleared before the result is looked at, so that the
    // helper tests still skip in this process.
    const BOOL started = ::CreateProcessW(self.c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                                          nullptr, nullptr, &startup, &process);
    ::SetEnvironmentVariableW(variable, nullptr);
    if (!started) {
        return nullptr;
    }
    ::CloseHandle(process.hThread);
    return process.hProcess;
}

// The save meets a file that is held for about 150 ms, so it has to try again for at least that
// long and then write the block once.
TEST_F(Win32FilesTest, ASaveWaitsForAProgramThatHoldsTheFileAMoment) {
    Write(kFileW, kOld);
    const HANDLE holding = ::CreateEventW(nullptr, TRUE, FALSE, kHolderEvent);
    ASSERT_NE(holding, nullptr);
    const HANDLE holder = StartSelf(L"Win32FilesHolder.*", kHolderFolder, CurrentDirectory());
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(::WaitForSingleObject(holding, 30000), WAIT_OBJECT_0);

    const auto error = Win32Files().Append(kFile, kBlock);

    EXPECT_EQ(::WaitForSingleObject(holder, 30000), WAIT_OBJECT_0);
    DWORD status = 1;
    ::GetExitCodeProcess(holder, &status);
    ::CloseHandle(holder);
    ::CloseHandle(holding);
    // The holder's own checks show only in its exit status, which is 0 when none of its tests
    // failed.
    EXPECT_EQ(status, 0u) << "the holder held the file";
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(Read(kFileW), std::string(kOld) + kBlock);
}

TEST_F(Win32FilesTest, AProgramWithDeleteAccessThatSharesEverythingLetsTheSaveIn) {
    Write(kFileW, kOld);
    // The handle shares everything but has DELETE access, and Windows then admits only opens that
    // share delete in their turn. A save that left that out would meet a sharing violation.
    const HANDLE preview = ::CreateFileW(kFileW, GENERIC_READ | DELETE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(preview, INVALID_HANDLE_VALUE);

    const auto error = Win32Files().Append(kFile, kBlock);
    ::CloseHandle(preview);

    EXPECT_EQ(error, std::nullopt);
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
    // Goes back before the checks, so that no part of the deep path is still in use when it is
    // removed.
    ASSERT_TRUE(::SetCurrentDirectoryW(here_.c_str()));

    const std::wstring saved = L"\\\\?\\" + deep + L"\\" + kFileW;
    if (error) {
        EXPECT_EQ(error->path, U16(deep + L"\\" + kFileW));
        ExpectAReason(*error);
        EXPECT_FALSE(Exists(saved));
    } else {
        EXPECT_EQ(Read(saved), kBlock);
    }
    // A path cut short or resolved elsewhere could have put the file in the scratch folder.
    EXPECT_FALSE(Exists(here_ + kFileW));
    // Beyond MAX_PATH only by the long form of the names.
    ::DeleteFileW(saved.c_str());
    // Removes the innermost folder first, cutting one name off the path each time. here_ ends in a
    // separator, so the scratch folder's own path is one character shorter and the loop stops
    // before it.
    for (; deep.size() >= here_.size(); deep.resize(deep.rfind(L'\\'))) {
        ::RemoveDirectoryW((L"\\\\?\\" + deep).c_str());
    }
}

// A save that has taken the lock and then stalls until let go.
struct StalledSave {
    // Set from inside the write, so the waiting test knows that the first save has got as far as
    // writing. Both events stay set once they are set.
    HANDLE inside = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE letGo = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~StalledSave() {
        ::CloseHandle(inside);
        ::CloseHandle(letGo);
    }
    FileSystemCalls Calls() const {
        FileSystemCalls calls = FileSystemCalls::Real();
        // Holds a pointer to this struct, so the struct must stay where it is until the save has
        // finished.
        calls.writeFile = [this, real = calls.writeFile](HANDLE file, const void* data, DWORD size,
                                                         DWORD* written, OVERLAPPED* at) {
            ::SetEvent(inside);
            ::WaitForSingleObject(letGo, INFINITE);
            return real(file, data, size, written, at);
        };
        return calls;
    }
};

TEST_F(Win32FilesTest, ASaveWaitsAMomentAtMostForAnotherAndThenWritesNothing) {
    Write(kFileW, kOld);
    StalledSave stalled;
    // An error to begin with, so that only a save that really landed can turn it into nullopt.
    std::optional<FileError> firstResult = FileError{};
    std::thread first([&] { firstResult = Win32Files(stalled.Calls()).Append(kFile, kBlock); });
    ASSERT_EQ(::WaitForSingleObject(stalled.inside, 10000), WAIT_OBJECT_0);

    // Returns while the first save is still stalled, as letGo is set only on the next line. The
    // wait for the lock therefore has to end by itself.
    const auto error = Win32Files().Append(kFile, "\r\nProverbs 3:5\r\n\r\n");
    ::SetEvent(stalled.letGo);
    first.join();

    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(Mentions(error->reason, {u"It is locked by another program"}));
    EXPECT_EQ(firstResult, std::nullopt);
    // The first save, once let go, lands whole, and nothing of the refused one is in the file.
    EXPECT_EQ(Read(kFileW), std::string(kOld) + kBlock);
}

TEST_F(Win32FilesTest, WithoutLocksAFailedSaveLeavesWhatAnotherProgramAppendedAfterIt) {
    constexpr std::string_view kOther = "\r\nProverbs 3:5\r\n\r\n";
    FileSystemCalls calls = FileSystemCalls::Real();
    calls.lockFileEx = [](HANDLE, DWORD, DWORD, DWORD, DWORD, OVERLAPPED*) {
        ::SetLastError(ERROR_NOT_SUPPORTED);  // as some network drives answer
        return FALSE;
    };
    bool intrude = false;
    // The flag is held by reference, so one set of calls serves both parts of the test: first
    // alone, then with another program writing in between.
    calls.writeFile = [&intrude, real = calls.writeFile](HANDLE file, const void* data, DWORD size,
                                                         DWORD* written, OVERLAPPED* at) {
        real(file, data, size / 2, written, at);
        if (intrude) {
            // Runs while the outer save is in the middle of its block. It has its own Win32Files
            // with none of these replacements, so the write does not call itself.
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
    // 16 old bytes, 136 of the block and 18 of the other program make 170. Setting the end back to
    // 16 would have erased the other program's save, so the half block is left and the message
    // says so.
    EXPECT_EQ(Read(kFileW),
              std::string(kOld) + kBlock.substr(0, kBlock.size() / 2) + std::string(kOther));
}

// Two copies of the program saving into one file: this test's executable runs itself again as
// the second copy, which saves its blocks while the first fails half way on every other try.
constexpr wchar_t kWriterFolder[] = L"ORVANEL_FILES_WRITER_FOLDER";
constexpr int kWriterSaves = 200;

// The length changes with the number, so a block put over another or cut short does not line up
// with the next. BlockOf('B', 5) has 5 dots and is 2 + 1 + 1 + 5 + 4 = 13 bytes long.
std::string BlockOf(char writer, int save) {
    return "\r\n" + std::string(1, writer) + std::to_string(save) + std::string(save % 37, '.') +
           "\r\n\r\n";
}

TEST(Win32FilesSecondCopy, SavesItsBlocks) {
    wchar_t folder[MAX_PATH * 4];
    if (::GetEnvironmentVariableW(kWriterFolder, folder, std::size(folder)) == 0) {
        GTEST_SKIP() << "the second copy in TwoCopiesNeverInterleaveNorEraseAConfirmedSave";
    }
    ASSERT_TRUE(::SetCurrentDirectoryW(folder));
    Win32Files files;
    for (int save = 0; save < kWriterSaves; ++save) {
        // Stops at the first save that fails, and the parent sees it in the exit status. That is
        // what lets the parent expect all 200 blocks.
        ASSERT_EQ(files.Append(kFile, BlockOf('B', save)), std::nullopt);
    }
}

// A missing file counts as 0, the same as an empty one, so the wait below covers both.
LONGLONG SizeOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        return 0;
    }
    return (static_cast<LONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

TEST_F(Win32FilesTest, TwoCopiesNeverInterleaveNorEraseAConfirmedSave) {
    const HANDLE second = StartSelf(L"Win32FilesSecondCopy.*", kWriterFolder, CurrentDirectory());
    ASSERT_NE(second, nullptr);
    // Both write at once from the second copy's first block until its last.
    for (int tries = 0; tries < 1000 && SizeOf(kFileW) == 0; ++tries) {
        ::Sleep(10);
    }
    FileSystemCalls calls = FileSystemCalls::Real();
    int attempt = 0;
    calls.writeFile = [&attempt, real = calls.writeFile](HANDLE file, const void* data, DWORD size,
                                                         DWORD* written, OVERLAPPED* at) {
        // Every other write fails after putting in half, starting with the first. The cut that
        // follows must take away only those bytes, and none that the second copy has confirmed.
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
    // The first 20 saves are made even if the second copy has already ended; after that a wait of
    // 0 ms only asks whether it is still running.
    for (int save = 0; save < 20 || ::WaitForSingleObject(second, 0) == WAIT_TIMEOUT; ++save) {
        const std::string block = BlockOf('A', save);
        // A refused save is left out of the list, whether its write failed or the lock was not
        // free in time. If its bytes turn up, the replay below stops at them.
        if (!files.Append(kFile, block)) {
            confirmed[0].push_back(block);
        }
    }
    ASSERT_EQ(::WaitForSingleObject(second, 60000), WAIT_OBJECT_0);
    DWORD status = 1;
    ::GetExitCodeProcess(second, &status);
    ::CloseHandle(second);
    EXPECT_EQ(status, 0u) << "every save of the second copy lands";
    for (int save = 0; save < kWriterSaves; ++save) {
        confirmed[1].push_back(BlockOf('B', save));
    }

    const std::string file = Read(kFileW);
    size_t at = 0;
    size_t next[2] = {0, 0};
    // Walks the file and takes, at each place, the next block of one list or the other. A block
    // that is torn, doubled, out of order or cut off by the end of the file matches neither and
    // stops the test at its byte.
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
    // The walk proves that nothing strange is in the file; these two prove that nothing confirmed
    // has gone from its end.
    EXPECT_EQ(next[0], confirmed[0].size());
    EXPECT_EQ(next[1], confirmed[1].size());
    // Had the first copy confirmed nothing, the file would hold only the second one's blocks and
    // show nothing about the two together.
    EXPECT_GT(confirmed[0].size(), 0u);
}

}  // namespace
}  // namespace orvanel::runtime::win32
