#include "framework/single_instance.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "framework/account.hpp"

namespace quorvane_lib::framework {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A message larger than this is not a start hand-over.
constexpr std::size_t max_message = 1 << 20;
// The whole exchange of one connection, in either direction, must end within this time; a
// connection that takes longer is dropped, and it never holds up any other.
constexpr auto exchange_limit = std::chrono::seconds(3);
// How often a start looks again whether a holder that takes no starts has ended.
constexpr auto retry_interval = std::chrono::milliseconds(20);
// Connections served at once; more wait in the listen queue until one ends or runs out of time.
constexpr std::size_t max_connections = 32;
// How often a holder looks whether its socket is still where starts look for it.
constexpr auto place_check_interval = std::chrono::seconds(2);

std::string system_text(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

constexpr std::string_view through_descriptor = "/proc/self/fd/";

struct Address {
    sockaddr_un un{};
    socklen_t length = 0;
    UniqueFd folder;  // open while the address names the socket through it
};

// The socket's address. A path longer than an address holds (a data folder deep in the tree) is
// reached through an open descriptor of its folder instead.
std::optional<Address> socket_address(const fs::path& path) {
    std::string text = path.native();
    Address address;
    address.un.sun_family = AF_UNIX;
    if (text.empty()) return std::nullopt;
    if (text.size() >= sizeof(address.un.sun_path)) {
        address.folder = UniqueFd(::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (address.folder.get() < 0) return std::nullopt;
        text = std::string(through_descriptor) + std::to_string(address.folder.get()) + "/" + path.filename().native();
        if (text.size() >= sizeof(address.un.sun_path)) return std::nullopt;
    }
    std::memcpy(address.un.sun_path, text.data(), text.size());
    address.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + text.size() + 1);
    return address;
}

// Whether a listening socket's own address `bound` is the one `socket_address` gives for `path`,
// whichever process made it (a folder's descriptor number differs between processes).
bool names_socket(std::string_view bound, const fs::path& path) {
    if (bound == path.native()) return true;
    // Only a path that no address holds is reached through its folder; the sockets in the user's
    // places for such folders share their file name.
    if (path.native().size() < sizeof(sockaddr_un::sun_path)) return false;
    const std::string tail = "/" + path.filename().native();
    if (bound.rfind(through_descriptor, 0) != 0 || bound.size() <= through_descriptor.size() + tail.size() ||
        bound.substr(bound.size() - tail.size()) != tail) {
        return false;
    }
    const auto number = bound.substr(through_descriptor.size(), bound.size() - tail.size() - through_descriptor.size());
    return number.find_first_not_of("0123456789") == std::string_view::npos;
}

// The user at the other end of a connected socket; a listening peer's is the one that listened.
std::optional<uid_t> peer_user(int fd) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return std::nullopt;
    return peer.uid;
}

// Milliseconds until `deadline`, rounded up, for poll.
int remaining_ms(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// Waits until `fd` is ready for `events` or `deadline` passes; false on time-out or error.
bool wait_for(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd one{fd, events, 0};
        const int ready = ::poll(&one, 1, remaining_ms(deadline));
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0;
    }
}

bool send_all(int fd, const std::string& bytes, Clock::time_point deadline) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_for(fd, POLLOUT, deadline)) continue;
        return false;
    }
    return true;
}

// Reads until the peer shuts its side; false on error, time-out or an oversized message.
bool receive_all(int fd, std::string& out, Clock::time_point deadline) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0) return true;
        if (n > 0) {
            out.append(buffer, static_cast<std::size_t>(n));
            if (out.size() > max_message) return false;
            continue;
        }
        if (errno == EINTR) continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_for(fd, POLLIN, deadline)) continue;
        return false;
    }
}

std::string encode(const SecondStart& start) {
    nlohmann::json message{{"args", start.args}, {"cwd", start.cwd}, {"startupId", start.startup_id}};
    return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<SecondStart> decode(const std::string& bytes) {
    auto message = nlohmann::json::parse(bytes, nullptr, false);
    if (!message.is_object()) return std::nullopt;
    auto args = message.find("args");
    auto cwd = message.find("cwd");
    auto startup = message.find("startupId");
    if (args == message.end() || !args->is_array() || cwd == message.end() || !cwd->is_string() ||
        startup == message.end() || !startup->is_string()) {
        return std::nullopt;
    }
    SecondStart start;
    for (const auto& arg : *args) {
        if (!arg.is_string()) return std::nullopt;
        start.args.push_back(arg.get<std::string>());
    }
    start.cwd = cwd->get<std::string>();
    start.startup_id = startup->get<std::string>();
    return start;
}

enum class Privacy { Private, Open };

// Makes `folder` a folder of this user alone, creating it with mode 0700 when missing. A folder of
// this user that others may enter (a restore or a copy that kept no modes, a umask) is made private
// again: what anybody else could have put in it meanwhile is never trusted, since the lock must be
// this user's file and a socket's listener this user's process. A link, or a folder of another user
// (made by a start under sudo), is refused with what to do. On a file system that keeps no modes
// (FAT, exFAT: every folder shows 0777 whatever chmod asks) the folder stays Open. Given
// `records_owners` (for the name's own folder, never for the fallback folder), a folder that shows
// as another user's on a file system that records no owners is taken as it is, Open, when this user
// can write it: there it shows the mount's owner whoever made it.
Result<Privacy> make_own_folder(const fs::path& folder, const std::function<bool(int)>* records_owners = nullptr) {
    if (folder.empty()) return failure("the single-instance socket has no folder");
    std::error_code ignored;
    fs::create_directories(folder.parent_path(), ignored);  // a failure shows in the mkdir below
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return failure(fmt::format("cannot create {}: {}", folder.string(), std::strerror(errno)));
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // One this user may not open (another user's, which a start under sudo made private) is still
    // told by its owner, through a descriptor that only names it.
    if (fd.get() < 0 && errno == EACCES) fd = UniqueFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st{};
    if (fd.get() < 0 && (errno == ELOOP || errno == ENOTDIR)) {
        return failure(fmt::format("{} is a link or a file, not a folder; the single-instance socket and its lock are "
                                   "never reached through a link: remove it, then start again",
                                   folder.string()));
    }
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0)
        return failure(fmt::format("cannot open {}: {}", folder.string(), std::strerror(errno)));
    if (st.st_uid != ::getuid() && records_owners != nullptr && !(*records_owners)(fd.get())) {
        if (::access(folder.c_str(), W_OK | X_OK) == 0) return Privacy::Open;
        return failure(fmt::format("{} cannot be written by this user (uid {}); its file system records no owners and "
                                   "shows every file as uid {}'s, as it was mounted: mount it so that this user may "
                                   "write there (for one, with the mount option uid={}), then start again",
                                   folder.string(), ::getuid(), st.st_uid, ::getuid()));
    }
    if (st.st_uid != ::getuid()) {
        return failure(fmt::format("{} belongs to another user (uid {}), not to this one (uid {}): remove it, or give "
                                   "it back to this user (chown -R {} '{}'), then start again",
                                   folder.string(), st.st_uid, ::getuid(), ::getuid(), folder.string()));
    }
    if ((st.st_mode & 0777) != 0700) {
        // Neither others' rights kept nor the owner's own missing: a folder this user may not enter
        // or write holds no lock. One this user may not read was opened only to name it, and is
        // changed through that name. A file system that keeps no modes refuses the change (FAT) or
        // ignores it (exFAT): the mode it shows afterwards decides.
        if (::fchmod(fd.get(), 0700) != 0 && errno == EBADF)
            (void)::chmod(fmt::format("{}{}", through_descriptor, fd.get()).c_str(), 0700);
        if (::fstat(fd.get(), &st) != 0)
            return failure(fmt::format("cannot read {}: {}", folder.string(), std::strerror(errno)));
    }
    return (st.st_mode & 077) == 0 ? Privacy::Private : Privacy::Open;
}

// Where a name's socket may be: in its own folder, and where it goes when that folder cannot
// hold one.
struct Places {
    fs::path here;                // empty when the name's folder cannot be made private
    std::vector<fs::path> there;  // in the fallback folders, in their order
};

// The sockets in the fallback folders for the name whose lock file is `lock`: named by that file's
// device and inode, which every start on the same data folder opens, whatever path led it there
// (and which hold while a holder keeps the file open, also where a file system numbers its files
// as it goes).
std::vector<fs::path> fallback_sockets(const std::vector<fs::path>& folders, const struct stat& lock) {
    std::vector<fs::path> sockets;
    for (const auto& folder : folders)
        sockets.push_back(folder / fmt::format("{:x}-{:x}.socket", lock.st_dev, lock.st_ino));
    return sockets;
}

// A socket listening at `path`.
Result<UniqueFd> listen_on(const fs::path& path, const ClaimOptions& options) {
    const auto address = socket_address(path);
    if (!address) return failure(fmt::format("the single-instance socket path is too long: {}", path.string()));
    UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (listener.get() < 0) return failure(system_text("socket"));
    if (options.bind(listener.get(), reinterpret_cast<const sockaddr*>(&address->un), address->length) != 0)
        return failure(system_text("bind") + " (" + path.string() + ")");
    if (::listen(listener.get(), 64) != 0) return failure(system_text("listen"));
    return listener;
}

enum class HandOver { Done, NobodyListens, Failed };

// Hands `mine` to the holder listening at `address`, all of it before `deadline`.
HandOver hand_over(const Address& address, const fs::path& path, const SecondStart& mine, Clock::time_point deadline,
                   std::string& why) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) {
        why = system_text("socket");
        return HandOver::Failed;
    }
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address.un), address.length) != 0) {
        // No socket yet, a stale one, or a full listen queue: the holder may still come up or
        // catch up, so the caller tries again until its deadline.
        const int error = errno;
        why = system_text("connect") + " (" + path.string() + ")";
        const bool later = error == ECONNREFUSED || error == ENOENT || error == EAGAIN;
        return later ? HandOver::NobodyListens : HandOver::Failed;
    }
    // Checked before a byte is sent: a start's arguments, folder and start-up id go to no one else.
    const auto peer = peer_user(fd.get());
    if (!peer || *peer != ::getuid()) {
        why = peer ? fmt::format("another user (uid {}) holds the single-instance socket {}", *peer, path.string())
                   : system_text("SO_PEERCRED");
        return HandOver::Failed;
    }
    std::string answer;
    const bool answered = send_all(fd.get(), encode(mine), deadline) && ::shutdown(fd.get(), SHUT_WR) == 0 &&
                          receive_all(fd.get(), answer, deadline);
    const int error = errno;
    if (answered && answer == "ok") return HandOver::Done;
    why = fmt::format("the running program did not take the start over within {} s (socket {})",
                      exchange_limit.count(), path.string());
    // A holder that is ending stops taking starts: it closes what it has not served, and what
    // still waited in its queue is reset, all without an answer. The start is not its; the name
    // is free once it has ended, so the caller tries again.
    const bool dropped = answered || error == ECONNRESET || error == EPIPE;
    return dropped && answer.empty() ? HandOver::NobodyListens : HandOver::Failed;
}

}  // namespace

bool file_system_records_owners(int fd) {
    struct statfs file_system{};
    if (::fstatfs(fd, &file_system) != 0) return true;
    // The legacy NTFS driver's type, and ntfs3's ("ntfs"); neither is in the kernel's header.
    constexpr decltype(file_system.f_type) ntfs = 0x5346544e;
    constexpr decltype(file_system.f_type) ntfs3 = 0x7366746e;
    switch (file_system.f_type) {
        case MSDOS_SUPER_MAGIC:  // vfat and msdos
        case EXFAT_SUPER_MAGIC:
        case ntfs:
        case ntfs3:
        case CIFS_SUPER_MAGIC:
        case SMB2_SUPER_MAGIC:
        // Every FUSE file system has the one type, whatever its driver: the exFAT and NTFS drivers
        // show the mount's owner, network ones the server's numbers or one fixed owner, and which
        // one it is cannot be told from here.
        case FUSE_SUPER_MAGIC:
            return false;
        default:
            return true;
    }
}

bool is_private_folder(const fs::path& folder) {
    struct stat st{};
    if (::lstat(folder.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

std::vector<fs::path> fallback_folders(const fs::path& name) {
    const auto uid = ::getuid();
    const std::string stem = name.stem().string();
    std::vector<fs::path> folders;
    const fs::path runtime = fmt::format("/run/user/{}", uid);
    if (is_private_folder(runtime)) folders.push_back(runtime / stem);
    // No home folder is made here: a home that is not there has no cache either.
    if (const auto home = account_home(); home && home->front() == '/' && fs::is_directory(*home))
        folders.push_back(fs::path(*home) / ".cache" / (stem + "-instance"));
    folders.push_back(fs::path("/tmp") / fmt::format("{}-{}", stem, uid));
    return folders;
}

namespace {

struct Listening {
    UniqueFd listener;
    fs::path socket;
};

// A socket listening at `socket`, in a folder that is or is made this user's alone; the lock is
// this process's. Whatever socket file is there was left by an ended holder.
Result<UniqueFd> listen_in_own_folder(const fs::path& socket, const ClaimOptions& options) {
    const fs::path folder = socket.parent_path();
    // Another user's folder or link (one in /tmp may have been made first) is that user's to
    // remove, not this one's: the next place is taken instead.
    if (struct stat st{}; ::lstat(folder.c_str(), &st) == 0 && st.st_uid != ::getuid())
        return failure(fmt::format("{} belongs to another user (uid {})", folder.string(), st.st_uid));
    auto privacy = make_own_folder(folder);
    if (!privacy) return tl::unexpected(privacy.error());
    if (*privacy != Privacy::Private)
        return failure(fmt::format("{} cannot be made private on its file system", folder.string()));
    if (::unlink(socket.c_str()) != 0 && errno != ENOENT)
        return failure(system_text("unlink") + " (" + socket.string() + ")");
    auto listener = listen_on(socket, options);
    if (!listener) ::unlink(socket.c_str());  // whatever the failed bind left
    return listener;
}

// Listens at the first of `places` that can hold a socket; the lock is this process's.
Result<Listening> listen_at(const Places& places, const ClaimOptions& options) {
    std::string why_not_here = "its folder cannot be made private on its file system";
    if (!places.here.empty()) {
        // Whatever socket file is there was left by an ended holder.
        if (::unlink(places.here.c_str()) != 0 && errno != ENOENT)
            return failure(system_text("unlink") + " (" + places.here.string() + ")");
        auto listener = listen_on(places.here, options);
        if (listener) return Listening{std::move(*listener), places.here};
        why_not_here = listener.error().message;
        ::unlink(places.here.c_str());  // whatever the failed bind left
    }
    std::string why_not_there;
    for (const auto& there : places.there) {
        auto listener = listen_in_own_folder(there, options);
        if (listener) return Listening{std::move(*listener), there};
        why_not_there += (why_not_there.empty() ? "" : "; ") + listener.error().message;
    }
    // The reasons say what to do where a place is the user's to mend; this the user can always do.
    return failure(fmt::format("the single-instance socket can be made neither beside its lock ({}) nor in a place "
                               "of this user for such folders ({}); a data folder on a drive that holds sockets (a "
                               "Linux file system) needs no such place: move it to one, then start again",
                               why_not_here, why_not_there));
}

}  // namespace

Result<std::unique_ptr<SingleInstance>> claim_instance(const std::string& name, const SecondStart& mine,
                                                       const ClaimOptions& options) {
    if (name.empty()) return failure("no folder for the single-instance socket (no home folder)");
    const fs::path path(name);
    const auto privacy = make_own_folder(path.parent_path(), &options.records_owners);
    if (!privacy) return tl::unexpected(privacy.error());

    // The lock stays beside the name whatever its file system: a lock works where a socket may not,
    // so it still makes one holder per data folder.
    const fs::path lock_path = name + ".lock";
    UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.get() < 0) return failure(system_text("open") + " (" + lock_path.string() + ")");
    struct stat lock_file{};
    if (::fstat(lock.get(), &lock_file) != 0) return failure(system_text("fstat") + " (" + lock_path.string() + ")");
    // On a file system that records no owners the lock file shows the mount's owner whoever made
    // it, and anybody who can write its folder can open it as this process just did. At worst
    // another user holds the lock: this user's starts then wait for it and fail saying so. Or that
    // user removes the file, and a second program could open the catalogue, which that user could
    // as well change or delete. The socket never goes there, so no other user is handed a start or
    // steers the program.
    const bool records_owners = options.records_owners(lock.get());
    if (!S_ISREG(lock_file.st_mode) || (lock_file.st_uid != ::getuid() && records_owners)) {
        return failure(fmt::format("{} is not a file of this user (uid {}): remove it, then start again",
                                   lock_path.string(), ::getuid()));
    }

    const bool socket_beside = *privacy == Privacy::Private && lock_file.st_uid == ::getuid();
    const Places places{socket_beside ? path : fs::path(),
                        fallback_sockets(options.fallback_folders(path), lock_file)};
    std::optional<Address> here;
    if (!places.here.empty()) {
        here = socket_address(places.here);
        if (!here) return failure(fmt::format("the single-instance socket path is too long: {}", name));
    }

    // A holder that takes no starts is coming up (between its lock and its listen) or ending,
    // which may take its jobs' stop and its clean-up: a start waits that long for the name. A
    // holder that listens answers within the exchange limit, so only a start that meets an ending
    // program waits longer.
    const auto give_up = Clock::now() + options.ending_wait;
    std::string why;
    for (;;) {
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
            auto listening = listen_at(places, options);
            if (!listening) return tl::unexpected(listening.error());
            return std::unique_ptr<SingleInstance>(new SingleInstance(
                std::move(listening->listener), std::move(lock), path, std::move(listening->socket), options));
        }
        if (errno != EWOULDBLOCK && errno != EINTR) return failure(system_text("flock") + " (" + lock_path.string() + ")");
        // The holder listens beside its lock, or, where that folder holds no socket, in its place
        // for such folders: only ever in a folder of this user alone.
        auto handed = HandOver::NobodyListens;
        if (here) handed = hand_over(*here, places.here, mine, Clock::now() + exchange_limit, why);
        for (const auto& there : places.there) {
            if (handed != HandOver::NobodyListens) break;
            if (!is_private_folder(there.parent_path())) continue;
            if (const auto address = socket_address(there))
                handed = hand_over(*address, there, mine, Clock::now() + exchange_limit, why);
        }
        switch (handed) {
            case HandOver::Done:
                return std::unique_ptr<SingleInstance>();
            case HandOver::Failed:
                return failure(why);
            case HandOver::NobodyListens:
                break;
        }
        if (Clock::now() > give_up) {
            const auto waited = std::chrono::ceil<std::chrono::seconds>(options.ending_wait).count();
            if (!records_owners) {
                return failure(fmt::format("a program that takes no starts still holds {} after {} s: one of this user "
                                           "that is ending or stuck, or one of another user who can write {}, whose "
                                           "file system records no owners: start again once it has ended",
                                           lock_path.string(), waited, path.parent_path().string()));
            }
            return failure(fmt::format("a program that takes no more starts still holds {} after {} s ({}); it is "
                                       "ending or stuck: start again once it has ended",
                                       lock_path.string(), waited, why));
        }
        std::this_thread::sleep_for(retry_interval);
    }
}

Result<std::unique_ptr<SingleInstance>> adopt_instance(const std::string& name, int listen_fd, int lock_fd) {
    const fs::path path(name);
    // The lock is the file beside the name, and it is held through this very descriptor: taking it
    // again through the same open file succeeds only for its holder.
    struct stat held{};
    struct stat there{};
    const fs::path lock_path = name + ".lock";
    if (::fstat(lock_fd, &held) != 0 || !S_ISREG(held.st_mode) || ::lstat(lock_path.c_str(), &there) != 0 ||
        held.st_dev != there.st_dev || held.st_ino != there.st_ino || ::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
        return failure(fmt::format("the inherited descriptor {} is not the held lock {}", lock_fd, lock_path.string()));
    }
    // The socket listens at the name or in its place for a folder that holds no socket, in a
    // folder of this user alone either way.
    int listening = 0;
    socklen_t length = sizeof listening;
    sockaddr_un bound{};
    socklen_t bound_length = sizeof bound;
    fs::path socket;
    if (::getsockopt(listen_fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening != 0 &&
        ::getsockname(listen_fd, reinterpret_cast<sockaddr*>(&bound), &bound_length) == 0 && bound.sun_family == AF_UNIX) {
        const std::string_view bound_name(bound.sun_path, ::strnlen(bound.sun_path, sizeof bound.sun_path));
        auto places = fallback_sockets(fallback_folders(path), held);
        places.insert(places.begin(), path);
        for (const auto& place : places) {
            if (names_socket(bound_name, place) && is_private_folder(place.parent_path())) {
                socket = place;
                break;
            }
        }
    }
    if (socket.empty()) {
        return failure(fmt::format("the inherited descriptor {} is not the socket listening at {} in a folder of this "
                                   "user alone",
                                   listen_fd, name));
    }
    for (const int fd : {listen_fd, lock_fd}) {
        if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return failure(system_text("fcntl"));
    }
    if (::fcntl(listen_fd, F_SETFL, ::fcntl(listen_fd, F_GETFL) | O_NONBLOCK) != 0) return failure(system_text("fcntl"));
    auto adopted =
        std::unique_ptr<SingleInstance>(new SingleInstance(UniqueFd(listen_fd), UniqueFd(lock_fd), path, socket, {}));
    // The program that passed the name on listens on the same socket until it ends, and again
    // when this one fails: the socket stays. When neither holds the lock any more, the next holder
    // replaces the file as it does after a crash.
    adopted->let_go_ = true;
    return adopted;
}

namespace {

// The device and inode of the file at `path`, when it is a socket.
std::optional<std::pair<dev_t, ino_t>> socket_file(const fs::path& path) {
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return std::nullopt;
    return std::pair{st.st_dev, st.st_ino};
}

}  // namespace

SingleInstance::SingleInstance(UniqueFd listen_fd, UniqueFd lock_fd, fs::path name, fs::path socket,
                               ClaimOptions options)
    : listen_fd_(std::move(listen_fd)),
      lock_fd_(std::move(lock_fd)),
      stop_fd_(::eventfd(0, EFD_CLOEXEC)),
      name_(std::move(name)),
      options_(std::move(options)),
      socket_(std::move(socket)),
      socket_file_(socket_file(socket_).value_or(std::pair<dev_t, ino_t>{})),
      thread_([this] { listen_loop(); }) {}

void SingleInstance::keep_listening_in_place() {
    struct stat lock{};
    if (::fstat(lock_fd_.get(), &lock) != 0) return;
    // Beside the lock nothing moves the place, but where the socket went to the user's places for
    // such folders, the runtime folder is there only while the system keeps one for the user: it
    // comes with the user's first session and goes with the last, and with it a socket made
    // there; one in /tmp goes when /tmp is cleaned. Starts look in every place there is now.
    const bool beside = socket_ == name_;
    const Places places{beside ? name_ : fs::path(),
                        beside ? std::vector<fs::path>() : fallback_sockets(options_.fallback_folders(name_), lock)};
    const bool still_a_place = beside || std::ranges::find(places.there, socket_) != places.there.end();
    if (still_a_place && socket_file(socket_) == socket_file_) return;
    auto listening = listen_at(places, options_);
    // Tried again at the next look; meanwhile the old socket still takes whoever reaches it.
    if (!listening) return;
    // The old file, when it is still this socket's, would only refuse the starts that find it.
    if (listening->socket != socket_ && socket_file(socket_) == socket_file_) ::unlink(socket_.c_str());
    // Closing the old socket resets the starts still in its queue, which then try again.
    listen_fd_ = std::move(listening->listener);
    socket_ = std::move(listening->socket);
    socket_file_ = socket_file(socket_).value_or(std::pair<dev_t, ino_t>{});
}

SingleInstance::~SingleInstance() {
    release();
}

void SingleInstance::stop_listening() {
    if (!thread_.joinable()) return;
    std::uint64_t count = 1;
    (void)!::write(stop_fd_.get(), &count, sizeof count);
    thread_.join();
    (void)!::read(stop_fd_.get(), &count, sizeof count);  // ready for the next stop
}

bool SingleInstance::pause() {
    std::lock_guard lock(control_);
    // An ending program has stopped listening for good and closed its socket.
    if (ending_) return false;
    stop_listening();
    return true;
}

void SingleInstance::resume() {
    std::lock_guard lock(control_);
    if (ending_ || thread_.joinable() || listen_fd_.get() < 0) return;
    thread_ = std::thread([this] { listen_loop(); });
}

void SingleInstance::let_go() {
    std::lock_guard lock(control_);
    let_go_ = true;
    release_held();
}

void SingleInstance::stop_taking_starts() {
    std::lock_guard lock(control_);
    // A restart that is passing the name on and then fails must not listen again in an ending
    // program.
    ending_ = true;
    // Not listening: the name is let go already, or is being passed on to a successor, whose
    // socket this is then too.
    if (!thread_.joinable()) return;
    stop_listening();
    // Removed while the lock is still held, so a new holder's socket is never the one removed.
    if (!let_go_) ::unlink(socket_.c_str());
    listen_fd_ = UniqueFd();
}

void SingleInstance::release() {
    std::lock_guard lock(control_);
    release_held();
}

void SingleInstance::release_held() {
    stop_listening();
    if (lock_fd_.get() < 0) return;
    // Removed while the lock is still held, so a new holder's socket is never the one removed.
    if (!let_go_) ::unlink(socket_.c_str());
    listen_fd_ = UniqueFd();
    lock_fd_ = UniqueFd();
}

void SingleInstance::on_second_start(Handler handler) {
    std::vector<SecondStart> waiting;
    {
        std::lock_guard lock(mutex_);
        handler_ = handler;
        waiting.swap(waiting_);
    }
    for (auto& start : waiting) handler(std::move(start));
}

void SingleInstance::deliver(SecondStart start) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        if (!handler_) {
            waiting_.push_back(std::move(start));
            return;
        }
        handler = handler_;
    }
    handler(std::move(start));
}

void SingleInstance::listen_loop() {
    struct Connection {
        UniqueFd fd;
        std::string bytes;
        Clock::time_point deadline;
        bool done = false;
    };
    // Every connection is served at once, each against its own deadline, so a slow or silent
    // peer never holds up a real start.
    std::vector<Connection> connections;
    std::vector<pollfd> fds;
    auto next_check = Clock::now() + place_check_interval;
    for (;;) {
        const auto now = Clock::now();
        if (now >= next_check) {
            keep_listening_in_place();
            next_check = now + place_check_interval;
        }
        std::erase_if(connections, [&](const Connection& c) { return c.done || c.deadline <= now; });
        const bool accepting = connections.size() < max_connections;
        fds.assign({{stop_fd_.get(), POLLIN, 0}, {accepting ? listen_fd_.get() : -1, POLLIN, 0}});
        int timeout = remaining_ms(next_check);
        for (const auto& c : connections) {
            fds.push_back({c.fd.get(), POLLIN, 0});
            timeout = std::min(timeout, remaining_ms(c.deadline));
        }
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (fds[0].revents & POLLIN) != 0) return;

        for (std::size_t i = 0; i < connections.size(); ++i) {
            if (fds[i + 2].revents == 0) continue;
            auto& c = connections[i];
            char buffer[4096];
            for (;;) {
                const ssize_t n = ::recv(c.fd.get(), buffer, sizeof buffer, 0);
                if (n > 0) {
                    c.bytes.append(buffer, static_cast<std::size_t>(n));
                    if (c.bytes.size() <= max_message) continue;
                    c.done = true;
                } else if (n == 0) {
                    c.done = true;
                    if (auto start = decode(c.bytes)) {
                        deliver(std::move(*start));
                        (void)::send(c.fd.get(), "ok", 2, MSG_NOSIGNAL | MSG_DONTWAIT);
                    }
                } else if (errno == EINTR) {
                    continue;
                } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    c.done = true;
                }
                break;
            }
        }

        if ((fds[1].revents & POLLIN) == 0) continue;
        UniqueFd connection(::accept4(listen_fd_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (connection.get() < 0) continue;
        // Only a start of the same user may steer this program.
        if (peer_user(connection.get()) != ::getuid()) continue;
        connections.push_back(Connection{std::move(connection), {}, Clock::now() + exchange_limit});
    }
}

}  // namespace quorvane_lib::framework
