/*
 * Turns a byte string into its MD5 digest as hex text, by one of two routes that share only the
 * final hex step. Md5Hex asks OpenSSL on builds that have it and otherwise hands over to
 * Md5HexPortable. The portable route feeds each full 64-byte block to Block, which updates a
 * four-word state in place, then feeds one or two padded blocks and writes the state out as bytes.
 */
#include "engine/platform/md5.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#if !defined(__EMSCRIPTEN__)
#define MD_MD5_OPENSSL 1
#include <openssl/evp.h>
#endif

namespace md::platform {

namespace {

std::string Hex(const unsigned char* digest, size_t len) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (size_t i = 0; i < len; ++i) {
    out.push_back(hex[digest[i] >> 4]);
    // High nibble first, so the byte 0xAF becomes "af".
    out.push_back(hex[digest[i] & 15]);
  }
  return out;
}

// RFC 1321, section 3: per-round shift amounts and the sine table
// (floor(abs(sin(i + 1)) * 2^32)).
constexpr uint32_t kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

uint32_t RotateLeft(uint32_t x, uint32_t n) {
  // n must stay within 1 to 31, since a shift by 32 is undefined; kShift holds 4 to 23.
  return (x << n) | (x >> (32 - n));
}

// One 64-byte block into the state (a, b, c, d).
void Block(std::array<uint32_t, 4>& state, const unsigned char* p) {
  uint32_t m[16];
  for (int i = 0; i < 16; ++i) {
    // Assembled byte by byte, so the result doesn't depend on the machine's byte order: 01 02 03
    // 04 reads as 0x04030201.
    m[i] = uint32_t(p[i * 4]) | uint32_t(p[i * 4 + 1]) << 8 | uint32_t(p[i * 4 + 2]) << 16 |
           uint32_t(p[i * 4 + 3]) << 24;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      // Each later round visits all 16 words in another order; this one starts at 1, 6, 11, 0.
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    const uint32_t next = d;
    d = c;
    c = b;
    // Must come after c takes the old b and before a is replaced, because the sum needs both old
    // values. Overflow wraps modulo 2^32, as MD5 requires.
    b = b + RotateLeft(a + f + kSine[i] + m[g], kShift[i]);
    a = next;
  }
  // Added to the incoming state, not assigned, so each block's result depends on the blocks before
  // it.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

std::string Md5HexPortable(std::string_view bytes) {
  std::array<uint32_t, 4> state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t done = 0;
  for (; done + 64 <= n; done += 64) Block(state, data + done);
  // The tail, a one bit, zeros up to 56 bytes of the last block, then the
  // message length in bits (little-endian, 64 bits).
  unsigned char tail[128] = {};
  const size_t rest = n - done;
  std::memcpy(tail, data + done, rest);
  tail[rest] = 0x80;
  // The 0x80 byte and the 8-byte length need 9 bytes: a rest of 55 just fills one block, while 56
  // spills into a second. An input of exactly 64 bytes leaves rest 0 and still gets a padding
  // block.
  const size_t tailLen = rest < 56 ? 64 : 128;
  const uint64_t bits = uint64_t(n) * 8;
  for (int i = 0; i < 8; ++i) tail[tailLen - 8 + i] = static_cast<unsigned char>(bits >> (8 * i));
  for (size_t off = 0; off < tailLen; off += 64) Block(state, tail + off);
  unsigned char digest[16];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) digest[i * 4 + j] = static_cast<unsigned char>(state[i] >> (8 * j));
  }
  return Hex(digest, 16);
}

std::string Md5Hex(std::string_view bytes) {
#if defined(MD_MD5_OPENSSL)
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // EVP_Digest returns 1 on success; a failure throws, so callers never receive a partial digest.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_md5(), nullptr) != 1 || len != 16) {
    throw std::runtime_error("MD5 digest unavailable from the crypto library");
  }
  return Hex(digest, len);
#else
  return Md5HexPortable(bytes);
#endif
}

}  // namespace md::platform
