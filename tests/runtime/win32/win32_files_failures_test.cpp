// A save that fails part way, at any byte, on a real full disk, or at any system call, leaves
// the file as it was or holds whole blocks, and says why.

#include <utility>

#include "tests/runtime/win32/win32_files_test.h"

namespace orvanel::runtime::win32::files_test {
namespace {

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
                EXPECT_EQ(error->path, FromWide(here_ + kFileW));
                EXPECT_TRUE(
                    Mentions(error->reason, {u"not enough space on the disk", u"Disk full"}))
                    << fs::path(error->reason);
                if (existing) {
                    ASSERT_EQ(Read(kFileW), kOld);
                } else {
                    ASSERT_FALSE(Exists(kFileW));
                }
                fs::remove_all(kFileW);
            }
        }
    }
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
    auto totalSize = [&full] {
        ULARGE_INTEGER total{};
        return ::GetDiskFreeSpaceExW(full.c_str(), nullptr, &total, nullptr) ? total.QuadPart : 0;
    };
    constexpr ULONGLONG kDiskSize = ULONGLONG{64} * 1024;
    if (!RunUnix(L"/bin/mount", "-t tmpfs -o size=64k tmpfs \"" + *unixName + "\"",
                 [&] { return totalSize() == kDiskSize; })) {
        GTEST_SKIP() << "mounting a small tmpfs is not allowed here";
    }
    const std::wstring saved = full + L"\\" + kFileW;
    const std::string old = std::string(kOld) + std::string(4096 - 100 - kOld.size(), '.');
    Write(saved, old);
    {
        std::ofstream filler(fs::path(full) / L"filler", std::ios::binary);
        const std::string page(4096, 'x');
        for (ULONGLONG size = 0;
             size <= kDiskSize &&
             filler.write(page.data(), static_cast<std::streamsize>(page.size()));
             size += page.size()) {
        }
    }

    std::optional<FileError> errors[2];
    ASSERT_TRUE(::SetCurrentDirectoryW(full.c_str()));
    errors[0] = Win32Files().Append(kFile, kBlock);
    errors[1] = Win32Files().Append(u"new.txt", kBlock);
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

// Here the write succeeds and only the flush reports the full disk, so the whole block is already
// in the file and has to be cut off again.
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

struct Injected {
    const char* call;
    // Changes a fresh copy of the real calls. Entries it leaves alone go on working, and a wrapper
    // can capture the real call before replacing it.
    std::function<void(FileSystemCalls&)> breakIt;
    Expect expect;
    std::vector<std::u16string_view> reason;  // any of these phrases, when there is a message
};

// For the calls that report failure by FALSE. A wrapper that runs the real call first must call
// this last, or the real call could overwrite the error code.
BOOL Fail(DWORD error) {
    ::SetLastError(error);
    return FALSE;
}

const std::vector<Injected> kSweep = {
    {"open",
     [](FileSystemCalls& calls) {
         calls.createFile = [](const wchar_t*, DWORD, DWORD, DWORD) {
             ::SetLastError(ERROR_ACCESS_DENIED);
             return INVALID_HANDLE_VALUE;
         };
     },
     Expect::unchanged,
     {u"Access is denied", u"Access denied"}},
    {"open, held by another program past the wait",
     [](FileSystemCalls& calls) {
         // Each try meets the same violation, so waiting for the file to come free cannot help and
         // the save has to give up with a message.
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
         // This code means that locks are not supported, not that someone holds one, so the save
         // is expected to go on without a lock.
         calls.lockFileEx = [](HANDLE, DWORD, DWORD, DWORD, DWORD, OVERLAPPED*) {
             return Fail(ERROR_INVALID_FUNCTION);
         };
     },
     Expect::blockWithoutMessage,
     {}},
    {"seek to the end",
     [](FileSystemCalls& calls) {
         calls.setFilePointerEx = [](HANDLE, LARGE_INTEGER, LARGE_INTEGER*, DWORD) {
             return Fail(ERROR_IO_DEVICE);
         };
     },
     Expect::unchanged,
     {u"I/O device error"}},
    {"write, short and then failing",
     [](FileSystemCalls& calls) {
         // The first call really writes a third of the block and reports success, say 10 of 30
         // bytes; the call for the rest fails. The flag lives in the closure, which breakIt makes
         // anew for each round.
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
         calls.flushFileBuffers = [](HANDLE) { return Fail(ERROR_WRITE_FAULT); };
         // With the cut failing as well, the block stays in the file whole, and the message has to
         // say so.
         calls.setEndOfFile = [](HANDLE, LARGE_INTEGER) { return Fail(ERROR_IO_DEVICE); };
     },
     Expect::blockWithMessage,
     {u"it could not be cut back"}},
    {"a short write, and then setting the end back",
     [](FileSystemCalls& calls) {
         calls.writeFile = [real = calls.writeFile](HANDLE file, const void* data, DWORD size,
                                                    DWORD* written, OVERLAPPED* at) {
             // Half the bytes really reach the file before the failure is reported, and they stay
             // because the end cannot be set back.
             real(file, data, size / 2, written, at);
             return Fail(ERROR_DISK_FULL);
         };
         calls.setEndOfFile = [](HANDLE, LARGE_INTEGER) { return Fail(ERROR_IO_DEVICE); };
     },
     Expect::partWithMessage,
     {u"it could not be cut back"}},
    {"close, after the bytes are on the disk",
     [](FileSystemCalls& calls) {
         calls.closeHandle = [real = calls.closeHandle](HANDLE file) {
             // The handle is really closed before the failure is reported; otherwise it would stay
             // open and could get in the way of the next save and of removing the file.
             real(file);
             return Fail(ERROR_IO_DEVICE);
         };
     },
     Expect::blockWithoutMessage,
     {}},
};

TEST_F(Win32FilesTest, EachSystemCallFailingLeavesWholeBlocksAndOneMessage) {
    constexpr std::string_view kNext = "\r\nProverbs 3:5\r\n\r\n";
    for (const Injected& injected : kSweep) {
        for (const bool existing : {true, false}) {
            SCOPED_TRACE(std::string(injected.call) +
                         (existing ? ", existing file" : ", new file"));
            const std::string old = existing ? std::string(kOld) : std::string();
            if (existing) {
                Write(kFileW, kOld);
            }
            FileSystemCalls calls = FileSystemCalls::Real();
            injected.breakIt(calls);

            const auto error = Win32Files(calls).Append(kFile, kBlock);
            const bool there = Exists(kFileW);
            const std::string after = Read(kFileW);

            switch (injected.expect) {
                case Expect::unchanged:
                    EXPECT_EQ(there, existing);
                    EXPECT_EQ(after, old);
                    break;
                case Expect::blockWithoutMessage:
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
                EXPECT_EQ(error->path, FromWide(here_ + kFileW));
                EXPECT_TRUE(Mentions(error->reason, injected.reason)) << fs::path(error->reason);
                ExpectAReason(*error);
            }
            // Nothing stays held: the next save lands after what is there.
            EXPECT_EQ(Win32Files().Append(kFile, kNext), std::nullopt);
            EXPECT_EQ(Read(kFileW), after + std::string(kNext));
            fs::remove_all(kFileW);
        }
    }
}

}  // namespace
}  // namespace orvanel::runtime::win32::files_test
