// The vectors for an entry function that reads neither, as the tool's: none, so that the start-up
// costs nothing per argument or variable (a copy of the environment is most of what it did).
#include "platform/start-vectors-posix.h"

namespace {

char16_t* no_strings[] = {nullptr};

}  // namespace

bool make_wide_vectors(int, char**, char**, WideVectors* vectors)
{
    *vectors = {0, no_strings, no_strings};
    return true;
}
