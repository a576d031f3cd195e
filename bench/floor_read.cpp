// The floor of reading a hive: the file read once from start to end in the tool's buffer size,
// with memchr going from one '[' to the next as the tool's scan does. floor_read <file>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

int main(int argc, char** argv)
{
    static char buffer[64 * 1024];
    int fd = argc == 2 ? open(argv[1], O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0)
        return 1;
    unsigned long brackets = 0;
    for (;;) {
        ssize_t count = read(fd, buffer, sizeof buffer);
        if (count < 0)
            return 1;
        if (count == 0)
            break;
        const char* end = buffer + count;
        for (const char* at = buffer;
             (at = static_cast<const char*>(std::memchr(at, '[', end - at))); ++at)
            ++brackets;
    }
    // Used, so that the scan is not optimised away.
    return brackets == 0 ? 2 : 0;
}
