// envpeek: reports how the current user's TEMP setting is stored in the registry, as one
// record line "Environment","TEMP",<type>,"<data>", or a message and exit status 1.
#include <clocale>
#include <cstdlib>

#include "envpeek/lookup.h"
#include "output/wide_stdio.h"
#include "platform/start.h"
#include "registry/registry.h"

using namespace envpeek;
using namespace registry;

extern "C" int wmain(int, char16_t*[], char16_t*[])
{
    wide::_wsetlocale(LC_ALL, u"");

    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key_name, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        wide::_putws(u"レジストリのキーが開けませんでした。");
        exit(1);
    }

    // One unit beyond what the query may fill: it does not promise a terminator, so the text
    // is ended after the bytes it returned, whatever the buffer held before.
    char16_t data[data_capacity / sizeof(char16_t) + 1];
    DWORD type;
    DWORD size = data_capacity;
    if (RegQueryValueExW(key, value_name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) !=
        ERROR_SUCCESS) {
        wide::_putws(u"エントリーが見つかりませんでした。");
        exit(1);
    }
    data[size / sizeof(char16_t)] = u'\0';

    if (type == REG_SZ)
        wide::wprintf(u"\"%s\",\"%s\",REG_SZ,\"%s\"\n", key_name, value_name, data);
    else if (type == REG_EXPAND_SZ)
        wide::wprintf(u"\"%s\",\"%s\",REG_EXPAND_SZ,\"%s\"\n", key_name, value_name, data);

    RegCloseKey(key);
    return 0;
}
