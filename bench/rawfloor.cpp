// The raw floor: open each file of a list and read its header blocks up to END
// with plain POSIX reads. What reading those bytes costs at all.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

static bool has_end(const char *block)
{
    for (int card = 0; card < 36; ++card)
        if (std::strncmp(block + card * 80, "END     ", 8) == 0)
            return true;
    return false;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LIST\n", argv[0]);
        return 2;
    }
    std::FILE *list = std::fopen(argv[1], "r");
    if (!list) {
        std::perror(argv[1]);
        return 1;
    }
    char line[4096];
    long files = 0, blocks = 0;
    while (std::fgets(line, sizeof line, list)) {
        line[std::strcspn(line, " \t\n")] = '\0';
        if (!*line)
            continue;
        const int fd = open(line, O_RDONLY);
        if (fd < 0) {
            std::perror(line);
            return 1;
        }
        char block[2880];
        while (read(fd, block, sizeof block) == static_cast<ssize_t>(sizeof block)) {
            ++blocks;
            if (has_end(block))
                break;
        }
        close(fd);
        ++files;
    }
    std::fclose(list);
    std::printf("%ld files, %ld header blocks\n", files, blocks);
    return 0;
}
