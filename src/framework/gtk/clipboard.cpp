/*
 * Puts text on the CLIPBOARD selection under every text target and asks a clipboard manager to
 * keep it, and reads it back with a blocking wait. The copy handed to GTK is freed by `release`
 * once the clipboard lets it go.
 */
#include "framework/gtk/clipboard.hpp"

#include <gtk/gtk.h>

namespace quorvane_lib::framework::gtk {

namespace {

void hand_out(GtkClipboard*, GtkSelectionData* selection, guint, gpointer text) {
    // Called when another program pastes; -1 means the text runs to its NUL.
    gtk_selection_data_set_text(selection, static_cast<const gchar*>(text), -1);
}

void release(GtkClipboard*, gpointer text) { g_free(text); }

}  // namespace

Result<void> GtkClipboardText::write_text(const std::string& text) {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // Every text target GTK knows, so any application can paste it.
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_text_targets(list, 0);
    gint count = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
    gtk_target_list_unref(list);
    // A string with an embedded NUL is offered only up to that NUL.
    gchar* owned = g_strndup(text.data(), text.size());
    const bool taken = gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count), hand_out, release, owned);
    gtk_target_table_free(targets, count);
    if (!taken) {
        // The copy is freed here because the call failed.
        g_free(owned);
        return failure("the clipboard did not take the text");
    }
    // Lets a clipboard manager keep the text after the program ends.
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
    gtk_clipboard_store(clipboard);
    return {};
}

Result<std::optional<std::string>> GtkClipboardText::read_text() {
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    // A clipboard with no text is an empty answer, not an error.
    if (text == nullptr) return std::optional<std::string>();
    std::string copy(text);
    g_free(text);
    return std::optional<std::string>(std::move(copy));
}

}  // namespace quorvane_lib::framework::gtk
