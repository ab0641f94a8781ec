#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <utility>

// Puts a named pipe at path, where a catalogued file was.
inline void make_named_pipe(const std::filesystem::path& path) {
    std::filesystem::remove(path);
    if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed: " + path.string());
}

// Runs work, which must not wait on the named pipe. Code that opens the pipe blocks until
// the other end comes; after a generous while this fails the test and plays both ends
// (a writer that opens and closes at once, so a reader sees an empty stream; a reader that
// stays), so that the test ends instead of hanging.
template <typename Work>
auto without_waiting_on(const std::filesystem::path& pipe, Work work) {
    auto running = std::async(std::launch::async, std::move(work));
    if (running.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "blocked on the named pipe " << pipe;
        // The reading end stays open until the work ends, so a writer never meets a
        // closed pipe (and its signal).
        const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        while (running.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) ::close(writer);
        }
        if (reader >= 0) ::close(reader);
    }
    return running.get();
}
