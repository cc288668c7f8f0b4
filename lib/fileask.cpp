#include "fileask.h"

#include "messages.h"

// Interactive opening is not in this build yet.
void fask_ask_read(const char *, std::string &, int opt)
{
    errormsg("faskropen(): Unknown option: %d", opt);
}

void fask_ask_write(const char *, std::string &, int opt)
{
    errormsg("faskwopen(): Unknown option: %d", opt);
}
