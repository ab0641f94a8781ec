#pragma once

// Opens a file at exactly the path given, following no symbolic link anywhere on the way.
// The asset scope judges a canonical path; opening that same path this way means a link
// swapped in after the judgement makes the open fail instead of reaching somewhere else.

#include <cstdint>
#include <filesystem>
#include <variant>

#include "framework/unique_fd.hpp"

namespace quorvane_lib::framework::assets {

class ExactFile {
public:
    enum class Fault {
        Missing,  // gone since it was judged, or not a regular file
        Refused,  // a link on the way, or no permission
    };

    // Opens a regular file for reading. Opening never blocks (a FIFO is refused as not
    // regular), and the descriptor is closed on exec.
    static std::variant<ExactFile, Fault> open(const std::filesystem::path& canonical);
    // The same, walking the path one component at a time; used where the kernel lacks the
    // single call that refuses links. Visible for the tests.
    static std::variant<ExactFile, Fault> open_by_walk(const std::filesystem::path& canonical);

    int fd() const { return fd_.get(); }
    std::uint64_t size() const { return size_; }
    // Hands the descriptor over; the object no longer closes it.
    int release() { return fd_.release(); }

private:
    ExactFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    static std::variant<ExactFile, Fault> settle(int fd);

    UniqueFd fd_;
    std::uint64_t size_ = 0;
};

}  // namespace quorvane_lib::framework::assets
