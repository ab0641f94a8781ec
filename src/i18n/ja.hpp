/*
 * Declares Ja, the constant Messages that messages_for hands out for Locale::Ja.
 */
#pragma once

#include "i18n/messages.hpp"

namespace quorvane_lib::i18n::ja {

extern const Messages Ja;

}  // namespace quorvane_lib::i18n::ja
