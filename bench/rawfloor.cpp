// The raw floor: open each file of a list and read its header blocks up to END
// with plain POSIX reads. What reading those bytes costs at all.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "eachlisted.h"

static bool has_end(const char *block)
{
    for (int card = 0; card < 36; ++card)
        if (std::strncmp(block + card * 80, "END     ", 8) == 0)
            return true;
    return false;
}

int main(int argc, char **argv)
{
    long files = 0, blocks = 0;
    const int rc = each_listed(argc, argv, [&](const char *name) {
        const int fd = open(name, O_RDONLY);
        if (fd < 0) {
            std::perror(name);
            return false;
        }
        char block[2880];
        while (read(fd, block, sizeof block) == static_cast<ssize_t>(sizeof block)) {
            ++blocks;
            if (has_end(block))
                break;
        }
        close(fd);
        ++files;
        return true;
    });
    if (rc == 0)
        std::printf("%ld files, %ld header blocks\n", files, blocks);
    return rc;
}
