// The data of a value line, as Wine's loader parses it (load_value, get_data_type, parse_hex):
// strings, DWORDs and hex lists, read into a sink that counts and keeps the bytes, or passed over
// where they matter to no one (a hex list still goes on over lines).
#pragma once

#include <cstdint>

#include "registry/cursor.h"
#include "registry/lines.h"
#include "registry/wine_limits.h"

namespace hive {

// A digest of bytes, 8 at a time (Sink keeps one): two readings of the same bytes that differ
// anywhere differ here too, but for a chance of about 2^-64. Each step is a multiplication by an
// odd number and a shift of the high half into the low, each of which loses nothing of what it
// mixes.
constexpr std::uint64_t digest_start = 0xcbf29ce484222325;
inline std::uint64_t digest_with_word(std::uint64_t digest, std::uint64_t word)
{
    std::uint64_t mixed = (digest ^ word) * 0x9E3779B97F4A7C15u;
    return mixed ^ mixed >> 32;
}

// The digest of `length` bytes of the hive from `offset` on; the cursor ends after them.
std::uint64_t digest_of(Cursor& in, std::uint64_t offset, std::uint64_t length);

// Where the bytes of a value go: counted always, stored while they fit.
class Sink {
public:
    Sink(std::uint8_t* bytes, std::uint64_t capacity) : bytes_(bytes), capacity_(capacity) {}
    // Where the bytes matter to no one.
    static Sink nowhere() { return Sink(nullptr, 0, false); }

    bool counts() const { return counts_; }

    void put(std::uint8_t byte)
    {
        if (!counts_)
            return;
        if (size_ < capacity_)
            bytes_[size_] = byte;
        word_ |= std::uint64_t{byte} << (size_ % 8 * 8);
        if (++size_ % 8 == 0) {
            digest_ = digest_with_word(digest_, word_);
            word_ = 0;
        }
    }

    void put_unit(char16_t unit)
    {
        put(static_cast<std::uint8_t>(unit & 0xFF));
        put(static_cast<std::uint8_t>(unit >> 8));
    }

    // Bytes of ASCII, each the unit of its own value. A unit whose bytes start at an even count
    // puts its high byte, 0, into the digest's word as nothing; the counts are kept in locals
    // meanwhile, which the stores through `bytes_` cannot be taken to change.
    void put_ascii(const std::uint8_t* ascii, std::size_t length)
    {
        if (!counts_)
            return;
        if (size_ % 2 != 0) {
            for (std::size_t i = 0; i < length; ++i)
                put_unit(ascii[i]);
            return;
        }
        std::uint8_t* bytes = bytes_;
        const std::uint64_t capacity = capacity_;
        std::uint64_t size = size_;
        std::uint64_t word = word_;
        std::uint64_t digest = digest_;
        for (std::size_t i = 0; i < length; ++i) {
            if (size + 2 <= capacity) {
                bytes[size] = ascii[i];
                bytes[size + 1] = 0;
            } else if (size < capacity) {
                bytes[size] = ascii[i];
            }
            word |= std::uint64_t{ascii[i]} << (size % 8 * 8);
            size += 2;
            if (size % 8 == 0) {
                digest = digest_with_word(digest, word);
                word = 0;
            }
        }
        size_ = size;
        word_ = word;
        digest_ = digest;
    }

    bool operator()(char16_t unit)
    {
        put_unit(unit);
        return true;
    }

    std::uint64_t size() const { return size_; }
    // Of every byte put, and of how many there were.
    std::uint64_t digest() const { return digest_with_word(digest_ ^ size_, word_); }

private:
    Sink(std::uint8_t* bytes, std::uint64_t capacity, bool counts) : bytes_(bytes), capacity_(capacity), counts_(counts)
    {
    }

    std::uint8_t* bytes_;
    std::uint64_t capacity_;
    bool counts_ = true;
    std::uint64_t size_ = 0;
    std::uint64_t word_ = 0;  // the bytes put since the last whole 8
    std::uint64_t digest_ = digest_start;
};

// The data of a value line, from its first byte after '=' and the blanks, as `server`
// parses it: false where Wine's loader cannot.
bool parse_data(Lines& lines, const wine::Server& server, Sink& sink, std::uint32_t* type);

// The data of a value that matters to no one, read as far as a hex list goes on over lines.
void pass_data(Lines& lines, const wine::Server& server);

}  // namespace hive
