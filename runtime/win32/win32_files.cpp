#include "runtime/win32/win32_files.h"

#include <string>
#include <utility>

#include "runtime/failures.h"
#include "runtime/text.h"
#include "runtime/win32/win32_failure.h"
#include "runtime/win32/win32_handles.h"

namespace orvanel::runtime::win32 {

namespace {

// Failures of our own, beside the system's codes: bit 29 marks a code as the application's.
constexpr DWORD kPipe = 0x20000001;
constexpr DWORD kDevice = 0x20000002;
constexpr DWORD kNotOnDisk = 0x20000003;
constexpr DWORD kBusy = 0x20000004;

// GENERIC_WRITE: LockFileEx needs GENERIC_READ or GENERIC_WRITE, and FlushFileBuffers
// GENERIC_WRITE ("fileapi.h", LockFileEx and FlushFileBuffers); it holds the appending, and the
// writing of data that lets a failed save cut the file back through the same handle. Wine grants
// locks whatever the rights, so only Windows tells the difference.
constexpr DWORD kAccess = GENERIC_WRITE | FILE_READ_ATTRIBUTES;
// Readers keep reading, and a second copy of the program may open the file and wait its turn.
// Sharing delete lets the save in beside a program that holds the file with delete access and
// shares everything, as previews and sync tools do.
constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Saves take turns through a lock on one byte far past any real end of the file: Windows'
// locks are mandatory, and one over the text would stop other programs reading it meanwhile.
constexpr DWORD kLockOffsetHigh = 0x40000000;  // byte 2^62
// How long a save waits, in all, for a file another program holds without sharing (a scanner,
// a backup, an editor saving), for another save's lock, and for another program's lock over the
// bytes it writes: long enough for those and for any
// save of this program, short enough to be a moment. The save runs in the window's thread and
// the window does not paint meanwhile; pumping messages here would let a click or Exit run
// inside the save. Half a second is a tenth of the time after which Windows calls a window
// that handles no messages hung (IsHungAppWindow: 5 seconds) and ghosts it.
constexpr ULONGLONG kWaitMs = 500;
constexpr DWORD kRetryMs = 10;

class Deadline {
public:
    Deadline() : end_(::GetTickCount64() + kWaitMs) {}
    // Waits a little, or is false when the time is up.
    bool WaitALittle() const {
        if (::GetTickCount64() >= end_) {
            return false;
        }
        ::Sleep(kRetryMs);
        return true;
    }

private:
    ULONGLONG end_;
};

// Another program has the file open without sharing what we need, or keeps a lock on it: a
// lock over the bytes being written, which Windows enforces, refuses the write itself.
bool HeldByAnother(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// What a failed save's undo left in the file.
enum class Left { nothing, partAfterWhichAnotherWrote, blockThatWouldNotGo };

struct Outcome {
    DWORD error = ERROR_SUCCESS;
    Left left = Left::nothing;
};

std::wstring FullPath(const std::wstring& path) {
    // A removed current directory is still named by GetCurrentDirectoryW, so the user learns
    // which folder the file was to go in.
    const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return path;
    }
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) {
        return path;
    }
    full.resize(length);
    return full;
}

std::u16string Reason(const std::wstring& path, DWORD error) {
    switch (error) {
        case kPipe:
            return u"It is a pipe, not a file on a disk";
        case kDevice:
            return u"It is a device, not a file on a disk";
        case kNotOnDisk:
            return u"It is not a file on a disk";
        case kBusy:
            return std::u16string(kLockedByAnother);
        case ERROR_ACCESS_DENIED: {
            // Windows says only "Access is denied" for a folder in the file's place and for a
            // read-only file alike.
            const DWORD attributes = ::GetFileAttributesW(path.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                return SystemReason(error) + u": a folder has that name";
            }
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
                return SystemReason(error) + u": the file is read-only";
            }
            return SystemReason(error);
        }
        default:
            return SystemReason(error);
    }
}

FileError ErrorFor(const std::wstring& path, const Outcome& outcome) {
    std::u16string reason = Reason(path, outcome.error);
    switch (outcome.left) {
        case Left::nothing:
            break;
        case Left::partAfterWhichAnotherWrote:
            reason += kAnotherWroteAfter;
            break;
        case Left::blockThatWouldNotGo:
            reason +=
                u" (what was written of the block stays in the file: it could not be cut "
                u"back)";
            break;
    }
    return {FromWide(FullPath(path)), std::move(reason)};
}

DWORD WhyNotOnDisk(DWORD type) {
    switch (type) {
        case FILE_TYPE_PIPE:
            return kPipe;
        case FILE_TYPE_CHAR:
            return kDevice;
        default:
            return kNotOnDisk;
    }
}

// Waits for another save's lock until the deadline. Where the file system keeps no locks (some
// network drives answer so) the save goes on without one; any other failure fails the save.
DWORD Lock(const FileSystemCalls& calls, HANDLE file, const Deadline& deadline, bool& locked) {
    for (;;) {
        OVERLAPPED at{};
        at.OffsetHigh = kLockOffsetHigh;
        locked = calls.lockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                                  0, &at);
        if (locked) {
            return ERROR_SUCCESS;
        }
        const DWORD error = ::GetLastError();
        if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) {
            return ERROR_SUCCESS;
        }
        if (error != ERROR_LOCK_VIOLATION) {
            return error;
        }
        if (!deadline.WaitALittle()) {
            return kBusy;
        }
    }
}

void Unlock(HANDLE file) {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    ::UnlockFileEx(file, 0, 1, 0, &at);
}

// The block goes in one write. Wine hands on a short write from Linux, a full disk among its
// causes: the rest is written after it, which tells the real reason. A write that another
// program's lock over those bytes refuses (a database or an editor locking a range a moment,
// as Windows enforces and Wine does not) is tried again until the deadline, as the open is.
DWORD Write(const FileSystemCalls& calls, HANDLE file, const Deadline& deadline,
            std::string_view bytes, DWORD& written) {
    written = 0;
    while (written < bytes.size()) {
        // Both offsets at their maximum: at the end of the file, wherever that is by then.
        OVERLAPPED at{};
        at.Offset = MAXDWORD;
        at.OffsetHigh = MAXDWORD;
        DWORD part = 0;
        const BOOL wrote = calls.writeFile(file, bytes.data() + written,
                                           static_cast<DWORD>(bytes.size() - written), &part, &at);
        written += part;
        if (!wrote) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_LOCK_VIOLATION && deadline.WaitALittle()) {
                continue;
            }
            return error;
        }
        if (part == 0) {
            return ERROR_WRITE_FAULT;
        }
    }
    // The data may yet fail to reach the disk (a full network drive, say).
    if (!calls.flushFileBuffers(file)) {
        return ::GetLastError();
    }
    return ERROR_SUCCESS;
}

// Takes this save's bytes back out, through the handle it wrote them with, and only if nothing
// came after them: a block that another program appended meanwhile must stay.
Left TakeBack(const FileSystemCalls& calls, HANDLE file, LARGE_INTEGER before, DWORD written) {
    LARGE_INTEGER now{};
    if (!::GetFileSizeEx(file, &now)) {
        return written == 0 ? Left::nothing : Left::blockThatWouldNotGo;
    }
    if (now.QuadPart == before.QuadPart) {
        return Left::nothing;
    }
    if (now.QuadPart != before.QuadPart + written) {
        return Left::partAfterWhichAnotherWrote;
    }
    return calls.setEndOfFile(file, before) ? Left::nothing : Left::blockThatWouldNotGo;
}

Outcome AppendTo(const FileSystemCalls& calls, HANDLE file, const Deadline& deadline,
                 std::string_view bytes) {
    // A write to a pipe or a device could wait for ever.
    if (const DWORD type = ::GetFileType(file); type != FILE_TYPE_DISK) {
        return {WhyNotOnDisk(type)};
    }
    // Windows lets no one write a read-only file; Wine run as root would.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) {
        return {::GetLastError()};
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        return {ERROR_ACCESS_DENIED};
    }

    bool locked = false;
    if (const DWORD error = Lock(calls, file, deadline, locked); error != ERROR_SUCCESS) {
        return {error};
    }
    Outcome outcome;
    // Where the block will start: the end, which no other save moves while this one holds the
    // lock.
    LARGE_INTEGER before{};
    if (!calls.setFilePointerEx(file, LARGE_INTEGER{}, &before, FILE_END)) {
        outcome.error = ::GetLastError();
    } else {
        DWORD written = 0;
        outcome.error = Write(calls, file, deadline, bytes, written);
        if (outcome.error != ERROR_SUCCESS) {
            outcome.left = TakeBack(calls, file, before, written);
        }
    }
    if (locked) {
        Unlock(file);
    }
    return outcome;
}

// A file this save created goes again, unless another save has opened it meanwhile: then it
// holds that save's block, or will. Behind a link, the link stays and its target goes.
void RemoveIfStillEmpty(const std::wstring& path) {
    const unique_hfile file(::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return;
    }
    LARGE_INTEGER size{};
    if (::GetFileType(file.get()) == FILE_TYPE_DISK && ::GetFileSizeEx(file.get(), &size) &&
        size.QuadPart == 0) {
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        ::SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition,
                                     sizeof disposition);
    }
}

// The file a save opened, closed through the calls it was opened with as the save is over.
class OpenFile {
public:
    OpenFile(const FileSystemCalls& calls, HANDLE file) : calls_(calls), file_(file) {}
    // A close that fails after a successful flush loses nothing: the bytes are on the disk.
    ~OpenFile() { calls_.closeHandle(file_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    HANDLE get() const { return file_; }

private:
    const FileSystemCalls& calls_;
    HANDLE file_;
};

}  // namespace

FileSystemCalls FileSystemCalls::Real() {
    return {
        .createFile =
            [](const wchar_t* path, DWORD access, DWORD share, DWORD disposition) {
                return ::CreateFileW(path, access, share, nullptr, disposition,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
            },
        .lockFileEx =
            [](HANDLE file, DWORD flags, DWORD reserved, DWORD low, DWORD high, OVERLAPPED* at) {
                return ::LockFileEx(file, flags, reserved, low, high, at);
            },
        .setFilePointerEx =
            [](HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* at, DWORD method) {
                return ::SetFilePointerEx(file, distance, at, method);
            },
        .writeFile = [](HANDLE file, const void* data, DWORD size, DWORD* written,
                        OVERLAPPED* at) { return ::WriteFile(file, data, size, written, at); },
        .flushFileBuffers = [](HANDLE file) { return ::FlushFileBuffers(file); },
        .setEndOfFile =
            [](HANDLE file, LARGE_INTEGER end) {
                FILE_END_OF_FILE_INFO info{};
                info.EndOfFile = end;
                return ::SetFileInformationByHandle(file, FileEndOfFileInfo, &info, sizeof info);
            },
        .closeHandle = &file_handle_traits::close,
    };
}

Win32Files::Win32Files(FileSystemCalls calls) : calls_(std::move(calls)) {}

std::optional<FileError> Win32Files::Append(std::u16string_view name, std::string_view bytes) {
    const std::wstring path = ToWide(name);
    if (bytes.size() > MAXDWORD) {
        return ErrorFor(path, {ERROR_FILE_TOO_LARGE});
    }

    const Deadline deadline;
    // Under Wine a link to nowhere gets its target made while the open says the file was there.
    const bool missing = ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
    HANDLE file = INVALID_HANDLE_VALUE;
    bool created = false;
    for (;;) {
        file = calls_.createFile(path.c_str(), kAccess, kShare, OPEN_ALWAYS);
        const DWORD error = ::GetLastError();
        if (file != INVALID_HANDLE_VALUE) {
            created = missing || error != ERROR_ALREADY_EXISTS;
            break;
        }
        if (!HeldByAnother(error) || !deadline.WaitALittle()) {
            return ErrorFor(path, {error});
        }
    }

    Outcome outcome;
    {
        const OpenFile open(calls_, file);
        outcome = AppendTo(calls_, open.get(), deadline, bytes);
    }
    if (outcome.error == ERROR_SUCCESS) {
        return std::nullopt;
    }
    if (created) {
        RemoveIfStillEmpty(path);
    }
    return ErrorFor(path, outcome);
}

}  // namespace orvanel::runtime::win32
