// The POSIX start-up: hands wmain UTF-16 copies of the argument and environment vectors, as the
// Windows C runtime does.
