#pragma once

// What the tests of the Win32 file layer share: the file and its blocks, a scratch folder that
// is the current directory, the ways under Wine to reach the Linux side, and injected failures.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "runtime/text.h"
#include "runtime/win32/win32_files.h"
#include "runtime/win32/win32_handles.h"
#include "tests/runtime/win32/scratch_folder.h"

namespace orvanel::runtime::win32::files_test {

namespace fs = std::filesystem;

constexpr std::u16string_view kFile = u"Zaruvurid2.txt";
constexpr wchar_t kFileW[] = L"Zaruvurid2.txt";
constexpr std::string_view kOld = "\r\nPsalms 1:1\r\n\r\n";
// Every byte value, as the caller hands them over, CR LF and 0xA0 among them.
inline const std::string kBlock = [] {
    std::string block =
        "\r\nPsalms\xA0"
        "32:3\r\n";
    for (int value = 0; value < 256; ++value) {
        block += static_cast<char>(value);
    }
    return block + "\r\n";
}();

inline std::wstring CurrentDirectory() {
    std::wstring folder(MAX_PATH * 4, L'\0');
    folder.resize(::GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    return folder;
}

inline bool Mentions(const std::u16string& text, const std::vector<std::u16string_view>& phrases) {
    return std::ranges::any_of(phrases, [&](std::u16string_view phrase) {
        return text.find(phrase) != std::u16string::npos;
    });
}

// The reason reads as the system's words, the handler's sentence supplying the full stop.
inline void ExpectAReason(const FileError& error) {
    ASSERT_FALSE(error.reason.empty());
    EXPECT_NE(error.reason.back(), u'.');
    EXPECT_NE(error.reason.back(), u'\n');
}

// Under Wine a Linux program can do what Windows cannot: put a FIFO or a link to nowhere in
// the file's place, mount a small disk, remove the current directory. A path's name on the
// Linux side, or nothing where there is no Wine.
inline std::optional<std::string> UnixName(const std::wstring& path) {
    using Convert = char*(__cdecl*)(const wchar_t*);
    const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (convert == nullptr) {
        return std::nullopt;
    }
    char* name = convert(path.c_str());
    if (name == nullptr) {
        return std::nullopt;
    }
    std::string result = name;
    ::HeapFree(::GetProcessHeap(), 0, name);
    return result;
}

// Runs a Linux program and waits until it has done its work: Wine cannot wait on the process
// itself.
inline bool RunUnix(const std::wstring& program, const std::string& arguments,
                    const std::function<bool()>& done) {
    std::wstring command = program + L" " + ToWide(FromUtf8(arguments));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &process)) {
        return false;
    }
    const unique_handle thread(process.hThread);
    const unique_handle started(process.hProcess);
    for (int tries = 0; tries < 500 && !done(); ++tries) {
        ::Sleep(10);
    }
    return done();
}

inline bool Exists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A scratch folder that is also the current directory, as the program's would be.
class Win32FilesTest : public win32_tests::ScratchFolderTest {
protected:
    Win32FilesTest() : ScratchFolderTest("orvanel-files") {}

    void SetUp() override {
        ScratchFolderTest::SetUp();
        here_ = CurrentDirectory() + L"\\";
    }
    // Whatever a test left in the folder goes with it, as far as the system lets it.
    void TearDown() override {
        fs::current_path(previous_);
        ::SetFileAttributesW((folder_ / kFileW).c_str(), FILE_ATTRIBUTE_NORMAL);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void Write(const fs::path& path, std::string_view bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    std::wstring here_;  // the current directory, with its separator
};

// A write that puts in the first `stop` bytes and fails as a full disk would: at once, or, as
// Wine hands on a full disk from Linux, after taking that much as a short write.
inline FileSystemCalls FailingAfter(size_t stop, bool shortWriteFirst) {
    FileSystemCalls calls = FileSystemCalls::Real();
    calls.writeFile = [stop, shortWriteFirst, first = true, real = calls.writeFile](
                          HANDLE file, const void* data, DWORD size, DWORD* written,
                          OVERLAPPED* at) mutable {
        if (!first) {
            *written = 0;
            ::SetLastError(ERROR_DISK_FULL);
            return FALSE;
        }
        first = false;
        real(file, data, static_cast<DWORD>(std::min<size_t>(stop, size)), written, at);
        if (shortWriteFirst) {
            return TRUE;
        }
        ::SetLastError(ERROR_DISK_FULL);
        return FALSE;
    };
    return calls;
}

}  // namespace orvanel::runtime::win32::files_test
