/*
 * Copies GLib's null-terminated list of language names into a vector, in GLib's order, most
 * preferred first.
 */
#include "framework/system_languages.hpp"

#include <glib.h>

namespace quorvane_lib::framework {

std::vector<std::string> system_language_names() {
    std::vector<std::string> names;
    for (const gchar* const* name = g_get_language_names(); name != nullptr && *name != nullptr; ++name)
        names.emplace_back(*name);
    return names;
}

}  // namespace quorvane_lib::framework
