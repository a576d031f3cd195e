// libFuzzer target: arbitrary bytes as a prefix's user.reg (and system.reg). The reader does what
// the tool does: the prefix's architecture, then "Environment" opened and "TEMP" queried, first for
// its size and then into the tool's 1024-byte buffer. The answers must agree with each other and
// must not change when the reader's own buffer shrinks from the tool's 64 KiB to a few bytes, nor
// on any scan path (registry/scan.h) this processor has from the plain one's.
//
// The input's last two bytes, where it has more than two, also make the file change while it is
// read, as a writer may rewrite it: after the reader's Nth read (the first byte) the file is cut to
// its first part (the second byte, in 256ths). Whatever the reader then answers, it must not read
// outside its buffer, overflow or hang: the sanitizers and libFuzzer's timeout judge that run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "envpeek/lookup.h"
#include "tests/registry/memory_source.h"
#include "registry/scan.h"

namespace {

constexpr hive::Text key = hive::text_of(envpeek::key_name);
constexpr hive::Text value = hive::text_of(envpeek::value_name);

std::uint8_t large[hive::tool_buffer_size];
std::uint8_t small[5];
const hive::Buffer tool_buffer{large, sizeof large};
const hive::Buffer tiny_buffer{small, sizeof small};

constexpr std::size_t data_capacity = envpeek::data_capacity;

struct Answer {
    hive::Status arch_found;
    hive::Arch arch;
    hive::Reading sized;
    hive::Reading read;
    std::uint8_t data[data_capacity];

    bool copied() const { return read.query == hive::Status::ok && read.value.size <= sizeof data; }
};

void look_up(const hive::Source& source, const hive::Buffer& buffer, Answer* answer)
{
    // The same bytes as the prefix's system.reg, for the architecture that user.reg must name.
    answer->arch_found = hive::find_arch(source, buffer, wine::ServerWidth::bits64, &answer->arch);
    answer->sized = hive::read_value(source, buffer, answer->arch, key, value, nullptr, 0);
    answer->read = hive::read_value(source, buffer, answer->arch, key, value, answer->data, sizeof answer->data);
}

bool same_reading(const hive::Reading& a, const hive::Reading& b)
{
    if (a.open != b.open || (a.open == hive::Status::ok && a.query != b.query))
        return false;
    bool valued = a.open == hive::Status::ok && a.query == hive::Status::ok;
    return !valued || (a.value.type == b.value.type && a.value.size == b.value.size);
}

bool agree(const Answer& a, const Answer& b)
{
    if (a.arch_found != b.arch_found || a.arch != b.arch)
        return false;
    if (!same_reading(a.sized, b.sized) || !same_reading(a.read, b.read))
        return false;
    return !a.copied() || std::memcmp(a.data, b.data, a.read.value.size) == 0;
}

// A query of the size and one of the data, on the same file, tell the same.
bool consistent(const Answer& a) { return same_reading(a.sized, a.read); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    static Answer plain;
    static Answer tool;
    static Answer tiny;
    const hive::MemorySource source(bytes, size);
    // The plain path comes first: its answer is the one the wide paths must give.
    for (hive::ScanPath path : {hive::ScanPath::plain, hive::ScanPath::sse2, hive::ScanPath::avx2}) {
        if (!hive::use_scan_path(path))
            continue;
        look_up(source, tool_buffer, &tool);
        look_up(source, tiny_buffer, &tiny);
        if (path == hive::ScanPath::plain)
            plain = tool;
        if (!consistent(tool) || !agree(tool, plain) || !agree(tool, tiny))
            std::abort();
    }
    hive::use_scan_path(hive::best_scan_path());
    if (size <= 2)
        return 0;
    std::size_t file = size - 2;
    static std::uint8_t data[data_capacity];
    for (const hive::Buffer& buffer : {tool_buffer, tiny_buffer}) {
        const hive::SwitchingSource changing(hive::MemorySource(bytes, file),
                                             hive::MemorySource(bytes, file * bytes[file + 1] / 256), bytes[file]);
        hive::read_value(changing, buffer, hive::Arch::win32, key, value, data, sizeof data);
    }
    return 0;
}
