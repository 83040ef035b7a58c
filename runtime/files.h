#pragma once

// Sequential text files, as the saved-passages file uses them. Files is the port, so the unit
// tests can record what would be written and make a write fail; PosixFiles (runtime/posix/)
// and Win32Files (runtime/win32/) are the real ones.

#include <optional>
#include <string>
#include <string_view>

#include "runtime/text.h"  // ToWindows1252, which Print writes in

namespace orvanel::runtime {

struct FileError {
    std::u16string path;    // full path, as the user would look for it
    std::u16string reason;  // the system's words, in English like the sentence around them
};

// What every backend's Append promises, whatever is in the file's place:
// - The bytes land whole or not at all. On failure the file is byte for byte as it was: undo
//   only what this save added, through the file it opened, never what another writer appended
//   meanwhile; a file this save created is removed again. Two saves do not interleave.
// - It never blocks on the file (a pipe, a device, a lock held by another program) beyond a
//   short bounded wait, and no signal the file causes ends the program.
// - A failure names the full path, with its folder even when that folder has been removed,
//   and the reason. Building either never throws, whatever the bytes of the path and the
//   locale; what cannot be decoded becomes U+FFFD.
class Files {
public:
    // Appends all of the bytes to the named file, creating it if missing, or leaves the file
    // exactly as it was and says why not.
    virtual std::optional<FileError> Append(std::u16string_view name, std::string_view bytes) = 0;

protected:
    ~Files() = default;
};

// A file opened for appending. Printed lines are held until Close, which hands them to the disk
// in one write: a save either lands whole or not at all.
class SequentialFile {
public:
    SequentialFile(Files& files, std::u16string_view name) : files_(files), name_(name) {}

    // The line as 8-bit Windows-1252 text, unchanged, then CR LF.
    void Print(std::u16string_view line);
    std::optional<FileError> Close();

private:
    Files& files_;
    std::u16string name_;
    std::string pending_;
};

}  // namespace orvanel::runtime
