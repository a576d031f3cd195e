// The hives that the differential run against Wine draws (tests/twins), read through buffers of
// a few bytes and through the tool's, on each scan path: the scans that pass over most of a hive
// within the tool's buffer must read it as the grammar does line by line, where every line
// crosses a buffer's edge, and as plain code does.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/registry/memory_source.h"
#include "registry/scan.h"
#include "tests/harness/files.h"
#include "tests/registry/scan_paths.h"
#include "tests/twins/hive_generator.h"

namespace {

constexpr hive::Text key = hive::text_of(u"Environment");
constexpr hive::Text value = hive::text_of(u"TEMP");

// What a program sees: the prefix's architecture, the open, the query, the value and its data.
std::string reading_of(const std::string& file, std::size_t buffer_size)
{
    std::string storage(buffer_size, '\0');
    const hive::Buffer buffer{reinterpret_cast<std::uint8_t*>(storage.data()), storage.size()};
    const hive::MemorySource source(file.data(), file.size());
    hive::Arch arch;
    hive::Status arch_found = hive::find_arch(source, buffer, wine::ServerWidth::bits64, &arch);
    std::uint8_t data[1024];
    hive::Reading r = hive::read_value(source, buffer, arch, key, value, data, sizeof data);
    std::string out = std::to_string(static_cast<int>(arch_found)) + " " +
                      std::to_string(static_cast<int>(arch)) + " " +
                      std::to_string(static_cast<int>(r.open)) + " " +
                      std::to_string(static_cast<int>(r.query));
    if (r.open != hive::Status::ok || r.query != hive::Status::ok)
        return out;
    out += " " + std::to_string(r.value.type) + " " + std::to_string(r.value.size) + " ";
    if (r.value.size <= sizeof data)
        out.append(reinterpret_cast<const char*>(data), r.value.size);
    return out;
}

// Each scan path reads every hive as the plain one does with the tool's buffer.
class GeneratedHives : public test::OnEachScanPath {};

TEST_P(GeneratedHives, ReadAlikeThroughAnyBuffer)
{
    std::string example;
    ASSERT_TRUE(harness::read_file(EXAMPLE_USER_REG, example));
    for (std::uint64_t index = 0; index < 3000; ++index) {
        std::string file = twins::generate_hive(1, index, example);
        hive::use_scan_path(hive::ScanPath::plain);
        std::string plain = reading_of(file, hive::tool_buffer_size);
        hive::use_scan_path(GetParam());
        for (std::size_t size :
             {std::size_t{5}, std::size_t{64}, std::size_t{4099}, hive::tool_buffer_size}) {
            ASSERT_EQ(reading_of(file, size), plain)
                << "hive " << index << " of seed 1, a buffer of " << size << " bytes";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, GeneratedHives, testing::ValuesIn(test::scan_paths), test::scan_path_name);

}  // namespace
