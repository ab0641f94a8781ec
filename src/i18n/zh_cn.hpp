/*
 * Declares an externally linked Simplified Chinese Messages constant.
 */
#pragma once

#include "i18n/messages.hpp"

namespace quorvane_lib::i18n::zh_cn {

extern const Messages ZhCn;

}  // namespace quorvane_lib::i18n::zh_cn
