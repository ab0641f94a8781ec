#include "framework/gtk/folder_dialog.hpp"

#include <gtk/gtk.h>

#include <future>
#include <memory>
#include <string>

#include "framework/gtk/main_loop.hpp"
#include "framework/runtime.hpp"

namespace quorvane_lib::framework::gtk {

namespace {

using Answer = Result<std::optional<Location>>;

struct OpenDialog {
    GtkFileChooserNative* chooser;
    std::promise<Answer> answer;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* open = static_cast<OpenDialog*>(data);
    std::optional<Location> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
        if (file != nullptr) {
            // A folder the system can name by path is a path; anything else (a network share
            // without a local mount) is handed back as its URI for the caller to judge.
            if (char* path = g_file_get_path(file)) {
                chosen = Location(std::filesystem::path(path));
                g_free(path);
            } else if (char* uri = g_file_get_uri(file)) {
                chosen = Location(std::string(uri));
                g_free(uri);
            }
            g_object_unref(file);
        }
    }
    open->answer.set_value(Answer(std::move(chosen)));
    g_object_unref(open->chooser);
    delete open;
}

// Left to itself the chooser opens on its "Recent" page, where nothing can be chosen and Open is
// disabled; it starts in the user's Pictures folder instead, or the home folder without one.
std::string initial_folder() {
    const char* pictures = g_get_user_special_dir(G_USER_DIRECTORY_PICTURES);
    if (pictures != nullptr && g_file_test(pictures, G_FILE_TEST_IS_DIR)) return pictures;
    return g_get_home_dir();
}

}  // namespace

Result<std::optional<Location>> NativeFolderDialogs::pick_folder(const FolderDialog& dialog) {
    if (loop_.on_main_thread()) return failure("the folder dialog cannot wait on the main thread");
    auto* open = new OpenDialog{nullptr, {}};
    auto answer = open->answer.get_future();
    bool queued = loop_.post([this, open, dialog](bool run) {
        if (!run) {
            open->answer.set_value(failure("the event loop has stopped"));
            delete open;
            return;
        }
        // Transient for the window that asked: it stays above it, opens on it and, being modal,
        // keeps a second click on that window from stacking another dialog behind.
        GtkWindow* parent = dialog.parent.empty() || !window_of_ ? nullptr : window_of_(dialog.parent);
        open->chooser = gtk_file_chooser_native_new(dialog.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                    nullptr, nullptr);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(open->chooser), TRUE);
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(open->chooser), initial_folder().c_str());
        g_signal_connect(open->chooser, "response", G_CALLBACK(on_response), open);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(open->chooser));
    });
    if (!queued) {
        delete open;
        return failure("the event loop has stopped");
    }
    // A task worker waiting for the user lets another worker take its place meanwhile.
    Runtime::WaitScope waiting;
    return answer.get();
}

}  // namespace quorvane_lib::framework::gtk
