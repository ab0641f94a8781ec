#pragma once

// A release feed for the updater tests: cpp-httplib on loopback serving the manifest and the
// package as the test sets them, and noting what was asked for. Header-only.

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "update_package.hpp"

namespace quorvane_test {

class ReleaseFeed {
public:
    ReleaseFeed() {
        server_.Get("/update/linux-x86_64.json", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            requests_.push_back("manifest " + request.get_header_value("Accept"));
            response.status = manifest_status;
            if (manifest_status != 204) response.set_content(manifest, "application/json");
        });
        server_.Get("/package.tar.gz", [this](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard lock(mutex_);
                requests_.push_back("package " + request.get_header_value("Accept"));
            }
            const std::string bytes = package;
            const auto pause = piece_pause;
            auto provide = [this, bytes, pause](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= bytes.size()) {
                    // A declared length beyond the bytes ends the answer short; only a chunked one can say done.
                    if (!sink.done) return false;
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(pause);
                while (offset > 0 && held) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                const std::size_t piece = std::min<std::size_t>(4096, bytes.size() - offset);
                return sink.write(bytes.data() + offset, piece);
            };
            if (with_length) {
                response.set_content_provider(declared_length.value_or(bytes.size()), "application/octet-stream",
                                              [provide](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                                  return provide(offset, sink);
                                              });
            } else {
                response.set_chunked_content_provider("application/octet-stream", provide);
            }
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~ReleaseFeed() {
        held = false;
        server_.stop();
        thread_.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The manifest's address as the updater's endpoint setting carries it.
    std::string endpoint() const { return base() + "/update/{{target}}-{{arch}}.json"; }

    // Offers the package in `file` as release `version`, with its signature file's text.
    void offer(const std::string& version, const std::filesystem::path& file, const std::string& signature) {
        package = read_whole(file);
        manifest = nlohmann::json{{"version", version},
                                  {"notes", "Faster scans."},
                                  {"platforms",
                                   {{"linux-x86_64", {{"url", base() + "/package.tar.gz"}, {"signature", signature}}}}}}
                       .dump();
    }
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    std::string manifest;
    int manifest_status = 200;
    std::string package;
    bool with_length = true;
    std::optional<std::size_t> declared_length;  // a Content-Length other than the package's
    std::chrono::milliseconds piece_pause{0};
    // While true a package download stops after its first piece and waits.
    std::atomic<bool> held{false};

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> requests_;  // guarded by mutex_
};

}  // namespace quorvane_test
