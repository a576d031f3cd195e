// The installed Wine, from its files: a few path lookups, and the .rodata section of one
// ntdll.so read, not the whole file (the tool's run takes about a millisecond).
#include "platform/wine-posix.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// As many links as the kernel follows for one path (MAXSYMLINKS).
constexpr int max_links = 40;

bool format_path(char* path, std::size_t capacity, const char* format, const char* a, const char* b = "",
                 const char* c = "")
{
    int length = std::snprintf(path, capacity, format, a, b, c);
    return length >= 0 && static_cast<std::size_t>(length) < capacity;
}

// The folder of the executable file that `path` names once the links that it is are followed.
// Links on the way to it need no resolving: the kernel takes ".." after a link to a folder where
// the link leads, so the layouts below hold from the folder as written.
WineFound resolved_folder(const char* path, char* folder, std::size_t capacity)
{
    char file[PATH_MAX];
    // The kernel follows the links for access() as the loop below does: asked first, a PATH
    // folder without the file costs one call.
    if (!format_path(file, sizeof file, "%s", path) || access(file, X_OK) != 0)
        return WineFound::not_found;
    // Debian's wine is a link to /etc/alternatives/wine, a link to /usr/bin/wine-stable.
    for (int links = 0; links < max_links; ++links) {
        char target[PATH_MAX];
        ssize_t length = readlink(file, target, sizeof target - 1);
        if (length < 0)
            break;
        target[length] = '\0';
        const char* slash = std::strrchr(file, '/');
        if (target[0] != '/' && slash != nullptr) {
            char relative[PATH_MAX];
            int written = std::snprintf(relative, sizeof relative, "%.*s/%s", static_cast<int>(slash - file), file,
                                        target);
            if (written < 0 || static_cast<std::size_t>(written) >= sizeof relative)
                return WineFound::not_found;
            std::memcpy(file, relative, static_cast<std::size_t>(written) + 1);
        } else {
            std::memcpy(file, target, static_cast<std::size_t>(length) + 1);
        }
    }
    const char* slash = std::strrchr(file, '/');
    if (slash == nullptr)
        return format_path(folder, capacity, "%s", ".") ? WineFound::found : WineFound::not_found;
    int written = std::snprintf(folder, capacity, "%.*s", static_cast<int>(slash == file ? 1 : slash - file), file);
    return written >= 0 && static_cast<std::size_t>(written) < capacity ? WineFound::found : WineFound::not_found;
}

WineFound find_in_path(const char* name, char* folder, std::size_t capacity)
{
    const char* list = std::getenv("PATH");
    for (const char* at = list; at != nullptr && *at != '\0';) {
        const char* end = std::strchr(at, ':');
        std::size_t length = end ? static_cast<std::size_t>(end - at) : std::strlen(at);
        char candidate[PATH_MAX];
        // An empty element is the working folder, which is no place to take a Wine from.
        int written = std::snprintf(candidate, sizeof candidate, "%.*s/%s", static_cast<int>(length), at, name);
        if (length > 0 && written > 0 && static_cast<std::size_t>(written) < sizeof candidate &&
            resolved_folder(candidate, folder, capacity) == WineFound::found)
            return WineFound::found;
        at = end ? end + 1 : nullptr;
    }
    return WineFound::not_found;
}

// ---- ELF files (little-endian, as on every machine Debian builds Wine for)

struct Bytes {
    const std::uint8_t* data;
    std::size_t size;

    bool has(std::uint64_t offset, std::uint64_t length) const
    {
        return offset <= size && length <= size - offset;
    }
    std::uint64_t number(std::uint64_t offset, unsigned length) const
    {
        std::uint64_t value = 0;
        for (unsigned i = length; i-- > 0;)
            value = value << 8 | data[offset + i];
        return value;
    }
};

// Reads what there is of `length` bytes at `offset`: fewer at the end of the file, none on an
// error.
std::size_t read_at(int fd, std::uint64_t offset, std::uint8_t* out, std::size_t length)
{
    std::size_t done = 0;
    while (done < length) {
        ssize_t got = pread(fd, out + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return 0;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

enum class ElfClass : std::uint8_t { none, elf32, elf64 };

ElfClass elf_class(const Bytes& file)
{
    if (!file.has(0, 6) || std::memcmp(file.data, "\x7f" "ELF", 4) != 0 || file.data[5] != 1)
        return ElfClass::none;
    return file.data[4] == 1 ? ElfClass::elf32 : file.data[4] == 2 ? ElfClass::elf64 : ElfClass::none;
}

// Where the header's fields and a section header's lie, in each class.
struct ElfLayout {
    unsigned header_size, section_offset_field, word;  // word: the size of an offset
    unsigned entry_size_field;  // e_shentsize; e_shnum and e_shstrndx follow
    unsigned section_file_offset, section_size;  // within a section header
};
constexpr ElfLayout elf32_layout{0x34, 0x20, 4, 0x2e, 0x10, 0x14};
constexpr ElfLayout elf64_layout{0x40, 0x28, 8, 0x3a, 0x18, 0x20};

// More than any ntdll.so has (about 30 sections, names of about 250 bytes).
constexpr std::size_t section_table_capacity = 8192;
constexpr std::size_t section_names_capacity = 4096;

struct Section {
    std::uint64_t offset, size;
};

// The section named `name`, read from the headers alone.
WineFound find_elf_section(int fd, const char* name, Section* found)
{
    std::uint8_t header_bytes[0x40];
    Bytes header{header_bytes, read_at(fd, 0, header_bytes, sizeof header_bytes)};
    ElfClass kind = elf_class(header);
    if (kind == ElfClass::none)
        return WineFound::not_found;
    const ElfLayout& l = kind == ElfClass::elf32 ? elf32_layout : elf64_layout;
    if (!header.has(0, l.header_size))
        return WineFound::not_found;
    std::uint64_t table_offset = header.number(l.section_offset_field, l.word);
    std::uint64_t entry_size = header.number(l.entry_size_field, 2);
    std::uint64_t count = header.number(l.entry_size_field + 2, 2);
    std::uint64_t names_index = header.number(l.entry_size_field + 4, 2);
    if (entry_size < l.section_size + l.word || names_index >= count || count * entry_size > section_table_capacity)
        return WineFound::not_found;
    std::uint8_t table_bytes[section_table_capacity];
    Bytes table{table_bytes, read_at(fd, table_offset, table_bytes, count * entry_size)};
    if (!table.has(0, count * entry_size))
        return WineFound::not_found;
    auto section = [&](std::uint64_t index) {
        std::uint64_t at = index * entry_size;
        return Section{table.number(at + l.section_file_offset, l.word), table.number(at + l.section_size, l.word)};
    };
    Section names_section = section(names_index);
    std::uint8_t names_bytes[section_names_capacity];
    Bytes names{names_bytes, names_section.size < sizeof names_bytes ? names_section.size : sizeof names_bytes};
    names.size = read_at(fd, names_section.offset, names_bytes, names.size);
    std::size_t name_length = std::strlen(name) + 1;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t name_offset = table.number(i * entry_size, 4);
        if (names.has(name_offset, name_length) && std::memcmp(names.data + name_offset, name, name_length) == 0) {
            *found = section(i);
            return WineFound::found;
        }
    }
    return WineFound::not_found;
}

bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

constexpr char version_tag[] = "wine-";
constexpr std::size_t version_tag_length = sizeof version_tag - 1;
// A match starts so far before a chunk's end at most and is still seen whole in the next chunk.
constexpr std::size_t version_overlap = 16;

// The first "wine-" followed by digits and a '.' that starts in `text`, which must reach far
// enough beyond it.
WineFound version_in(const Bytes& text, unsigned* major)
{
    const std::uint8_t* end = text.data + text.size;
    for (const std::uint8_t* at = text.data; static_cast<std::size_t>(end - at) > version_tag_length;) {
        at = static_cast<const std::uint8_t*>(memmem(at, static_cast<std::size_t>(end - at), version_tag,
                                                     version_tag_length));
        if (at == nullptr)
            break;
        at += version_tag_length;
        unsigned number = 0;
        const std::uint8_t* digit = at;
        for (; digit != end && is_digit(*digit) && number < 1000; ++digit)
            number = number * 10 + (*digit - '0');
        if (digit != at && digit != end && *digit == '.') {
            *major = number;
            return WineFound::found;
        }
    }
    return WineFound::not_found;
}

// Through .rodata a chunk at a time, each overlapping the one before: the string lies in the first
// 32 KiB of every ntdll.so that Debian 12 and 13 ship.
WineFound version_in_section(int fd, const Section& rodata, unsigned* major)
{
    std::uint8_t chunk[32768];
    for (std::uint64_t at = 0; at < rodata.size; at += sizeof chunk - version_overlap) {
        std::uint64_t left = rodata.size - at;
        std::size_t length = read_at(fd, rodata.offset + at, chunk, left < sizeof chunk ? left : sizeof chunk);
        if (version_in(Bytes{chunk, length}, major) == WineFound::found)
            return WineFound::found;
        if (length < sizeof chunk)
            break;
    }
    return WineFound::not_found;
}

// The width of the ELF program at `path`.
WineFound elf_width(const char* path, wine::ServerWidth* width)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return WineFound::not_found;
    std::uint8_t header[6];
    std::size_t got = read_at(fd, 0, header, sizeof header);
    close(fd);
    ElfClass kind = elf_class(Bytes{header, got});
    if (kind == ElfClass::none)
        return WineFound::not_found;
    *width = kind == ElfClass::elf32 ? wine::ServerWidth::bits32 : wine::ServerWidth::bits64;
    return WineFound::found;
}

// Where Wine's builds keep ntdll.so, from the loader's folder: Debian's from /usr/bin (the
// wrapper script) and from /usr/lib/wine (the loader itself), and the upstream layouts.
constexpr const char* ntdll_layouts[] = {
    "%s/../lib/%s/wine/%s-unix/ntdll.so",
    "%s/../%s/wine/%s-unix/ntdll.so",
    "%s/../lib/wine/%.0s%s-unix/ntdll.so",
    "%s/../lib64/wine/%.0s%s-unix/ntdll.so",
};

struct WineArchitecture {
    const char* multiarch;
    const char* unix_folder;
};
constexpr WineArchitecture wine_architectures[] = {
    {"x86_64-linux-gnu", "x86_64"},
    {"i386-linux-gnu", "i386"},
    {"aarch64-linux-gnu", "aarch64"},
    {"arm-linux-gnueabihf", "arm"},
};

}  // namespace

WineFound find_loader_folder(char* folder, std::size_t capacity)
{
    const char* loader = std::getenv("WINELOADER");
    if (loader != nullptr && *loader != '\0')
        return resolved_folder(loader, folder, capacity);
    return find_in_path("wine", folder, capacity);
}

WineFound wine_version_in_file(const char* path, unsigned* major)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return WineFound::not_found;
    // A FIFO or a folder there opens without blocking, and reads as no ELF file.
    Section rodata;
    WineFound found = find_elf_section(fd, ".rodata", &rodata) == WineFound::found
                          ? version_in_section(fd, rodata, major)
                          : WineFound::not_found;
    close(fd);
    return found;
}

WineFound wine_version_beside(const char* loader_folder, unsigned* major)
{
    for (const WineArchitecture& architecture : wine_architectures) {
        for (const char* layout : ntdll_layouts) {
            char path[PATH_MAX];
            if (format_path(path, sizeof path, layout, loader_folder, architecture.multiarch,
                            architecture.unix_folder) &&
                wine_version_in_file(path, major) == WineFound::found)
                return WineFound::found;
        }
    }
    return WineFound::not_found;
}

WineFound server_width_beside(const char* loader_folder, wine::ServerWidth* width)
{
    struct Server {
        const char* layout;
        wine::ServerWidth width;
    };
    // In the order that Debian's script tries them, beside the loader, then in lib/wine.
    static constexpr Server debian_servers[] = {
        {"%s/wineserver64", wine::ServerWidth::bits64},
        {"%s/wineserver32", wine::ServerWidth::bits32},
        {"%s/../lib/wine/wineserver64", wine::ServerWidth::bits64},
        {"%s/../lib/wine/wineserver32", wine::ServerWidth::bits32},
    };
    for (const Server& server : debian_servers) {
        char path[PATH_MAX];
        // Debian's script asks no more than test -x.
        if (format_path(path, sizeof path, server.layout, loader_folder) && access(path, X_OK) == 0) {
            *width = server.width;
            return WineFound::found;
        }
    }
    char path[PATH_MAX];
    return format_path(path, sizeof path, "%s/wineserver", loader_folder) ? elf_width(path, width)
                                                                          : WineFound::not_found;
}

WineRules rules_of_version(unsigned major)
{
    return major >= 10 ? WineRules::wine10 : WineRules::wine8;
}

WineFound installed_wine_version(unsigned* major)
{
    char folder[PATH_MAX];
    return find_loader_folder(folder, sizeof folder) == WineFound::found
               ? wine_version_beside(folder, major)
               : WineFound::not_found;
}

WineRules installed_wine_rules()
{
    unsigned major;
    return installed_wine_version(&major) == WineFound::found ? rules_of_version(major)
                                                              : default_wine_rules;
}

wine::ServerWidth look_up_server_width()
{
    char folder[PATH_MAX];
    wine::ServerWidth width;
    if (find_loader_folder(folder, sizeof folder) == WineFound::found &&
        server_width_beside(folder, &width) == WineFound::found)
        return width;
    return default_server_width;
}

wine::ServerWidth installed_server_width()
{
    static const wine::ServerWidth width = look_up_server_width();
    return width;
}

}  // namespace platform
