#include "framework/gtk/end_signals.hpp"

#include <glib-unix.h>
#include <signal.h>

namespace quorvane_lib::framework::gtk {

EndSignals::EndSignals(std::function<void(int)> quit) : quit_(std::move(quit)) {
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        sources_.push_back(g_unix_signal_add(number, &EndSignals::heard, this));
}

EndSignals::~EndSignals() {
    stop_listening();
}

int EndSignals::heard(void* self) {
    auto* signals = static_cast<EndSignals*>(self);
    // Once no source listens for a signal, GLib gives it back its default action.
    signals->stop_listening();
    signals->quit_(0);
    return G_SOURCE_REMOVE;
}

void EndSignals::stop_listening() {
    for (unsigned source : sources_) g_source_remove(source);
    sources_.clear();
}

}  // namespace quorvane_lib::framework::gtk
