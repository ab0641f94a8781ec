#pragma once
// One running program per name. The name is the path of a Unix socket in a folder that only this
// user may enter, so no other user can take it, listen on it or be handed a start's arguments.
// The holder also keeps an exclusive lock on a file beside the socket: the kernel drops the lock
// when its process ends, so a socket file left behind by a crash is recognised as stale and
// replaced, and of two simultaneous starts exactly one wins. Both ends check the peer's user
// besides. Needs no display: it runs before the toolkit is started.
//
// Some file systems keep a lock but no socket (bind fails) or no modes (every folder is open to
// all): there the lock stays, still one holder per name, and the socket moves to a private folder
// of the user (the first of fallback_folders that can hold it), named after the lock file, where
// every start on that name looks when none listens beside the lock. Some record no owners either
// (every file shows the owner the mount gives): there a folder and lock that show as another
// user's are used when this user can write them, with the socket always in such a private folder.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/socket.h>
#include <sys/types.h>

#include "framework/error.hpp"
#include "framework/unique_fd.hpp"

namespace quorvane_lib::framework {

// Whether the file system holding the open file `fd` records who owns each file. FAT, exFAT,
// NTFS and SMB shares do not: every file shows the owner and mode the mount gives, so a user who
// can write there may see the files they made as another user's, and no chown changes that.
bool file_system_records_owners(int fd);

// What a later start hands over.
struct SecondStart {
    std::vector<std::string> args;  // its whole argument list, the program path first
    std::string cwd;
    std::string startup_id;  // the desktop's start-up notification id, when it gave one
    friend bool operator==(const SecondStart&, const SecondStart&) = default;
};

// The folders where the socket of `name` may go when its own folder cannot hold one (a data folder
// on FAT, exFAT, some network and FUSE file systems), in the order a holder tries them; a start
// looks in each. They depend on the user alone, never on the environment, which may differ between
// two starts on one data folder (a launcher's and a terminal's, one with XDG_CACHE_HOME set), so
// every start meets the holder:
// - the runtime folder the system made for this user, when it is there and private (it comes
//   with the user's first session and goes with the last);
// - a folder in the user's cache folder below the home the user database records, when that
//   home is there: no other user can make it first;
// - one in /tmp named for the user, when the home cannot hold a private socket either (it has none,
//   or lies on such a file system itself); another user may have made that one first.
std::vector<std::filesystem::path> fallback_folders(const std::filesystem::path& name);

struct ClaimOptions {
    // How long a start waits for a holder that takes no starts (a program that is ending: it stops
    // its jobs for up to 3 s, then closes the catalogue and its windows) to end and free the name.
    std::chrono::milliseconds ending_wait = std::chrono::seconds(20);
    // Binds the listening socket; tests stand in for a file system that holds no socket.
    std::function<int(int fd, const sockaddr* address, socklen_t length)> bind = ::bind;
    // Whether the file system of an open file records its owner; tests stand in for one that does not.
    std::function<bool(int fd)> records_owners = file_system_records_owners;
    // Where the socket goes when the name's folder holds none; tests stand in for other homes.
    std::function<std::vector<std::filesystem::path>(const std::filesystem::path& name)> fallback_folders =
        framework::fallback_folders;
};

class SingleInstance {
  public:
    using Handler = std::function<void(SecondStart)>;

    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Starts delivering later starts to `handler`, on the listening thread; starts that arrived
    // before are delivered first, in order.
    void on_second_start(Handler handler);
    // Stops listening and frees the name, so a new program can take it.
    void release();
    // For a program that is ending: no later start is taken any more (nor after a `resume`), but
    // the name stays held until `release` (or the end of the process), so no new program opens the
    // catalogue while this one still closes it. A later start meanwhile waits for the name and then
    // takes it.
    void stop_taking_starts();

    // A restart after an update passes the name on rather than freeing it, so no other start can
    // take it in between: listening stops while the successor comes up (later starts wait in the
    // queue), and resumes when it did not come up. A program that is ending passes nothing on:
    // pause then says false and changes nothing.
    bool pause();
    void resume();
    // The listening socket and the lock, for the successor to inherit.
    int listen_descriptor() const { return listen_fd_.get(); }
    int lock_descriptor() const { return lock_fd_.get(); }
    // The successor holds the name now: this process lets go of its descriptors and leaves the
    // socket, which is the successor's, in place.
    void let_go();

  private:
    friend Result<std::unique_ptr<SingleInstance>> claim_instance(const std::string& name, const SecondStart& mine,
                                                                  const ClaimOptions& options);
    friend Result<std::unique_ptr<SingleInstance>> adopt_instance(const std::string& name, int listen_fd,
                                                                  int lock_fd);
    SingleInstance(UniqueFd listen_fd, UniqueFd lock_fd, std::filesystem::path name, std::filesystem::path socket,
                   ClaimOptions options);
    void listen_loop();
    // On the listening thread: listens anew where starts look when the socket is gone from there.
    void keep_listening_in_place();
    void deliver(SecondStart start);
    // Stops the listening thread; control_ is held.
    void stop_listening();
    void release_held();

    UniqueFd listen_fd_;
    UniqueFd lock_fd_;  // the exclusive lock that makes this process the holder
    UniqueFd stop_fd_;
    const std::filesystem::path name_;
    const ClaimOptions options_;
    // Where the socket listens and the file it made there (device, inode): written by the
    // listening thread, read by the others once it has stopped.
    std::filesystem::path socket_;
    std::pair<dev_t, ino_t> socket_file_{};
    std::mutex mutex_;
    Handler handler_;                   // guarded by mutex_
    std::vector<SecondStart> waiting_;  // guarded by mutex_: arrived before a handler was set
    // The program's quit (main thread) and an update's restart (a worker) stop, pass on and
    // resume listening at the same time.
    std::mutex control_;
    std::thread thread_;   // guarded by control_
    bool let_go_ = false;  // guarded by control_: the socket is (also) another process's, release leaves it in place
    bool ending_ = false;  // guarded by control_: takes no more starts, whatever happens
};

// Takes the name for this process (the result holds the listener) or hands `mine` to the process
// that holds it (the result is null: this start is done). `name` is the socket's path; its folder
// is created with mode 0700 when missing and must belong to this user alone, or, on a file system
// that records no owners, be one this user can write. A name held by another user, a name whose
// socket has no place (neither beside it nor in any of the fallback folders), a holder that does
// not answer, or one that takes no starts and does not end within the options' wait is an error.
Result<std::unique_ptr<SingleInstance>> claim_instance(const std::string& name, const SecondStart& mine,
                                                       const ClaimOptions& options = {});

// Takes over the name `name` that the program which started this one holds and passed on: its
// listening socket and its locked lock file, inherited as `listen_fd` and `lock_fd`. Refused
// (and the descriptors left alone) unless they are exactly that socket and that lock, held.
Result<std::unique_ptr<SingleInstance>> adopt_instance(const std::string& name, int listen_fd, int lock_fd);

// Whether `folder` is a real folder (not a link) of this user that no one else may enter.
bool is_private_folder(const std::filesystem::path& folder);

}  // namespace quorvane_lib::framework
