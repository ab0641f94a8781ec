// The download half of the favourites folder: a favourite's bytes go straight from the
// network into its hidden ".part" file and reach their final name only when complete.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "civitai/api.hpp"
#include "civitai/favorites.hpp"
#include "i18n/locale.hpp"
#include "i18n/messages.hpp"

namespace quorvane_lib::civitai::favorites {

namespace fs = std::filesystem;

namespace {

// Redirects a download follows at most, each one checked like the first URL.
constexpr int kMaxRedirects = 10;

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

bool is_redirect(std::uint16_t status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Receives one response into the ".part" file. The file is made only for a successful
// status, so a refused or redirected answer leaves nothing behind.
class PartFile final : public ResponseReceiver {
public:
    enum class Stop { None, TooLarge, Io };

    PartFile(fs::path folder, fs::path part, std::uint64_t limit)
        : folder_(std::move(folder)), part_(std::move(part)), limit_(limit) {}
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    ~PartFile() { discard(); }

    bool head(const ResponseHead& head) override {
        if (head.status < 200 || head.status > 299) return false;
        std::error_code error;
        fs::create_directories(folder_, error);
        if (error) return stop(error);
        // O_NOFOLLOW: a link planted under the ".part" name must not redirect the write.
        // O_NONBLOCK: a named pipe there must not stall the save. Nothing is truncated
        // before it is known to be a file of its own: a second name (a hard link) of
        // another file would have that file overwritten.
        const int fd = ::open(part_.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd < 0) return stop(last_error());
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            const auto unreadable = last_error();
            ::close(fd);
            return stop(unreadable);
        }
        if (!S_ISREG(info.st_mode) || info.st_nlink != 1) {
            ::close(fd);
            return stop(std::make_error_code(std::errc::file_exists));
        }
        fd_ = fd;
        if (::ftruncate(fd_, 0) != 0) return stop(last_error());
        return true;
    }

    bool piece(std::string_view bytes) override {
        received_ += bytes.size();
        if (received_ > limit_) {
            stop_ = Stop::TooLarge;
            return false;
        }
        while (!bytes.empty()) {
            const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR) continue;
                return stop(last_error());
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
        return true;
    }

    Stop stopped() const { return stop_; }
    const std::error_code& io_error() const { return io_error_; }
    bool opened() const { return fd_ >= 0; }

    // Flushes the file to disk and closes it, so that a crash after the rename cannot
    // leave a favourite with missing bytes under its final name.
    Result<void> complete() {
        if (::fsync(fd_) != 0) return fail(AppError::from_io(last_error()));
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) {
            ::unlink(part_.c_str());
            return fail(AppError::from_io(last_error()));
        }
        return {};
    }

    // Closes and deletes a file this download made; nothing else is touched.
    void discard() {
        if (fd_ < 0) return;
        ::close(fd_);
        fd_ = -1;
        ::unlink(part_.c_str());
    }

private:
    bool stop(std::error_code error) {
        stop_ = Stop::Io;
        io_error_ = error;
        return false;
    }

    fs::path folder_;
    fs::path part_;
    std::uint64_t limit_;
    std::uint64_t received_ = 0;
    int fd_ = -1;
    Stop stop_ = Stop::None;
    std::error_code io_error_;
};

}  // namespace

Result<fs::path> download(const CivitaiClient& client, const Url& url, const fs::path& folder, std::int64_t id) {
    const std::string name = std::string("civitai-") + std::to_string(id);
    const fs::path part = folder / part_name(id);
    Url current = url;
    for (int redirects = 0;; ++redirects) {
        PartFile file(folder, part, client.options().download_limit);
        auto head = client.get(Request{current, {}, std::nullopt, Lane::Downloads}, file);
        if (!head) return fail(api::network_error(head.error()));
        switch (file.stopped()) {
            case PartFile::Stop::TooLarge:
                return fail(AppErrorCode::InvalidInput, std::string(i18n::current().download_too_large()));
            case PartFile::Stop::Io: return fail(AppError::from_io(file.io_error()));
            case PartFile::Stop::None: break;
        }
        if (is_redirect(head->status) && head->location && redirects < kMaxRedirects) {
            auto next = validate_url(*head->location, client.options().image_hosts);
            if (!next) return fail(next.error());
            current = std::move(*next);
            continue;
        }
        if (head->status < 200 || head->status > 299 || !file.opened()) {
            return fail(AppErrorCode::Network, i18n::current().err_download_status(head->status));
        }
        if (auto completed = file.complete(); !completed) return fail(completed.error());
        const std::string_view extension =
            extension_for(head->content_type ? std::optional<std::string_view>(*head->content_type) : std::nullopt, current, url);
        const fs::path target = folder / (name + "." + std::string(extension));
        if (::rename(part.c_str(), target.c_str()) != 0) {
            const auto error = last_error();
            ::unlink(part.c_str());
            return fail(AppError::from_io(error));
        }
        return target;
    }
}

}  // namespace quorvane_lib::civitai::favorites
