// The tool's entry function, as the Windows C runtime's wide console start-up calls it: the
// argument count, and the argument and environment vectors as UTF-16 strings, each ended by a
// null pointer. Returns the exit status. The POSIX start-up hands an entry function that reads
// neither vector (the tool's) a count of 0 and empty ones: platform/start-vectors-posix.h.
#pragma once

extern "C" int wmain(int argc, char16_t* argv[], char16_t* envp[]);
