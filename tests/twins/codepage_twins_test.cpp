// The native conversion against Windows' own, unit by unit: codepage_dump.exe runs under Wine
// once for every code page with a table and UTF-8, and every record it writes must match what
// the POSIX platform and its tables give for the same input.
//
//   codepage_twins_test --dump=codepage_dump.exe --wine=PATH --wineboot=PATH --wineserver=PATH
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "nls/code_page_layout.h"
#include "nls/conversion.h"
#include "platform/platform.h"
#include "tests/harness/environment.h"
#include "tests/harness/gtest.h"
#include "tests/harness/launch.h"
#include "tests/harness/tool_text.h"
#include "tests/harness/wine_leg.h"

namespace {

using platform::CodePage;

constexpr std::size_t unit_count = 0x10000;
constexpr std::size_t encoded_record = 4;
constexpr std::size_t decoded_record = 5;
constexpr std::size_t decoded_inputs = 256 + unit_count;
constexpr std::size_t dump_size_per_code_page =
    2 * unit_count * encoded_record + decoded_inputs * decoded_record;

// At most this many differences are listed per code page and part; all are counted.
constexpr int differences_shown = 8;

constexpr int dump_timeout_seconds = 300;

std::string dump_exe;
harness::WineTools wine_tools;

// Every code page with a table, then UTF-8.
std::vector<CodePage> dumped_code_pages()
{
    std::vector<CodePage> numbers;
    for (std::size_t i = 0; i < nls::tables::code_page_count; ++i)
        numbers.push_back(nls::tables::code_pages[i].number);
    numbers.push_back(platform::utf8_code_page);
    return numbers;
}

// Only the ANSI code page of a user locale is re-encoded from, so only it is decoded.
bool is_decoded(CodePage code_page)
{
    const nls::CodePageTable* table = nls::find_table(code_page);
    return table != nullptr && nls::decodes(*table);
}

std::string bytes_text(const std::string& bytes)
{
    return bytes.empty() ? "(none)" : harness::hex_bytes(bytes);
}

// What Windows gave for one code page, read from its part of the dump.
class WindowsConversion {
public:
    explicit WindowsConversion(const unsigned char* records) : records_(records) { }

    // WideCharToMultiByte with lpUsedDefaultChar: the bytes, or none when the default was used.
    std::string converted(char16_t unit) const
    {
        const unsigned char* record = records_ + unit * encoded_record;
        return record[0] & 0x80 ? std::string() : bytes_of(record);
    }

    // WideCharToMultiByte without lpUsedDefaultChar.
    std::string encoded(char16_t unit) const
    {
        return bytes_of(records_ + (unit_count + unit) * encoded_record);
    }

    // MultiByteToWideChar of one byte (`pair` false) or of two (the first byte high).
    std::u16string decoded(unsigned input, bool pair) const
    {
        const unsigned char* record = records_ + 2 * unit_count * encoded_record +
                                      ((pair ? 256 : 0) + input) * decoded_record;
        std::u16string units;
        for (unsigned i = 0; i < record[0] && i < 2; ++i)
            units += static_cast<char16_t>(record[1 + 2 * i] | record[2 + 2 * i] << 8);
        return units;
    }

private:
    static std::string bytes_of(const unsigned char* record)
    {
        return std::string(reinterpret_cast<const char*>(record + 1), record[0] & 0x7F);
    }

    const unsigned char* records_;
};

std::string native_converted(CodePage code_page, char16_t unit)
{
    char out[platform::max_char_bytes];
    return std::string(out, platform::convert_unit(code_page, unit, out));
}

std::string native_encoded(CodePage code_page, char16_t unit)
{
    char out[nls::max_encoded_bytes];
    nls::Encoded encoded{0, false};
    nls::encode(code_page, unit, out, &encoded);
    return std::string(out, encoded.length);
}

// MultiByteToWideChar over the whole input, a character at a time.
std::u16string native_decoded(CodePage code_page, const char* in, std::size_t length)
{
    std::u16string units;
    while (length != 0) {
        char16_t unit;
        std::size_t used = nls::decode_char(*nls::find_table(code_page), in, length, &unit);
        units += unit;
        in += used;
        length -= used;
    }
    return units;
}

std::string units_text(const std::u16string& units)
{
    std::string text;
    char hex[8];
    for (char16_t unit : units) {
        std::snprintf(hex, sizeof hex, "U+%04X ", static_cast<unsigned>(unit));
        text += hex;
    }
    return text.empty() ? "(none)" : text;
}

// Gathers the differences of one code page and one part.
class Differences {
public:
    Differences(CodePage code_page, const char* part) : code_page_(code_page), part_(part) { }

    template <typename Value>
    void compare(const std::string& input, const Value& windows, const Value& native,
                 std::string (*text)(const Value&))
    {
        if (windows == native)
            return;
        if (++count_ <= differences_shown)
            list_ << "\n  " << input << ": Windows " << text(windows) << ", native "
                  << text(native);
    }

    ~Differences()
    {
        if (count_ != 0)
            ADD_FAILURE() << "code page " << code_page_ << ", " << part_ << ": " << count_
                          << " differences" << list_.str();
    }

private:
    CodePage code_page_;
    const char* part_;
    int count_ = 0;
    std::ostringstream list_;
};

std::string unit_name(unsigned unit)
{
    char name[8];
    std::snprintf(name, sizeof name, "U+%04X", unit);
    return name;
}

std::string input_name(unsigned input, bool pair)
{
    char name[8];
    std::snprintf(name, sizeof name, pair ? "%04X" : "%02X", input);
    return name;
}

// Runs codepage_dump.exe under Wine once for all the tests, in a prefix of its own.
class WindowsDump : public ::testing::Environment {
public:
    void SetUp() override
    {
        harness::WinePrefix wine(wine_tools, harness::WineArch::win32, "codepage-twins");
        run_ = wine.boot();
        if (!run_.empty())
            return;
        std::vector<std::string> argv = {dump_exe};
        for (CodePage code_page : dumped_code_pages())
            argv.push_back(std::to_string(code_page));
        harness::Launch l = wine.program(argv);
        l.timeout_seconds = dump_timeout_seconds;
        harness::Outcome outcome = harness::launch(l);
        dump_ = outcome.out;
        std::string err;
        harness::read_file(l.stderr_path, err);
        run_ = dump_exe + " under Wine: " + harness::describe_end(outcome) + "; standard error:\n" +
               err;
        ran_well_ = harness::ended_well(outcome);
    }

    static const WindowsDump* instance;

    // Windows' results for the code page at `index` of dumped_code_pages().
    WindowsConversion of(std::size_t index) const
    {
        return WindowsConversion(
            reinterpret_cast<const unsigned char*>(dump_.data() + index * dump_size_per_code_page));
    }

    ::testing::AssertionResult whole() const
    {
        if (ran_well_ && dump_.size() == dumped_code_pages().size() * dump_size_per_code_page)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << run_ << ", " << dump_.size() << " bytes";
    }

private:
    bool ran_well_ = false;
    std::string dump_;
    std::string run_;
};

const WindowsDump* WindowsDump::instance = nullptr;

class CodePageTwins : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(WindowsDump::instance->whole()); }
};

// One Windows result against the native one, for every unit of every dumped code page.
void compare_every_unit(const char* part, std::string (WindowsConversion::*windows)(char16_t) const,
                        std::string (*native)(CodePage, char16_t))
{
    std::vector<CodePage> code_pages = dumped_code_pages();
    for (std::size_t i = 0; i < code_pages.size(); ++i) {
        WindowsConversion conversion = WindowsDump::instance->of(i);
        Differences differences(code_pages[i], part);
        for (unsigned unit = 0; unit < unit_count; ++unit) {
            char16_t u = static_cast<char16_t>(unit);
            differences.compare(unit_name(unit), (conversion.*windows)(u), native(code_pages[i], u),
                                bytes_text);
        }
    }
}

TEST_F(CodePageTwins, ConvertUnitGivesWindowsBytesAndVerdictForEveryUnit)
{
    compare_every_unit("WideCharToMultiByte with lpUsedDefaultChar", &WindowsConversion::converted,
                       native_converted);
}

TEST_F(CodePageTwins, EncodingWithoutVerdictGivesWindowsBytesForEveryUnit)
{
    compare_every_unit("WideCharToMultiByte", &WindowsConversion::encoded, native_encoded);
}

// The input of a decoding record: one byte, or two with the first high.
struct Input {
    explicit Input(unsigned record)
        : pair(record >= 256),
          value(pair ? record - 256 : record),
          bytes{static_cast<char>(pair ? value >> 8 : value), static_cast<char>(value & 0xFF)}
    {
    }

    std::size_t length() const { return pair ? 2 : 1; }

    bool pair;
    unsigned value;
    char bytes[2];
};

TEST_F(CodePageTwins, DecodingGivesWindowsUnitsForEveryOneAndTwoBytes)
{
    std::vector<CodePage> code_pages = dumped_code_pages();
    for (std::size_t i = 0; i < code_pages.size(); ++i) {
        if (!is_decoded(code_pages[i]))
            continue;
        WindowsConversion windows = WindowsDump::instance->of(i);
        Differences differences(code_pages[i], "MultiByteToWideChar");
        for (unsigned record = 0; record < decoded_inputs; ++record) {
            Input input(record);
            differences.compare(
                input_name(input.value, input.pair), windows.decoded(input.value, input.pair),
                native_decoded(code_pages[i], input.bytes, input.length()), units_text);
        }
    }
}

// What the Windows build's reencode_char gives: the units that MultiByteToWideChar makes of the
// character, each as WideCharToMultiByte writes it into `to`.
std::string windows_reencoded(const WindowsConversion& from, const WindowsConversion& to,
                              unsigned input, bool pair)
{
    std::string bytes;
    for (char16_t unit : from.decoded(input, pair))
        bytes += to.encoded(unit);
    return bytes;
}

TEST_F(CodePageTwins, ReencodeCharGivesWindowsBytesForEveryCharacterIntoEveryCodePage)
{
    std::vector<CodePage> code_pages = dumped_code_pages();
    for (std::size_t f = 0; f < code_pages.size(); ++f) {
        if (!is_decoded(code_pages[f]))
            continue;
        WindowsConversion from = WindowsDump::instance->of(f);
        for (std::size_t t = 0; t < code_pages.size(); ++t) {
            WindowsConversion to = WindowsDump::instance->of(t);
            std::string part = "re-encoded into " + std::to_string(code_pages[t]);
            Differences differences(code_pages[f], part.c_str());
            for (unsigned record = 0; record < decoded_inputs; ++record) {
                Input input(record);
                // One character: a single byte, or a pair that Windows reads as one.
                if (input.pair &&
                    (input.bytes[1] == 0 || from.decoded(input.value, true).size() != 1))
                    continue;
                char out[platform::max_char_bytes];
                std::size_t length = platform::reencode_char(code_pages[f], code_pages[t],
                                                             input.bytes, input.length(), out);
                differences.compare(input_name(input.value, input.pair),
                                    windows_reencoded(from, to, input.value, input.pair),
                                    std::string(out, length), bytes_text);
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    harness::Options known("codepage_twins_test");
    harness::wine_options(known.path("dump", dump_exe), wine_tools);
    if (!known.read(argc, argv))
        return 2;
    auto* dump = new WindowsDump;
    WindowsDump::instance = dump;
    ::testing::AddGlobalTestEnvironment(dump);
    return harness::run_tests();
}
