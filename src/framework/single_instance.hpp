#pragma once
// One running program per name. The name is the path of a Unix socket in a folder that only this
// user may enter, so no other user can take it, listen on it or be handed a start's arguments.
// The holder also keeps an exclusive lock on a file beside the socket: the kernel drops the lock
// when its process ends, so a socket file left behind by a crash is recognised as stale and
// replaced, and of two simultaneous starts exactly one wins. Both ends check the peer's user
// besides. Needs no display: it runs before the toolkit is started.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/error.hpp"
#include "framework/unique_fd.hpp"

namespace quorvane_lib::framework {

// What a later start hands over.
struct SecondStart {
    std::vector<std::string> args;  // its whole argument list, the program path first
    std::string cwd;
    std::string startup_id;  // the desktop's start-up notification id, when it gave one
    friend bool operator==(const SecondStart&, const SecondStart&) = default;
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
    // Stops listening and frees the name, so a new program can take it (a restart after an update).
    void release();

  private:
    friend Result<std::unique_ptr<SingleInstance>> claim_instance(const std::string& name,
                                                                  const SecondStart& mine);
    SingleInstance(UniqueFd listen_fd, UniqueFd lock_fd, std::filesystem::path socket);
    void listen_loop();
    void deliver(SecondStart start);

    UniqueFd listen_fd_;
    UniqueFd lock_fd_;  // the exclusive lock that makes this process the holder
    UniqueFd stop_fd_;
    std::filesystem::path socket_;
    std::mutex mutex_;
    Handler handler_;                   // guarded by mutex_
    std::vector<SecondStart> waiting_;  // guarded by mutex_: arrived before a handler was set
    std::thread thread_;
};

// Takes the name for this process (the result holds the listener) or hands `mine` to the process
// that holds it (the result is null: this start is done). `name` is the socket's path; its folder
// is created with mode 0700 when missing and must belong to this user alone. A name held by
// another user, a folder others may enter, or a holder that does not answer is an error.
Result<std::unique_ptr<SingleInstance>> claim_instance(const std::string& name, const SecondStart& mine);

// Whether `folder` is a real folder (not a link) of this user that no one else may enter.
bool is_private_folder(const std::filesystem::path& folder);

}  // namespace quorvane_lib::framework
