#include "runtime/win32/win32_files.h"

#include <string>
#include <utility>

namespace orvanel::runtime::win32 {

namespace {

// Failures of our own, beside the system's codes: bit 29 marks a code as the application's.
constexpr DWORD kPipe = 0x20000001;
constexpr DWORD kDevice = 0x20000002;
constexpr DWORD kNotOnDisk = 0x20000003;
constexpr DWORD kBusy = 0x20000004;

// Appending goes to the end of the file whatever else writes to it; writing data is what lets
// a failed save cut the file back through the same handle.
constexpr DWORD kAccess = FILE_APPEND_DATA | FILE_WRITE_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
// Readers keep reading, and a second copy of the program may open the file and wait its turn.
constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Saves take turns through a lock on one byte far past any real end of the file: Windows'
// locks are mandatory, and one over the text would stop other programs reading it meanwhile.
constexpr DWORD kLockOffsetHigh = 0x40000000;  // byte 2^62
// How long a save waits for another one's lock: long enough for any save of this program,
// short enough that a lock another program keeps cannot freeze the window.
constexpr ULONGLONG kLockWaitMs = 300;
constexpr DWORD kLockRetryMs = 10;

struct Outcome {
    DWORD error = ERROR_SUCCESS;
    bool partStays = false;  // the undo had to leave what another program wrote after it
};

std::u16string FromWide(std::wstring_view text) {
    return {text.begin(), text.end()};
}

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

std::wstring SystemMessage(DWORD error, DWORD language) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, language, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring message = length > 0 ? std::wstring(buffer, length) : std::wstring();
    ::LocalFree(buffer);
    // The sentence around the reason ends it.
    while (!message.empty() && (message.back() == L'.' || message.back() == L'\r' ||
                                message.back() == L'\n' || message.back() == L' ')) {
        message.pop_back();
    }
    return message;
}

// In English like the sentence around it; in the user's language where Windows has no
// English messages installed.
std::u16string SystemReason(DWORD error) {
    std::wstring message = SystemMessage(error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    if (message.empty()) {
        message = SystemMessage(error, 0);
    }
    if (message.empty()) {
        message = L"System error " + std::to_wstring(error);
    }
    return FromWide(message);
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
            return u"It is locked by another program";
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
    if (outcome.partStays) {
        reason += u" (part of the block stays in the file: another program wrote to it)";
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

// Waits for another save's lock, a moment at most. Where the file system keeps no locks the
// save goes on without one.
DWORD Lock(const FileSystemCalls& calls, HANDLE file, bool& locked) {
    const ULONGLONG deadline = ::GetTickCount64() + kLockWaitMs;
    for (;;) {
        OVERLAPPED at{};
        at.OffsetHigh = kLockOffsetHigh;
        locked = calls.lockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                                  0, &at);
        if (locked || ::GetLastError() != ERROR_LOCK_VIOLATION) {
            return ERROR_SUCCESS;
        }
        if (::GetTickCount64() >= deadline) {
            return kBusy;
        }
        ::Sleep(kLockRetryMs);
    }
}

void Unlock(HANDLE file) {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    ::UnlockFileEx(file, 0, 1, 0, &at);
}

// The block goes in one write. Wine hands on a short write from Linux, a full disk among its
// causes: the rest is written after it, which tells the real reason.
DWORD Write(const FileSystemCalls& calls, HANDLE file, std::string_view bytes, DWORD& written) {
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
            return ::GetLastError();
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
// came after them: a block that another program appended meanwhile must stay. False if part of
// the block stays in the file.
bool TakeBack(HANDLE file, LARGE_INTEGER before, DWORD written) {
    LARGE_INTEGER now{};
    if (!::GetFileSizeEx(file, &now)) {
        return written == 0;
    }
    if (now.QuadPart == before.QuadPart) {
        return true;
    }
    if (now.QuadPart != before.QuadPart + written) {
        return false;
    }
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile = before;
    return ::SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end);
}

Outcome AppendTo(const FileSystemCalls& calls, HANDLE file, std::string_view bytes) {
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
    if (const DWORD error = Lock(calls, file, locked); error != ERROR_SUCCESS) {
        return {error};
    }
    Outcome outcome;
    LARGE_INTEGER before{};
    if (!::GetFileSizeEx(file, &before)) {
        outcome.error = ::GetLastError();
    } else {
        DWORD written = 0;
        outcome.error = Write(calls, file, bytes, written);
        if (outcome.error != ERROR_SUCCESS) {
            outcome.partStays = !TakeBack(file, before, written);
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
    const HANDLE file = ::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    LARGE_INTEGER size{};
    if (::GetFileType(file) == FILE_TYPE_DISK && ::GetFileSizeEx(file, &size) &&
        size.QuadPart == 0) {
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
    }
    ::CloseHandle(file);
}

}  // namespace

FileSystemCalls FileSystemCalls::Real() {
    return {
        [](HANDLE file, const void* data, DWORD size, DWORD* written, OVERLAPPED* at) {
            return ::WriteFile(file, data, size, written, at);
        },
        [](HANDLE file) { return ::FlushFileBuffers(file); },
        [](HANDLE file, DWORD flags, DWORD reserved, DWORD low, DWORD high, OVERLAPPED* at) {
            return ::LockFileEx(file, flags, reserved, low, high, at);
        },
    };
}

Win32Files::Win32Files(FileSystemCalls calls) : calls_(std::move(calls)) {}

std::optional<FileError> Win32Files::Append(std::u16string_view name, std::string_view bytes) {
    const std::wstring path(name.begin(), name.end());
    if (bytes.size() > MAXDWORD) {
        return ErrorFor(path, {ERROR_FILE_TOO_LARGE});
    }

    // Under Wine a link to nowhere gets its target made while the open says the file was there.
    const bool missing = ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
    const HANDLE file = ::CreateFileW(path.c_str(), kAccess, kShare, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return ErrorFor(path, {::GetLastError()});
    }
    const bool created = missing || ::GetLastError() != ERROR_ALREADY_EXISTS;

    const Outcome outcome = AppendTo(calls_, file, bytes);
    ::CloseHandle(file);
    if (outcome.error == ERROR_SUCCESS) {
        return std::nullopt;
    }
    if (created) {
        RemoveIfStillEmpty(path);
    }
    return ErrorFor(path, outcome);
}

}  // namespace orvanel::runtime::win32
