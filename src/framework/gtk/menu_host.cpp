/*
 * Turns the installed menu's window actions into keyboard shortcuts on each attached window.
 * attach connects every entry of the fixed shortcut table to a closure that carries this host and
 * one action. A key press goes through on_shortcut to perform, which checks against the menu
 * installed at that moment. install only stores the menu, so shortcuts attached earlier follow
 * whichever menu was installed last.
 */
#include "framework/gtk/menu_host.hpp"

#include <array>

namespace quorvane_lib::framework::gtk {

namespace {

struct Shortcut {
    MenuAction action;
    guint key;
    GdkModifierType modifiers;
};

constexpr std::array<Shortcut, 5> kShortcuts{{
    {MenuAction::Quit, GDK_KEY_q, GDK_CONTROL_MASK},
    {MenuAction::CloseWindow, GDK_KEY_w, GDK_CONTROL_MASK},
    {MenuAction::FullScreen, GDK_KEY_F11, GdkModifierType(0)},
    {MenuAction::Minimize, GDK_KEY_m, GDK_CONTROL_MASK},
    {MenuAction::About, GDK_KEY_F1, GdkModifierType(0)},
}};

// One per shortcut per window, freed by the closure's finalize callback; its raw pointer needs the
// host to outlive the windows it was attached to.
struct Binding {
    AcceleratorMenu* menu;
    MenuAction action;
};

// FALSE, for an action the menu lacks, leaves the key unhandled so GTK can pass it on.
gboolean on_shortcut(GtkAccelGroup*, GObject* window, guint, GdkModifierType, gpointer data) {
    auto* binding = static_cast<Binding*>(data);
    return binding->menu->perform(binding->action, GTK_WINDOW(window));
}

}  // namespace

Result<void> AcceleratorMenu::install(const MenuBar& menu) {
    menu_ = menu;
    return {};
}

bool AcceleratorMenu::has(MenuAction action) const {
    // Before install no action counts, so every shortcut does nothing.
    if (!menu_) return false;
    for (const auto& submenu : menu_->submenus)
        for (const auto& entry : submenu.entries)
            if (entry.action == action) return true;
    return false;
}

void AcceleratorMenu::attach(GtkWindow* window) {
    GtkAccelGroup* group = gtk_accel_group_new();
    for (const auto& shortcut : kShortcuts) {
        GClosure* closure = g_cclosure_new(G_CALLBACK(on_shortcut), new Binding{this, shortcut.action},
                                           [](gpointer data, GClosure*) { delete static_cast<Binding*>(data); });
        gtk_accel_group_connect(group, shortcut.key, shortcut.modifiers, GtkAccelFlags(0), closure);
    }
    gtk_window_add_accel_group(window, group);
    // The window keeps its own reference, so the group lives as long as the window.
    g_object_unref(group);
}

bool AcceleratorMenu::perform(MenuAction action, GtkWindow* window) {
    if (!has(action)) return false;
    switch (action) {
        case MenuAction::Quit:
            quit_(0);
            return true;
        case MenuAction::CloseWindow:
            // As if the user closed it: the application decides what a close means.
            gtk_window_close(window);
            return true;
        case MenuAction::FullScreen: {
            GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
            // A window not yet realised has no GdkWindow and counts as not full screen, so the key
            // makes it full screen.
            const bool full = surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN);
            if (full) {
                gtk_window_unfullscreen(window);
            } else {
                gtk_window_fullscreen(window);
            }
            return true;
        }
        case MenuAction::Minimize:
            gtk_window_iconify(window);
            return true;
        case MenuAction::About:
            show_about(window);
            return true;
        default:
            return false;
    }
}

void AcceleratorMenu::show_about(GtkWindow* parent) {
    // Reached only through perform after has succeeded, so menu_ is set.
    const auto& about = menu_->about;
    GtkWidget* dialog = gtk_about_dialog_new();
    GtkAboutDialog* panel = GTK_ABOUT_DIALOG(dialog);
    gtk_about_dialog_set_program_name(panel, about.name.c_str());
    gtk_about_dialog_set_version(panel, about.version.c_str());
    if (about.copyright) gtk_about_dialog_set_copyright(panel, about.copyright->c_str());
    if (!about.authors.empty()) {
        std::vector<const gchar*> names;
        for (const auto& author : about.authors) names.push_back(author.c_str());
        // GTK reads the author list up to this null.
        names.push_back(nullptr);
        gtk_about_dialog_set_authors(panel, names.data());
    }
    gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // Any response, closing included, destroys the dialog.
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
}

}  // namespace quorvane_lib::framework::gtk
