#pragma once

// A folder of the test's own that is the current directory while the test runs, as the
// program's working folder would be, so that a save lands where the test reads it back.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <utility>

namespace orvanel::win32_tests {

class ScratchFolderTest : public testing::Test {
protected:
    // The folder's name begins with the prefix and names the process and the test.
    explicit ScratchFolderTest(std::string prefix) : prefix_(std::move(prefix)) {}

    void SetUp() override {
        previous_ = std::filesystem::current_path();
        folder_ = std::filesystem::temp_directory_path() /
                  (prefix_ + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        std::filesystem::current_path(folder_);
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(folder_);
    }

    std::filesystem::path previous_;
    std::filesystem::path folder_;

private:
    std::string prefix_;
};

}  // namespace orvanel::win32_tests
