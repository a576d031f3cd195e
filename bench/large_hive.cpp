/*
 * Builds a synthetic registry text in memory and writes it out in pieces. write_large_hive opens
 * the file, and write_sections fills a buffer with the fixed header and then random sections from
 * a Generator, flushes it at the threshold, and ends with the fixed Environment section. The
 * Generator's only state is a seeded random engine and a section counter, so adding or moving a
 * draw changes the text after it.
 */
#include "bench/large_hive.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace bench {

// Must agree with the TEMP value in environment_section: the hive doubles each backslash, this
// line has them single and ends in CRLF.
const char large_hive_expected_output[] = "\"Environment\",\"TEMP\",REG_SZ,\"C:\\users\\bench\\Temp\"\r\n";

namespace {

// The text is written in big pieces, so that the generator rather than the system calls sets
// the pace; the file is never held whole.
constexpr std::size_t flush_threshold = 1 << 20;

const char header[] = "WINE REGISTRY Version 2\n"
                      ";; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n"
                      "\n"
                      "#arch=win32\n";

const char environment_section[] = "\n[Environment] 1797901918\n"
                                   "#time=1dd91b17102b5f0\n"
                                   R"("TEMP"="C:\\users\\bench\\Temp")" "\n"
                                   R"("TMP"="C:\\users\\bench\\Temp")" "\n";

void append_format(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

void append_format(std::string& out, const char* format, ...)
{
    // vsnprintf returns the length it wanted, so text of 256 characters or more is cut to the 255
    // that fit.
    char piece[256];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    out.append(piece, static_cast<std::size_t>(length) < sizeof piece ? length : sizeof piece - 1);
}

// Bytes as Wine lists them: two hex digits each, comma-separated, and a line that grows past
// 76 columns continued with a backslash on the next line, indented by two blanks.
void append_hex_list(std::string& out, std::size_t column, const std::string& bytes)
{
    // `column` comes in as the width already on the line. After `"Blob0"=hex:`, 12 columns, each
    // byte and its comma add 3, so the 22nd byte reaches 78 and breaks the line; continuation
    // lines start at 2 and take 25 bytes.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        append_format(out, "%02x", static_cast<unsigned char>(bytes[i]));
        column += 2;
        if (i + 1 == bytes.size())
            break;
        out += ',';
        if (++column > 76) {
            out += "\\\n  ";
            column = 2;
        }
    }
    out += '\n';
}

// Holds only for ASCII, since every high byte is written as zero: "A" becomes 41 00. The caller
// adds the terminator.
std::string utf16le(const std::string& ascii)
{
    std::string bytes;
    for (char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

class Generator {
public:
    void append_section(std::string& out)
    {
        ++section_;
        out += '\n';
        append_key_line(out);
        append_format(out, "#time=%llx\n", 0x1dd91b16f17fc0aULL + section_ * 0x1f3ULL);
        unsigned values = 1 + pick(10);
        for (unsigned i = 0; i < values; ++i)
            append_value(out, i);
    }

private:
    unsigned next() { return static_cast<unsigned>(random_()); }
    // n must not be zero. The engine's sequence is fixed by the standard, while the results of
    // std::uniform_int_distribution may differ between libraries.
    unsigned pick(unsigned n) { return next() % n; }

    void append_key_line(std::string& out)
    {
        // Of eight outcomes, two give a CLSID key, one each the next two forms, and four the
        // default. None is a bare [Environment], so the closing section stays the only one.
        switch (pick(8)) {
        case 0:
        case 1:
            append_format(out, "[Software\\\\Classes\\\\CLSID\\\\{%08X-%04X-%04X-%04X-%04X%08X}%s]",
                          next(), pick(0x10000), pick(0x10000), pick(0x10000), pick(0x10000),
                          next(), pick(2) ? "\\\\InprocServer32" : "");
            break;
        case 2:
            append_format(out, "[Control Panel\\\\International\\\\\\x3042\\x3044%u]", section_);
            break;
        case 3:
            // A key of another program that keeps its own TEMP: a reader must not take it.
            append_format(out, "[Software\\\\Vendor%u\\\\Environment]", section_);
            break;
        default:
            append_format(out, "[Software\\\\Vendor%u\\\\Product%u\\\\Settings\\\\Recent%u]",
                          pick(500), pick(20), section_);
            break;
        }
        append_format(out, " %u\n", 1797901915 + pick(4));
    }

    void append_value(std::string& out, unsigned index)
    {
        // Raw strings put their backslashes into the file as written; only %% shrinks to %. The
        // index keeps names apart within a section, but @ and TEMP carry none and can recur.
        switch (pick(10)) {
        case 0:
            append_format(out, R"(@="Default value of key %u")" "\n", section_);
            break;
        case 1:
            append_format(out, R"("Path%u"=str(2):"%%USERPROFILE%%\\AppData\\Local\\Vendor%u\\Cache")" "\n",
                          index, section_);
            break;
        case 2:
            append_format(out, R"("List%u"=str(7):"first\0second %u\0\x3042\x3044\0")" "\n", index,
                          section_);
            break;
        case 3:
            append_format(out, "\"Count%u\"=dword:%08x\n", index, next());
            break;
        case 4:
            append_binary(out, index);
            break;
        case 5:
            append_typed_hex(out, index);
            break;
        case 6:
            append_format(out, R"("TEMP"="D:\\vendor\\%u\\tmp")" "\n", section_);
            break;
        default:
            append_format(out,
                          R"("Name%u"="C:\\Program Files\\Vendor\\file%u.dll, \"quoted\" \x00e9t\x00e9\ttab")"
                          "\n",
                          index, section_);
            break;
        }
    }

    void append_binary(std::string& out, unsigned index)
    {
        std::string bytes(4 + pick(200), '\0');
        for (char& b : bytes)
            b = static_cast<char>(next());
        // Taken before the label is appended, so the difference below is the label's width, where
        // the hex begins.
        std::size_t start = out.size();
        append_format(out, "\"Blob%u\"=hex:", index);
        append_hex_list(out, out.size() - start, bytes);
    }

    void append_typed_hex(std::string& out, unsigned index)
    {
        static const unsigned types[] = {0x2, 0x7, 0xb, 0x0, 0x12345};
        unsigned type = types[pick(sizeof types / sizeof types[0])];
        // The same text goes under whichever type is drawn. For section 7 it is 29 characters, so
        // 58 bytes, or 60 with the terminator.
        std::string bytes = utf16le("%SystemRoot%\\system32\\vendor" + std::to_string(section_));
        bytes.append(2, '\0');
        std::size_t start = out.size();
        append_format(out, "\"Typed%u\"=hex(%x):", index, type);
        append_hex_list(out, out.size() - start, bytes);
    }

    std::mt19937 random_{20240611};
    unsigned section_ = 0;
};

bool write_all(int fd, const std::string& text, std::string* error)
{
    std::size_t done = 0;
    // write may take only part of the text, so each pass resumes at `done`.
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = std::string("cannot write the large hive: ") + std::strerror(errno);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool write_sections(int fd, std::uint64_t min_bytes, std::string* error)
{
    Generator generator;
    std::string buffer = header;
    std::uint64_t written = 0;
    // Counts the closing section without its NUL, so the file never ends short of min_bytes. When
    // min_bytes is too small for any generated section, only the header and the closing section
    // are written.
    while (written + buffer.size() + sizeof environment_section - 1 < min_bytes) {
        generator.append_section(buffer);
        if (buffer.size() >= flush_threshold) {
            if (!write_all(fd, buffer, error))
                return false;
            written += buffer.size();
            buffer.clear();
        }
    }
    buffer += environment_section;
    return write_all(fd, buffer, error);
}

}  // namespace

bool write_large_hive(const std::string& path, std::uint64_t min_bytes, std::string* error)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    bool written = write_sections(fd, min_bytes, error);
    // close runs even after a failed write, to release the descriptor. Some file systems report
    // write errors only here, but an earlier message must not be replaced.
    if (close(fd) != 0 && written) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return written;
}

}  // namespace bench
