#include "registry/decode.h"

namespace hive {

// Finds the end of a string whose units are no longer wanted.
Ending skip_string(Cursor& in, int terminator)
{
    auto discard = [](char16_t) { return true; };
    return decode_string(in, terminator, discard);
}

}  // namespace hive
