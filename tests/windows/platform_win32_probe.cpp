// The Windows primitives where the case table cannot lead the tool: a console whose code page
// the system cannot convert. Cross-built, run under Wine; prints each check that fails and ends
// with the number of them as its status.
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

constexpr platform::CodePage no_such_code_page = 12345;

int failures = 0;

void expect_reencoded(const char* what, platform::CodePage from, platform::CodePage to,
                      const char* in, const char* expected)
{
    char out[platform::max_char_bytes];
    std::size_t length = platform::reencode_char(from, to, in, std::strlen(in), out);
    if (length == std::strlen(expected) && std::memcmp(out, expected, length) == 0)
        return;
    ++failures;
    std::printf("reencode_char, %s: got %u bytes:", what, static_cast<unsigned>(length));
    for (std::size_t i = 0; i < length && i < sizeof out; ++i)
        std::printf(" %02x", static_cast<unsigned char>(out[i]));
    std::printf("\n");
}

}  // namespace

int main()
{
    // Whatever cannot be converted still takes its place, as the default character.
    expect_reencoded("from a code page that does not exist", no_such_code_page, 437, "\xe9", "?");
    expect_reencoded("into a code page that does not exist", 1252, no_such_code_page, "\xe9", "?");
    expect_reencoded("1252's euro sign into 437, which lacks it", 1252, 437, "\x80", "?");
    expect_reencoded("1252's e acute into 437", 1252, 437, "\xe9", "\x82");
    expect_reencoded("932's a into UTF-8", 932, 65001, "\x82\xa0", "\xe3\x81\x82");
    return failures;
}
