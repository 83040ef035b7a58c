#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string_view>

#include "runtime/files.h"

namespace orvanel::runtime::win32 {

// The system calls through which Win32Files puts bytes into a file and onto the disk. The real
// ones unless a test hands in others, to make a save fail at a chosen byte.
struct FileSystemCalls {
    std::function<BOOL(HANDLE file, const void* data, DWORD size, DWORD* written, OVERLAPPED* at)>
        writeFile;
    std::function<BOOL(HANDLE file)> flushFileBuffers;

    static FileSystemCalls Real();
};

// Files on Windows. Names without a folder lie in the current directory.
//
// Only a file on a disk gets the block; a pipe or a device (NUL, COM1) is refused before any
// write that could wait on it. A save holds a lock on the file while it appends, waiting half
// a second at most for another save's, so two copies of the program take turns and the undo
// of a failed save cuts only its own bytes.
class Win32Files final : public Files {
public:
    Win32Files() : Win32Files(FileSystemCalls::Real()) {}
    explicit Win32Files(FileSystemCalls calls);

    std::optional<FileError> Append(std::u16string_view name, std::string_view bytes) override;

private:
    DWORD AppendTo(HANDLE file, std::string_view bytes) const;
    DWORD Write(HANDLE file, std::string_view bytes) const;

    FileSystemCalls calls_;
};

}  // namespace orvanel::runtime::win32
