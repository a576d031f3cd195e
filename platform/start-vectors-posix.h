// The vectors that the POSIX start-up hands wmain, from one of two files that the build links
// with it: start-vectors-posix.cpp makes UTF-16 copies of the process's own, as the Windows
// runtime does, for an entry function that reads them; start-no-vectors-posix.cpp, for one that
// reads neither, hands it an argument count of 0 and two vectors of nothing but their null
// pointer.
#pragma once

struct WideVectors {
    int argc;
    char16_t** argv;
    char16_t** envp;
};

// False when there is no room for them.
bool make_wide_vectors(int argc, char** argv, char** envp, WideVectors* vectors);
