#include "framework/assets/reduced_copies.hpp"

#include <gtest/gtest.h>
#include <malloc.h>

#include <memory>
#include <string>

namespace quorvane_lib::framework::assets {
namespace {

ReducedCopies::Key key(std::uint64_t inode, unsigned fit = 256) { return {1, inode, 100, 5, 6, fit}; }
std::shared_ptr<const std::string> copy_of(std::size_t size) { return std::make_shared<const std::string>(size, 'x'); }

TEST(ReducedCopies, KeepsTheMostRecentlyUsedWithinItsCapacity) {
    ReducedCopies copies(3 * (1000 + ReducedCopies::kEntryCost));
    copies.keep(key(1), copy_of(1000));
    copies.keep(key(2), copy_of(1000));
    copies.keep(key(3), copy_of(1000));
    ASSERT_TRUE(copies.find(key(1)).has_value());  // 1 is now the most recent; 2 the least
    copies.keep(key(4), copy_of(1000));
    EXPECT_FALSE(copies.find(key(2)).has_value());
    EXPECT_TRUE(copies.find(key(1)).has_value());
    EXPECT_TRUE(copies.find(key(3)).has_value());
    EXPECT_TRUE(copies.find(key(4)).has_value());
    // Another fit, or the same file changed since, is another entry.
    EXPECT_FALSE(copies.find(key(1, 512)).has_value());
    EXPECT_FALSE(copies.find({1, 1, 100, 5, 7, 256}).has_value());
}

TEST(ReducedCopies, RemembersThatTheOriginalIsAsGoodAndSkipsWhatCannotFit) {
    ReducedCopies copies(2000);
    copies.keep(key(1), nullptr);
    const auto known = copies.find(key(1));
    ASSERT_TRUE(known.has_value());
    EXPECT_EQ(*known, nullptr);
    copies.keep(key(2), copy_of(5000));
    EXPECT_FALSE(copies.find(key(2)).has_value());
    EXPECT_TRUE(copies.find(key(1)).has_value());
    // Keeping under a key again replaces what was there.
    copies.keep(key(1), copy_of(10));
    EXPECT_EQ((*copies.find(key(1)))->size(), 10u);
}

// What the allocator holds for the process's live blocks.
std::size_t bytes_in_use() {
    const auto info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The capacity bounds the memory really taken, bookkeeping included: a page asking for many
// fits of pictures whose original is as good (or whose copies are tiny) must not grow past it.
TEST(ReducedCopies, ManySmallEntriesStayWithinTheCapacityInMemory) {
    constexpr std::size_t kCapacity = 4 * 1024 * 1024;
    const struct {
        const char* what;
        std::shared_ptr<const std::string> (*make)();
    } cases[] = {
        {"the original is as good", [] { return std::shared_ptr<const std::string>(); }},
        {"one-byte copies", [] { return copy_of(1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = bytes_in_use();
        {
            ReducedCopies copies(kCapacity);
            for (std::uint64_t inode = 1; inode <= 4; ++inode) {
                for (unsigned fit = 1; fit <= 50'000; ++fit) copies.keep(key(inode, fit), c.make());
            }
            const std::size_t after = bytes_in_use();
            EXPECT_LE(after - std::min(after, before), kCapacity);
        }
    }
}

}  // namespace
}  // namespace quorvane_lib::framework::assets
