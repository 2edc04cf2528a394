// Little-endian fields and samples: the order of every multi-byte value in
// a WAVE file, and of the 16-bit words that the converter's stages hand on.
// The only place that knows the host's byte order.
#pragma once

#include <cstdint>
#include <cstring>

// Whether a word in memory holds its least significant byte first: then a
// field is loaded or stored with one copy, the fast paths' way.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool little_endian_host = true;
#else
constexpr bool little_endian_host = false;
#endif

inline std::uint16_t load_le16(const unsigned char* p)
{
    if (little_endian_host) {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t load_le32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(load_le16(p)) | static_cast<std::uint32_t>(load_le16(p + 2)) << 16;
}

// The low 16 bits of v.
inline void store_le16(unsigned char* p, std::int32_t v)
{
    const auto u = static_cast<std::uint16_t>(v);
    if (little_endian_host) {
        std::memcpy(p, &u, 2);
    } else {
        p[0] = static_cast<unsigned char>(u);
        p[1] = static_cast<unsigned char>(u >> 8);
    }
}

inline void store_le32(unsigned char* p, std::uint32_t v)
{
    store_le16(p, static_cast<std::int32_t>(v & 0xFFFF));
    store_le16(p + 2, static_cast<std::int32_t>(v >> 16));
}
