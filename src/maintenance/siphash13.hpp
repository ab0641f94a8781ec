#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace quorvane_lib::maintenance {

// SipHash-1-3 with the all-zero key, fed in pieces of any size: the digest of a file
// read in blocks equals the digest of the whole file at once.
class SipHash13 {
public:
    SipHash13();
    SipHash13(const SipHash13&) = delete;
    SipHash13& operator=(const SipHash13&) = delete;
    ~SipHash13();

    void update(std::span<const std::byte> bytes);
    // The digest of everything fed so far. Call once.
    std::uint64_t finish();

    static std::uint64_t of(std::span<const std::byte> bytes);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quorvane_lib::maintenance
