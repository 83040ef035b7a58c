#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <functional>
#include <optional>
#include <string_view>

#include "runtime/files.h"

namespace orvanel::runtime::win32 {

// The system calls through which Win32Files opens a file, takes its turn at it, puts bytes into
// it and onto the disk, and cuts them back out. The real ones unless a test hands in others, to
// make any of them fail, a save stop at a chosen byte, or the file system keep no locks.
struct FileSystemCalls {
    std::function<HANDLE(const wchar_t* path, DWORD access, DWORD share, DWORD disposition)>
        createFile;
    std::function<BOOL(HANDLE file, DWORD flags, DWORD reserved, DWORD low, DWORD high,
                       OVERLAPPED* at)>
        lockFileEx;
    std::function<BOOL(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* at, DWORD method)>
        setFilePointerEx;
    std::function<BOOL(HANDLE file, const void* data, DWORD size, DWORD* written, OVERLAPPED* at)>
        writeFile;
    std::function<BOOL(HANDLE file)> flushFileBuffers;
    // Sets the end of the file: how a failed save takes its bytes back.
    std::function<BOOL(HANDLE file, LARGE_INTEGER end)> setEndOfFile;
    std::function<BOOL(HANDLE file)> closeHandle;

    static FileSystemCalls Real();
};

// Files on Windows. Names without a folder lie in the current directory.
//
// Only a file on a disk gets the block; a pipe or a device (NUL, COM1) is refused before any
// write that could wait on it. A save holds a lock on the file while it appends, so two copies of
// the program take turns; the undo of a failed save cuts only its own bytes, and none at all if
// another program wrote after them. A file another program holds without sharing, another
// save's lock, or another program's lock over the bytes the write goes to, is waited for a
// moment at most: half a second in all, in the window's own thread.
class Win32Files final : public Files {
public:
    Win32Files() : Win32Files(FileSystemCalls::Real()) {}
    explicit Win32Files(FileSystemCalls calls);

    std::optional<FileError> Append(std::u16string_view name, std::string_view bytes) override;

private:
    FileSystemCalls calls_;
};

}  // namespace orvanel::runtime::win32
