// libFuzzer target: arbitrary bytes as a prefix's user.reg (and system.reg). The reader looks up
// what the tool does, "Environment", whether it is a link, and "TEMP", asking first for the size
// and then with the tool's 1024-byte buffer; the two answers must agree, and must not change
// when the reader's own buffer shrinks from the tool's 64 KiB to a few bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "registry/memory_source.h"

namespace {

constexpr char16_t key_name[] = u"Environment";
constexpr char16_t value_name[] = u"TEMP";
constexpr hive::Text key{key_name, sizeof key_name / sizeof key_name[0] - 1};
constexpr hive::Text value{value_name, sizeof value_name / sizeof value_name[0] - 1};

std::uint8_t large[hive::tool_buffer_size];
std::uint8_t small[5];

struct Answer {
    hive::Arch arch;
    hive::Status key;
    hive::Status linked;
    hive::Link link;
    std::uint8_t target[256];
    hive::Status asked;
    hive::Value sized;
    hive::Status got;
    hive::Value read;
    std::uint8_t data[1024];
};

void look_up(const hive::Source& source, const hive::Buffer& buffer, Answer* answer)
{
    // The same bytes as the prefix's system.reg, for the architecture that user.reg must name.
    answer->arch = hive::find_arch(source, buffer);
    hive::Section section;
    answer->key = hive::find_key(source, buffer, key, answer->arch, &section);
    if (answer->key != hive::Status::ok)
        return;
    answer->linked = hive::find_link(source, buffer, section, key, answer->target, sizeof answer->target, &answer->link);
    answer->asked = hive::find_value(source, buffer, section, key, value, nullptr, 0, &answer->sized);
    answer->got = hive::find_value(source, buffer, section, key, value, answer->data, sizeof answer->data,
                                   &answer->read);
}

bool same_value(hive::Status status, const hive::Value& a, const hive::Value& b)
{
    return status != hive::Status::ok || (a.type == b.type && a.size == b.size);
}

bool same_link(const Answer& a, const Answer& b)
{
    if (a.linked != b.linked)
        return false;
    if (a.linked != hive::Status::ok)
        return true;
    const hive::Link& x = a.link;
    const hive::Link& y = b.link;
    if (x.is_link != y.is_link || x.has_target != y.has_target || (x.is_link && x.size != y.size))
        return false;
    return !x.is_link || !x.has_target || std::memcmp(a.target, b.target, x.size) == 0;
}

bool agree(const Answer& a, const Answer& b)
{
    if (a.arch != b.arch || a.key != b.key)
        return false;
    if (a.key != hive::Status::ok)
        return true;
    if (!same_link(a, b))
        return false;
    if (a.asked != b.asked || a.got != b.got || !same_value(a.asked, a.sized, b.sized) ||
        !same_value(a.got, a.read, b.read))
        return false;
    bool copied = a.got == hive::Status::ok && a.read.size <= sizeof a.data;
    return !copied || std::memcmp(a.data, b.data, a.read.size) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const hive::MemorySource source(bytes, size);
    static Answer tool;
    static Answer tiny;
    look_up(source, hive::Buffer{large, sizeof large}, &tool);
    look_up(source, hive::Buffer{small, sizeof small}, &tiny);
    bool consistent = tool.key != hive::Status::ok || (tool.asked == tool.got && same_value(tool.got, tool.sized, tool.read));
    if (!consistent || !agree(tool, tiny))
        std::abort();
    return 0;
}
