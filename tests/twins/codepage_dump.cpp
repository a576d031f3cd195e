// Under Wine, writes to standard output what Windows' conversion functions give for every UTF-16
// unit and every one- and two-byte input of the code pages named: codepage_dump <code page>...
// For each code page in turn, three parts of fixed-size records:
//   65,536 x 4 bytes: WideCharToMultiByte(code page, 0, &unit, 1, ..., NULL, &used) for each
//     unit: the length (0 when the call fails), 0x80 added when `used` was set, then up to 3
//     bytes;
//   65,536 x 4 bytes: the same with lpUsedDefaultChar NULL;
//   (256 + 65,536) x 5 bytes: MultiByteToWideChar(code page, 0, ...) of each byte alone, then
//     of each pair of bytes (first byte high): the number of units (0 when the call fails),
//     then up to two units, little-endian.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

void put_encoded(std::FILE* out, UINT code_page, WCHAR unit, bool ask_used)
{
    char bytes[4] = {};
    BOOL used = FALSE;
    int length = WideCharToMultiByte(code_page, 0, &unit, 1, bytes, sizeof bytes, nullptr,
                                     ask_used ? &used : nullptr);
    if (length < 0 || length > 3)
        length = 0;
    unsigned char record[4] = {static_cast<unsigned char>(length | (used ? 0x80 : 0)),
                               static_cast<unsigned char>(bytes[0]),
                               static_cast<unsigned char>(bytes[1]),
                               static_cast<unsigned char>(bytes[2])};
    std::fwrite(record, 1, sizeof record, out);
}

void put_decoded(std::FILE* out, UINT code_page, const char* in, int length)
{
    WCHAR units[2] = {};
    int count = MultiByteToWideChar(code_page, 0, in, length, units, 2);
    if (count < 0 || count > 2)
        count = 0;
    unsigned char record[5] = {
        static_cast<unsigned char>(count), static_cast<unsigned char>(units[0] & 0xFF),
        static_cast<unsigned char>(units[0] >> 8), static_cast<unsigned char>(units[1] & 0xFF),
        static_cast<unsigned char>(units[1] >> 8)};
    std::fwrite(record, 1, sizeof record, out);
}

void dump(std::FILE* out, UINT code_page)
{
    for (unsigned unit = 0; unit <= 0xFFFF; ++unit)
        put_encoded(out, code_page, static_cast<WCHAR>(unit), true);
    for (unsigned unit = 0; unit <= 0xFFFF; ++unit)
        put_encoded(out, code_page, static_cast<WCHAR>(unit), false);
    for (unsigned byte = 0; byte <= 0xFF; ++byte) {
        const char in[1] = {static_cast<char>(byte)};
        put_decoded(out, code_page, in, 1);
    }
    for (unsigned pair = 0; pair <= 0xFFFF; ++pair) {
        const char in[2] = {static_cast<char>(pair >> 8), static_cast<char>(pair & 0xFF)};
        put_decoded(out, code_page, in, 2);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: codepage_dump <code page>...\n");
        return 2;
    }
    _setmode(_fileno(stdout), _O_BINARY);
    for (int i = 1; i < argc; ++i)
        dump(stdout, static_cast<UINT>(std::strtoul(argv[i], nullptr, 10)));
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
