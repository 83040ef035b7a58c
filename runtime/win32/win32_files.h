#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string_view>

#include "runtime/files.h"

namespace orvanel::runtime::win32 {

// The system calls through which Win32Files takes its turn at a file and puts bytes into it and
// onto the disk. The real ones unless a test hands in others, to make a save fail at a chosen
// byte or find the file system without locks.
struct FileSystemCalls {
    std::function<BOOL(HANDLE file, const void* data, DWORD size, DWORD* written, OVERLAPPED* at)>
        writeFile;
    std::function<BOOL(HANDLE file)> flushFileBuffers;
    std::function<BOOL(HANDLE file, DWORD flags, DWORD reserved, DWORD low, DWORD high,
                       OVERLAPPED* at)>
        lockFileEx;

    static FileSystemCalls Real();
};

// Files on Windows. Names without a folder lie in the current directory.
//
// Only a file on a disk gets the block; a pipe or a device (NUL, COM1) is refused before any
// write that could wait on it. A save holds a lock on the file while it appends, waiting a
// moment at most for another save's, so two copies of the program take turns; the undo of a
// failed save cuts only its own bytes, and none at all if another program wrote after them.
class Win32Files final : public Files {
public:
    Win32Files() : Win32Files(FileSystemCalls::Real()) {}
    explicit Win32Files(FileSystemCalls calls);

    std::optional<FileError> Append(std::u16string_view name, std::string_view bytes) override;

private:
    FileSystemCalls calls_;
};

}  // namespace orvanel::runtime::win32
