/*
 * A test double for the desktop services. Each request takes the object's mutex and first checks
 * for a failure injected for its service. If there is none, it stores the path, menu, tray or
 * clipboard text so a test can read it back through the getters, and failures stay in force until
 * clear_failures. Tray labels are kept apart from the stored spec so set_label can change them,
 * and choose_tray_item runs the tray's handler on the backend's main loop.
 */
#include "framework/headless/desktop.hpp"

#include <future>

namespace quorvane_lib::framework::headless {

void HeadlessDesktop::fail(Service service, std::string message) {
    std::lock_guard lock(mutex_);
    failures_[service] = std::move(message);
}

void HeadlessDesktop::clear_failures() {
    std::lock_guard lock(mutex_);
    failures_.clear();
}

// Looks up without locking because every caller already holds mutex_, and locking it again here
// would deadlock on the non-recursive mutex.
std::optional<Error> HeadlessDesktop::injected(Service service) const {
    auto found = failures_.find(service);
    if (found == failures_.end()) return std::nullopt;
    return Error{found->second};
}

std::vector<std::filesystem::path> HeadlessDesktop::opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

std::vector<std::filesystem::path> HeadlessDesktop::revealed() const {
    std::lock_guard lock(mutex_);
    return revealed_;
}

std::optional<MenuBar> HeadlessDesktop::menu() const {
    std::lock_guard lock(mutex_);
    return menu_;
}

int HeadlessDesktop::menu_installs() const {
    std::lock_guard lock(mutex_);
    return menu_installs_;
}

std::optional<TraySpec> HeadlessDesktop::tray() const {
    std::lock_guard lock(mutex_);
    return tray_;
}

std::optional<std::string> HeadlessDesktop::tray_label(const std::string& item_id) const {
    std::lock_guard lock(mutex_);
    auto found = tray_labels_.find(item_id);
    if (found == tray_labels_.end()) return std::nullopt;
    return found->second;
}

void HeadlessDesktop::set_tray_host_present(bool present) {
    std::lock_guard lock(mutex_);
    tray_host_present_ = present;
}

void HeadlessDesktop::choose_tray_item(const std::string& item_id) {
    std::function<void(const std::string&)> handler;
    {
        std::lock_guard lock(mutex_);
        // The handler is copied under the lock and called after the lock is released, so a handler
        // that calls set_label or another locking method does not deadlock on mutex_.
        if (tray_) handler = tray_->on_item;
    }
    if (!handler) return;
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    // The job fulfils the promise whether it runs or is abandoned with run false, so the wait
    // below also ends when a stopped loop drops the job; a refused post means nothing is queued
    // and the call returns at once.
    if (!backend_.post_to_main([handler, item_id, done](bool run) {
            if (run) handler(item_id);
            done->set_value();
        }))
        return;
    finished.wait();
}

Result<void> HeadlessDesktop::open(const std::filesystem::path& path) {
    std::lock_guard lock(mutex_);
    if (auto error = injected(Service::Open)) return tl::unexpected(*error);
    opened_.push_back(path);
    return {};
}

Result<void> HeadlessDesktop::reveal(const std::filesystem::path& path) {
    std::lock_guard lock(mutex_);
    if (auto error = injected(Service::Reveal)) return tl::unexpected(*error);
    revealed_.push_back(path);
    return {};
}

Result<void> HeadlessDesktop::write_text(const std::string& text) {
    std::lock_guard lock(mutex_);
    // Like a real clipboard that lost its old owner before the new text was refused.
    clipboard_.reset();
    // A refused write therefore leaves read_text answering none rather than the previous text.
    if (auto error = injected(Service::Clipboard)) return tl::unexpected(*error);
    clipboard_ = text;
    return {};
}

Result<std::optional<std::string>> HeadlessDesktop::read_text() {
    std::lock_guard lock(mutex_);
    return clipboard_;
}

Result<void> HeadlessDesktop::install(const MenuBar& menu) {
    std::lock_guard lock(mutex_);
    if (auto error = injected(Service::Menu)) return tl::unexpected(*error);
    menu_ = menu;
    ++menu_installs_;
    return {};
}

Result<void> HeadlessDesktop::create(const TraySpec& spec) {
    std::lock_guard lock(mutex_);
    if (auto error = injected(Service::TrayCreate)) return tl::unexpected(*error);
    // Checked after any injected failure: a second create is refused while a tray exists, and its
    // spec is not stored.
    if (tray_) return failure("the tray exists already");
    tray_ = spec;
    // Entries with an empty id get no label slot, so tray_label and set_label treat them as
    // absent.
    for (const auto& entry : spec.entries)
        if (!entry.id.empty()) tray_labels_[entry.id] = entry.label;
    return {};
}

Result<void> HeadlessDesktop::set_label(const std::string& item_id, const std::string& label) {
    std::lock_guard lock(mutex_);
    // An injected failure wins even for an unknown id; otherwise both a missing tray and an id not
    // given at create are refused.
    if (auto error = injected(Service::TrayLabel)) return tl::unexpected(*error);
    auto found = tray_labels_.find(item_id);
    if (!tray_ || found == tray_labels_.end()) return failure("no tray item " + item_id);
    found->second = label;
    return {};
}

bool HeadlessDesktop::host_present() {
    std::lock_guard lock(mutex_);
    return tray_host_present_;
}

}  // namespace quorvane_lib::framework::headless
