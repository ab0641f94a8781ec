/*
 * Tests the GTK desktop pieces inside a private session. GioOpener's open and reveal are checked
 * through the launches the session records and a fake file manager on its bus. GtkClipboardText is
 * checked by running this program again to read the clipboard. IndicatorTray's menu is checked,
 * along with how its host is detected. AcceleratorMenu's shortcuts are checked on a real window.
 * iterate_until drives the default main context, so asynchronous answers and window state changes
 * can arrive before each check.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <fstream>
#include <optional>

#include "framework/gtk/clipboard.hpp"
#include "framework/gtk/desktop/fake_file_manager.hpp"
#include "framework/gtk/desktop/private_session.hpp"
#include "framework/gtk/menu_host.hpp"
#include "framework/gtk/opener.hpp"
#include "framework/gtk/tray.hpp"
#include "support/temp_dir.hpp"

namespace quorvane_lib::framework::gtk {
namespace {

namespace fs = std::filesystem;
using quorvane_test::PrivateSession;

// Runs the main loop until `done` holds or five seconds passed.
template <typename Done>
bool iterate_until(Done done) {
    // The deadline keeps a condition that never holds from hanging the test. The caller gets false
    // instead.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        // A non-blocking iteration returns at once when nothing is pending, and the short sleep
        // keeps the loop from spinning.
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(2000);
    }
    return true;
}

class OpenerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The session is shared between tests, so its record of launches is cleared first and each
        // test sees only its own.
        PrivateSession::get().clear_launches();
        // Canonical, so the expected paths match the paths the opener reports after resolving
        // links.
        folder = fs::canonical(files.path());
    }
    quorvane_test::TempDir files;
    fs::path folder;
    GioOpener opener;
};

TEST_F(OpenerTest, OpenHandsTheBytesOfTheNameToTheDefaultApplication) {
    // The name holds a byte that is not valid UTF-8 on its own and a space. Both must reach the
    // application unchanged.
    files.write("caf\xe9 1.png", "not really a picture");
    ASSERT_TRUE(opener.open(folder / "caf\xe9 1.png"));
    // The application gets the very bytes of the name (GIO hands a local file over as its path).
    EXPECT_EQ(PrivateSession::get().launches(1), std::vector<std::string>{folder.string() + "/caf\xe9 1.png"});
}

TEST_F(OpenerTest, RevealAsksTheFileManagerForTheCanonicalItem) {
    files.write("inner/a.png", "x");
    // The link leads into "inner". Revealing through it must name the real item, not the link.
    fs::create_symlink(folder / "inner", folder / "link");
    quorvane_test::FakeFileManager manager(PrivateSession::get().bus_address());
    // The path goes through the link, up and through it again. Expected: the canonical file URI
    // ending in inner/a.png.
    ASSERT_TRUE(opener.reveal(folder / "link" / ".." / "link" / "a.png"));
    EXPECT_EQ(manager.calls(1), (std::vector<std::vector<std::string>>{{"file://" + folder.string() + "/inner/a.png"}}));
    EXPECT_TRUE(PrivateSession::get().launches(0).empty()) << "nothing else is opened";
}

// No fake file manager is created here, so reveal falls back to launching the enclosing folder.
TEST_F(OpenerTest, WithoutAFileManagerRevealOpensTheEnclosingFolder) {
    files.write("sub/a.png", "x");
    ASSERT_TRUE(opener.reveal(folder / "sub" / "a.png"));
    EXPECT_EQ(PrivateSession::get().launches(1), std::vector<std::string>{folder.string() + "/sub"});
}

TEST_F(OpenerTest, AMissingItemIsNotRevealed) {
    auto revealed = opener.reveal(folder / "gone.png");
    ASSERT_FALSE(revealed);
    // The error names the path followed by the system's message for a missing file.
    EXPECT_EQ(revealed.error().message, (folder / "gone.png").string() + ": No such file or directory");
}

// Another X client (this program started again) reads what the clipboard holds.
std::optional<std::string> clipboard_seen_by_another_program() {
    GError* error = nullptr;
    // The test binary, run again with --print-clipboard, acts as the other X client.
    GSubprocess* reader = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, "/proc/self/exe", "--print-clipboard", nullptr);
    if (reader == nullptr) return std::nullopt;
    struct Outcome {
        bool done = false;
        std::optional<std::string> text;
    } outcome;
    // The callback runs on the main loop. It keeps the output only when the reader exited with
    // status 0, and it always marks the outcome done.
    g_subprocess_communicate_async(reader, nullptr, nullptr, [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        GBytes* stdout_bytes = nullptr;
        if (g_subprocess_communicate_finish(G_SUBPROCESS(source), result, &stdout_bytes, nullptr, nullptr) &&
            g_subprocess_get_if_exited(G_SUBPROCESS(source)) && g_subprocess_get_exit_status(G_SUBPROCESS(source)) == 0) {
            gsize size = 0;
            const auto* data_bytes = static_cast<const char*>(g_bytes_get_data(stdout_bytes, &size));
            out->text = std::string(data_bytes, size);
        }
        if (stdout_bytes) g_bytes_unref(stdout_bytes);
        out->done = true;
    }, &outcome);
    // The clipboard's owner answers from its main loop, so it keeps running while the reader asks.
    iterate_until([&] { return outcome.done; });
    // Freed only after the loop stops waiting. The callback's data lives on this stack frame, so
    // the function must not return before done is set.
    g_object_unref(reader);
    return outcome.text;
}

TEST(ClipboardTest, TextRoundTripsThroughTheDisplay) {
    GtkClipboardText clipboard;
    // A path with non-ASCII UTF-8 characters, so encoding losses on the way through the display
    // would show.
    const std::string text = "/home/me/Pictures/caf\xc3\xa9 \xef\xbf\xbd \xe5\x86\x99\xe7\x9c\x9f.png";
    ASSERT_TRUE(clipboard.write_text(text));
    EXPECT_EQ(clipboard_seen_by_another_program(), text);
    // Read back in this process, the text is wrapped as a successful Result holding a value.
    EXPECT_EQ(clipboard.read_text(), Result<std::optional<std::string>>(text));
    // A second write must replace what the other program sees, not just be readable here.
    ASSERT_TRUE(clipboard.write_text("second"));
    EXPECT_EQ(clipboard_seen_by_another_program(), "second");
}

TEST(TrayTest, MenuItemsRelabelAndReportTheirIds) {
    std::vector<std::string> chosen;
    TraySpec spec;
    spec.id = "test-tray";
    spec.tooltip = "Tooltip";
    spec.for_light_panel = {2, std::vector<std::uint8_t>(16, 0)};
    spec.for_dark_panel = {2, std::vector<std::uint8_t>(16, 255)};
    // The empty entry becomes a separator, as the label check below expects.
    spec.entries = {{"one", "One"}, {}, {"two", "Two"}};
    spec.on_item = [&](const std::string& id) { chosen.push_back(id); };

    IndicatorTray tray;
    // Nothing owns the watcher name on the private bus yet, so no host is present.
    EXPECT_FALSE(tray.host_present()) << "nothing shows tray icons on the private bus";
    ASSERT_TRUE(tray.create(spec));
    // Both icons are written as PNG files into the tray's icon folder.
    EXPECT_TRUE(fs::exists(fs::path(tray.icon_folder()) / "tray-for-light-panel.png"));
    EXPECT_TRUE(fs::exists(fs::path(tray.icon_folder()) / "tray-for-dark-panel.png"));
    // A second create on the same tray fails.
    EXPECT_FALSE(tray.create(spec)) << "one tray per application";
    EXPECT_TRUE(tray.set_label("two", "Zwei"));
    EXPECT_EQ(tray.set_label("three", "Drei").error().message, "the tray has no item three");

    std::vector<std::string> labels;
    // Separators are recorded as "-" and not activated. Every other item is activated in order, so
    // on_item should report "one" and then "two".
    GList* children = gtk_container_get_children(GTK_CONTAINER(tray.menu()));
    for (GList* child = children; child != nullptr; child = child->next) {
        GtkMenuItem* item = GTK_MENU_ITEM(child->data);
        const gchar* label = gtk_menu_item_get_label(item);
        labels.push_back(GTK_IS_SEPARATOR_MENU_ITEM(item) ? "-" : (label ? label : ""));
        if (!GTK_IS_SEPARATOR_MENU_ITEM(item)) gtk_menu_item_activate(item);
    }
    // Only the list is freed. The menu still owns its items.
    g_list_free(children);
    EXPECT_EQ(labels, (std::vector<std::string>{"One", "-", "Zwei"}));
    EXPECT_EQ(chosen, (std::vector<std::string>{"one", "two"}));

    // Once something owns the watcher's name, a tray host is present.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(bus, nullptr);
    // Owning this well-known name on the session bus is what the tray treats as a host appearing.
    const guint owner = g_bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
                                                     nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(iterate_until([&] { return tray.host_present(); }));
    g_bus_unown_name(owner);
    g_object_unref(bus);
}

class AcceleratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        gtk_window_set_default_size(window, 200, 150);
        // The handler counts close requests and returns TRUE, so the window stays open for the
        // later key presses.
        g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer count) -> gboolean {
                             ++*static_cast<int*>(count);
                             return TRUE;  // the application decides; here the window stays
                         }),
                         &closes);
        // The menu is attached before the window is shown.
        menu.attach(window);
        gtk_widget_show(GTK_WIDGET(window));
        // The window must be mapped before its full screen and iconified state can be read.
        iterate_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); });
    }
    void TearDown() override { gtk_widget_destroy(GTK_WIDGET(window)); }

    // Activates the window's accelerator groups directly, without real key events. The result says
    // whether any accelerator took the key.
    bool press(guint key, GdkModifierType modifiers) { return gtk_accel_groups_activate(G_OBJECT(window), key, modifiers); }
    GdkWindowState state() { return gdk_window_get_state(gtk_widget_get_window(GTK_WIDGET(window))); }
    // One submenu holding the given actions, plus about information that the F1 check reads back.
    static MenuBar model(std::vector<MenuAction> actions) {
        MenuBar bar;
        bar.about = {"Demo", "1.2.3", std::nullopt, {}};
        Submenu submenu{"app", "App", {}};
        for (auto action : actions) submenu.entries.push_back({action, "label"});
        bar.submenus.push_back(submenu);
        return bar;
    }

    std::vector<int> quits;
    // Quit requests are recorded with their exit code rather than ending the test.
    AcceleratorMenu menu{[this](int code) { quits.push_back(code); }};
    GtkWindow* window = nullptr;
    int closes = 0;
};

TEST_F(AcceleratorTest, ShortcutsActOnlyForTheInstalledMenusActions) {
    // Nothing is installed yet, so no group answers the key.
    EXPECT_FALSE(press(GDK_KEY_q, GDK_CONTROL_MASK)) << "no menu installed yet";
    ASSERT_TRUE(menu.install(model({MenuAction::Quit, MenuAction::CloseWindow, MenuAction::FullScreen})));

    EXPECT_TRUE(press(GDK_KEY_q, GDK_CONTROL_MASK));
    // Ctrl+Q reports exit code 0 through the callback.
    EXPECT_EQ(quits, std::vector<int>{0});
    EXPECT_TRUE(press(GDK_KEY_w, GDK_CONTROL_MASK));
    // Ctrl+W asks the window to close through delete-event, which the handler counts.
    EXPECT_TRUE(iterate_until([&] { return closes == 1; }));
    EXPECT_TRUE(press(GDK_KEY_F11, GdkModifierType(0)));
    // F11 toggles full screen, so pressing it twice must switch it on and then off again.
    EXPECT_TRUE(iterate_until([&] { return (state() & GDK_WINDOW_STATE_FULLSCREEN) != 0; }));
    EXPECT_TRUE(press(GDK_KEY_F11, GdkModifierType(0)));
    EXPECT_TRUE(iterate_until([&] { return (state() & GDK_WINDOW_STATE_FULLSCREEN) == 0; }));
    EXPECT_FALSE(press(GDK_KEY_m, GDK_CONTROL_MASK)) << "minimise is not in this menu";

    // Installing a second menu replaces the shortcuts of the first, so Ctrl+Q no longer acts.
    ASSERT_TRUE(menu.install(model({MenuAction::Minimize, MenuAction::About})));
    EXPECT_FALSE(press(GDK_KEY_q, GDK_CONTROL_MASK));
    EXPECT_TRUE(press(GDK_KEY_F1, GdkModifierType(0)));
    GtkWindow* about = nullptr;
    // The about dialog is a new toplevel, so all toplevels are searched until one is an about
    // dialog.
    EXPECT_TRUE(iterate_until([&] {
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w != nullptr; w = w->next)
            if (GTK_IS_ABOUT_DIALOG(w->data)) about = GTK_WINDOW(w->data);
        g_list_free(windows);
        return about != nullptr;
    }));
    // Checked only if the dialog appeared, so a missing dialog fails the wait above rather than
    // crashing here.
    if (about) {
        EXPECT_STREQ(gtk_about_dialog_get_program_name(GTK_ABOUT_DIALOG(about)), "Demo");
        EXPECT_STREQ(gtk_about_dialog_get_version(GTK_ABOUT_DIALOG(about)), "1.2.3");
        gtk_widget_destroy(GTK_WIDGET(about));
    }
    EXPECT_TRUE(press(GDK_KEY_m, GDK_CONTROL_MASK));
    EXPECT_TRUE(iterate_until([&] { return (state() & GDK_WINDOW_STATE_ICONIFIED) != 0; }));
    // None of the later shortcuts asked to quit again.
    EXPECT_EQ(quits, std::vector<int>{0});
}

}  // namespace
}  // namespace quorvane_lib::framework::gtk
