#pragma once

#include <functional>
#include <vector>

namespace quorvane_lib::framework::gtk {

// The system's requests to end the program (SIGTERM from a session that ends or a service manager,
// SIGINT from Ctrl+C in a terminal, SIGHUP from a terminal that closes), heard on the main loop
// while this object lives and handed to `quit` with exit code 0, so the program ends the way its
// own Quit ends it. The first one is heard; from then on the next takes the system's default action,
// so a program whose ending hangs can still be stopped.
class EndSignals {
public:
    explicit EndSignals(std::function<void(int)> quit);
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

private:
    static int heard(void* self);
    void stop_listening();

    std::function<void(int)> quit_;
    std::vector<unsigned> sources_;
};

}  // namespace quorvane_lib::framework::gtk
