/*
 * TempDir is an RAII test directory. The constructor creates a randomly suffixed folder under the
 * system temporary directory, the destructor removes it with its contents, and write() puts a
 * binary file inside it. Copying is deleted, so only one object ever removes the folder.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorvane_test {

// A fresh directory under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::random_device seed;
        path_ = std::filesystem::temp_directory_path() / ("quorvane-probe-" + std::to_string(seed()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

    std::filesystem::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        const auto file = path_ / name;
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // A failed write is recorded without stopping the test, and the path is returned either
        // way.
        EXPECT_TRUE(out.good()) << file;
        return file;
    }

private:
    std::filesystem::path path_;
};

}  // namespace quorvane_test
