#pragma once

// Whether this test program was built with AddressSanitizer or UndefinedBehaviorSanitizer
// (the QUORVANE_SANITIZE configuration). GCC defines __SANITIZE_ADDRESS__; clang answers
// through __has_feature. Tests that the sanitizer runtime itself gets in the way of skip on it.

namespace quorvane_test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderSanitizers = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kUnderSanitizers = true;
#else
inline constexpr bool kUnderSanitizers = false;
#endif
#else
inline constexpr bool kUnderSanitizers = false;
#endif

}  // namespace quorvane_test
