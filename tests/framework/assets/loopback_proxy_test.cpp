#include <gtest/gtest.h>

#include "framework/assets/loopback_proxy.hpp"

namespace quorvane_lib::framework::assets {
namespace {

TEST(LoopbackProxy, TheLoopbackAddressJoinsTheUsersExemptionsOnce) {
    struct Case {
        const char* list;
        const char* expected;
    };
    const Case cases[] = {
        {"", "127.0.0.1"},
        {"  ", "127.0.0.1"},
        {"localhost", "localhost,127.0.0.1"},
        {"example.org, .corp", "example.org, .corp,127.0.0.1"},
        {"localhost, 127.0.0.1 ", "localhost, 127.0.0.1 "},
        {"*", "*"},
        // Only the whole entry counts: a longer address is another host.
        {"127.0.0.10", "127.0.0.10,127.0.0.1"},
    };
    // Each list is quoted in the failure message, so the empty list and the blank one can be told
    // apart.
    for (const auto& c : cases) EXPECT_EQ(exempt_loopback(c.list), c.expected) << "list: \"" << c.list << '"';
}

}  // namespace
}  // namespace quorvane_lib::framework::assets
