// The list loop both reference programs share: each first word of a list
// line is handed to visit, in order.
#pragma once

#include <cstdio>
#include <cstring>

template <typename Visit> int each_listed(int argc, char **argv, Visit visit)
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
    while (std::fgets(line, sizeof line, list)) {
        line[std::strcspn(line, " \t\n")] = '\0';
        if (*line && !visit(line)) {
            std::fclose(list);
            return 1;
        }
    }
    std::fclose(list);
    return 0;
}
