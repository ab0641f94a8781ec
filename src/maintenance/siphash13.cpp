#include "maintenance/siphash13.hpp"

#include <highwayhash/sip_hash.h>

#include <array>
#include <cstring>

namespace quorvane_lib::maintenance {

namespace {
constexpr std::size_t kPacket = highwayhash::SipHash13State::kPacketSize;
const highwayhash::SipHash13State::Key kZeroKey = {0, 0};
}  // namespace

struct SipHash13::State {
    highwayhash::SipHash13State sip{kZeroKey};
    // Bytes of an incomplete packet carried over to the next update.
    std::array<char, kPacket> pending{};
    std::size_t pending_size = 0;
    std::uint64_t total = 0;
};

SipHash13::SipHash13() : state_(std::make_unique<State>()) {}
SipHash13::~SipHash13() = default;

void SipHash13::update(std::span<const std::byte> bytes) {
    State& s = *state_;
    const char* data = reinterpret_cast<const char*>(bytes.data());
    std::size_t size = bytes.size();
    // An empty span may carry a null pointer, which memcpy must never see.
    if (size == 0) return;
    s.total += size;
    if (s.pending_size > 0) {
        const std::size_t take = std::min(size, kPacket - s.pending_size);
        std::memcpy(s.pending.data() + s.pending_size, data, take);
        s.pending_size += take;
        data += take;
        size -= take;
        if (s.pending_size < kPacket) return;
        s.sip.Update(s.pending.data());
        s.pending_size = 0;
    }
    const std::size_t whole = size - size % kPacket;
    for (std::size_t at = 0; at < whole; at += kPacket) s.sip.Update(data + at);
    std::memcpy(s.pending.data(), data + whole, size - whole);
    s.pending_size = size - whole;
}

std::uint64_t SipHash13::finish() {
    State& s = *state_;
    // The last packet carries the message length mod 256 in its top byte.
    highwayhash::PaddedUpdate<highwayhash::SipHash13State>(s.total, s.pending.data(), s.pending_size, &s.sip);
    return s.sip.Finalize();
}

std::uint64_t SipHash13::of(std::span<const std::byte> bytes) {
    SipHash13 hash;
    hash.update(bytes);
    return hash.finish();
}

}  // namespace quorvane_lib::maintenance
