#include "fileask.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "fileopen.h"
#include "input.h"
#include "messages.h"

namespace {

bool is_command(const std::string &name) { return !name.empty() && name[0] == '!'; }

// The user typed "!cmd" at their own terminal: run it there, whatever it returns.
void run_command(const std::string &name)
{
    std::fflush(stdout);
    const int status = std::system(name.c_str() + 1);
    (void)status;
}

// Codes 1 and 2 ask before anything else. True when the name is now one the user
// typed or accepted on the screen; a name only the caller gave is never run.
bool first_question(const char *question, std::string &name, int opt)
{
    if (opt == FASK_ASK)
        get_input(question, "!%s", &name);
    else if (opt == FASK_ASKDEF)
        get_input(question, "%s", &name);
    return opt != FASK_RETRY;
}

bool overwrite_agreed(const std::string &name)
{
    warnmsg("File %s exists!", name.c_str());
    char answer = 'y';
    get_input("Overwrite (y/n)?", "%c", &answer);
    return answer == 'y';
}

} // namespace

void fask_ask_read(const char *question, std::string &name, int opt)
{
    bool shown = first_question(question, name, opt);
    while (access(name.c_str(), R_OK) != 0 || is_command(name)) {
        if (is_command(name) && shown)
            run_command(name);
        else
            nferrormsg("faskropen(): Cannot open file file %s for reading", name.c_str());
        get_input(question, "!%s", &name);
        shown = true;
    }
}

void fask_ask_write(const char *question, std::string &name, int opt)
{
    bool shown = first_question(question, name, opt);
    for (;;) {
        if (is_command(name)) {
            if (shown)
                run_command(name);
        } else if (access(name.c_str(), W_OK) != 0 || overwrite_agreed(name)) {
            return;
        }
        get_input(question, "!%s", &name);
        shown = true;
    }
}
