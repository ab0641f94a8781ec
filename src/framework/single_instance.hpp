#pragma once
// One running program per name: the first start holds an abstract Unix socket, later starts hand
// their arguments to it and end. An abstract socket vanishes with its process, so a crash leaves
// nothing stale behind, and binding it is atomic, so of two simultaneous starts exactly one wins.
// Needs no display: it runs before the toolkit is started.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/error.hpp"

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
    explicit SingleInstance(int listen_fd);
    void listen_loop();
    void serve(int connection);

    int listen_fd_;
    int stop_fd_;
    std::mutex mutex_;
    Handler handler_;                   // guarded by mutex_
    std::vector<SecondStart> waiting_;  // guarded by mutex_: arrived before a handler was set
    std::thread thread_;
};

// Takes the name for this process (the result holds the listener) or hands `mine` to the process
// that holds it (the result is null: this start is done). Only a peer of the same user is heard.
Result<std::unique_ptr<SingleInstance>> claim_instance(const std::string& name, const SecondStart& mine);

}  // namespace quorvane_lib::framework
