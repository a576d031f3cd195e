// The registry calls of Windows (under Wine, its registry) on one key and value of
// HKEY_CURRENT_USER, for the hive tables' Wine leg (hive_wine.cpp):
//   registry_probe KEY VALUE
// each as UTF-16 code units in hex (4 digits a unit), "-" for none (a null pointer); prints
// "open STATUS" and, where the key opened, " query STATUS type TYPE data HEX" with the bytes the
// query returned into a 4 MiB buffer, as the native tables' lookup makes it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool units_of(const char* hex, std::wstring* units)
{
    std::string digits(hex);
    if (digits.size() % 4 != 0)
        return false;
    for (std::size_t i = 0; i < digits.size(); i += 4)
        units->push_back(
            static_cast<wchar_t>(std::strtoul(digits.substr(i, 4).c_str(), nullptr, 16)));
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::wstring key, value;
    if (argc != 3 || (std::string(argv[1]) != "-" && !units_of(argv[1], &key)) ||
        (std::string(argv[2]) != "-" && !units_of(argv[2], &value))) {
        std::fprintf(stderr, "usage: registry_probe KEY VALUE (UTF-16 in hex, or -)\n");
        return 2;
    }
    HKEY opened;
    LONG status =
        RegOpenKeyExW(HKEY_CURRENT_USER, std::string(argv[1]) == "-" ? nullptr : key.c_str(), 0,
                      KEY_READ, &opened);
    std::printf("open %ld", status);
    if (status == ERROR_SUCCESS) {
        std::vector<BYTE> data(4 << 20);
        DWORD type = 0;
        DWORD size = static_cast<DWORD>(data.size());
        status = RegQueryValueExW(opened, std::string(argv[2]) == "-" ? nullptr : value.c_str(),
                                  nullptr, &type, data.data(), &size);
        std::printf(" query %ld type %lu data ", status, type);
        for (DWORD i = 0; status == ERROR_SUCCESS && i < size; ++i)
            std::printf("%02x", data[i]);
        RegCloseKey(opened);
    }
    std::printf("\n");
    return 0;
}
