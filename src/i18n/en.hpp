/*
 * Declares En, the constant Messages that messages_for hands out for Locale::En.
 */
#pragma once

#include "i18n/messages.hpp"

namespace quorvane_lib::i18n::en {

extern const Messages En;

}  // namespace quorvane_lib::i18n::en
