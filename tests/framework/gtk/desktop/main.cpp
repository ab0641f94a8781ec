// The desktop services' display tests run in a session of their own (private bus, XDG
// folders), made before GTK starts. Started with "--print-clipboard" the program only prints
// the clipboard's text: the round-trip test reads the clipboard from another X client that way.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>

#include "framework/gtk/desktop/private_session.hpp"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--print-clipboard") == 0) {
        if (!gtk_init_check(nullptr, nullptr)) return 2;
        gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
        if (text == nullptr) return 1;
        std::fputs(text, stdout);
        g_free(text);
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (as the build does) needs neither a display nor a bus.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    quorvane_test::PrivateSession::get();
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fputs("no display\n", stderr);
        return 1;
    }
    return RUN_ALL_TESTS();
}
