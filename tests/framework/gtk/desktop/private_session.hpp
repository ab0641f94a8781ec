#pragma once

// The display tests' own desktop session: a private D-Bus session bus and XDG folders in a
// temporary folder, with one fake application that records what it is asked to open. Made
// before GTK or GIO start, because both read the environment once.

#include <filesystem>
#include <string>
#include <vector>

namespace quorvane_test {

class PrivateSession {
public:
    // Starts the bus and writes the folders; aborts the test program when the bus cannot start.
    PrivateSession();
    ~PrivateSession();

    static PrivateSession& get();

    const std::string& bus_address() const { return address_; }
    const std::filesystem::path& root() const { return root_; }
    // What the fake default application was asked to open, one argument per launch, waiting up to
    // five seconds for `count` of them.
    std::vector<std::string> launches(std::size_t count) const;
    void clear_launches() const;

private:
    std::filesystem::path root_;
    std::string address_;
    int bus_pid_ = 0;
};

}  // namespace quorvane_test
