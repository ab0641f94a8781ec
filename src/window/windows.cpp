#include "window/windows.hpp"

#include <string>
#include <string_view>

#include "i18n/locale.hpp"
#include "i18n/messages.hpp"
#include "logging/log.hpp"
#include "settings/store.hpp"
#include "window/appearance.hpp"
#include "window/carousel.hpp"
#include "window/main_window.hpp"

namespace quorvane_lib::window {

std::string title_of(WindowKind kind) {
    switch (kind) {
        case WindowKind::Main:
            return "Quorvane";
        case WindowKind::Carousel:
            return std::string(i18n::current().carousel_title());
        case WindowKind::Desktop:
            return std::string(i18n::current().desktop_title());
    }
    return "Quorvane";
}

Result<bool> focus_window(const framework::AppHandle& app, WindowKind kind) {
    auto window = app.window(label_of(kind));
    if (!window) return false;
    auto done = window->unminimize();
    if (done) done = window->show();
    if (done) done = window->focus();
    if (!done) return fail(AppError::from_platform(done.error().message));
    return true;
}

Result<framework::Window> build_window(const framework::AppHandle& app, const WindowSpec& spec) {
    const auto theme = app.state<settings::store::SettingsStore>().get().theme;
    framework::WindowSpec described;
    described.label = std::string(label_of(spec.kind));
    described.title = title_of(spec.kind);
    described.size = {spec.width, spec.height};
    described.min_size = framework::Size{spec.min_width, spec.min_height};
    described.hidden_title = true;
    described.centered = true;
    described.theme = appearance::window_theme(theme);
    described.background = appearance::initial_colour(theme);
    // The carousel only drifts pictures (no sound to keep going), so it rests while covered whole.
    described.rest_when_covered = spec.kind == WindowKind::Carousel;
    // The main window may be playing a clip with sound in its preview: its page only hears that it
    // is covered and pauses the grid's clips itself.
    described.tell_page_when_covered = spec.kind == WindowKind::Main;
    auto window = app.create_window(std::move(described));
    if (!window) return fail(AppError::from_platform(window.error().message));
    if (auto done = appearance::apply(*window, theme); !done)
        return fail(AppError::from_platform(done.error().message));
    return std::move(*window);
}

void refresh_titles(const framework::AppHandle& app) {
    for (auto kind : {WindowKind::Main, WindowKind::Carousel, WindowKind::Desktop}) {
        auto window = app.window(label_of(kind));
        if (!window) continue;
        if (auto done = window->set_title(title_of(kind)); !done) {
            logging::warn("quorvane_lib::window", "更新窗口标题失败：{}", done.error().message);
        }
    }
}

namespace {

void log_page_end(const std::string& label, const framework::PageEnd& end) {
    const char* why =
        end.reason == framework::PageEndReason::OutOfMemory ? "因占用内存超出上限被结束" : "崩溃";
    const char* then = end.reloaded ? "已重新加载页面" : "短时间内已多次重新加载，不再重新加载";
    logging::warn("quorvane_lib::window", "窗口 {} 的网页进程{}，{}", label, why, then);
}

// The page's text on the one line of its record: a line break in it (a file's name may hold one)
// would start what reads as another record, of any time, level and origin.
std::string on_one_line(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (const char c : text) {
        if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else {
            line += c;
        }
    }
    return line;
}

}  // namespace

void on_window_event(const framework::Window& window, const framework::WindowEvent& event) {
    if (event.kind == framework::WindowEventKind::ThemeChanged && event.theme) {
        appearance::sync_background(window, *event.theme == framework::Theme::Dark);
    }
    if (event.kind == framework::WindowEventKind::PageEnded && event.page_end) {
        log_page_end(window.label(), *event.page_end);
    }
    if (event.kind == framework::WindowEventKind::PageError && event.page_error) {
        logging::error("quorvane_lib::window", "窗口 {} 的页面出错：{}", window.label(),
                       on_one_line(*event.page_error));
    }
    main_window::on_window_event(window, event);
    carousel::on_window_event(window, event);
}

}  // namespace quorvane_lib::window
