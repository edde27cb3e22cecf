/*
 * Computes SipHash, a keyed hash, with 64 or 128 bits of output. Both forms share compress, which
 * mixes the key and then the data, eight bytes at a time, into four state words; each then runs
 * its own finishing rounds.
 */
#include "content/siphash.h"

#include <bit>

namespace quillora {

namespace {

struct State {
    std::uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    void rounds(int n) {
        for (int i = 0; i < n; ++i) {
            round();
        }
    }

    void absorb(std::uint64_t m, int c_rounds) {
        // The word enters v3 before the rounds and v0 after them; both steps are part of the
        // algorithm's defined output.
        v3 ^= m;
        rounds(c_rounds);
        v0 ^= m;
    }
};

std::uint64_t load_le(const std::uint8_t* p, std::size_t n) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // Bytes are placed by shifting, so the result does not depend on the machine's byte order.
        // A length of zero gives 0.
        value |= std::uint64_t{p[i]} << (8 * i);
    }
    return value;
}

State compress(int c_rounds, std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> data,
               bool wide) {
    State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
            k1 ^ 0x7465646279746573ULL};
    if (wide) {
        s.v1 ^= 0xee;
    }
    const std::size_t whole = data.size() - data.size() % 8;
    for (std::size_t i = 0; i < whole; i += 8) {
        s.absorb(load_le(data.data() + i, 8), c_rounds);
    }
    // The top byte holds the length modulo 256 and the lower ones the 0 to 7 bytes left over: 11
    // bytes leave 3 here, under a top byte of 11. This word is absorbed even for empty data.
    const std::uint64_t last = (std::uint64_t{data.size() & 0xff} << 56) |
                               load_le(data.data() + whole, data.size() - whole);
    s.absorb(last, c_rounds);
    return s;
}

}  // namespace

std::uint64_t siphash64(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1,
                        std::span<const std::uint8_t> data) {
    State s = compress(c_rounds, k0, k1, data, false);
    s.v2 ^= 0xff;
    s.rounds(d_rounds);
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

Hash128 siphash128(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1,
                   std::span<const std::uint8_t> data) {
    State s = compress(c_rounds, k0, k1, data, true);
    s.v2 ^= 0xee;
    s.rounds(d_rounds);
    Hash128 out;
    out.h1 = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
    // The second half continues from the state that gave h1, so the order of these steps matters.
    s.v1 ^= 0xdd;
    s.rounds(d_rounds);
    out.h2 = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
    return out;
}

}  // namespace quillora
