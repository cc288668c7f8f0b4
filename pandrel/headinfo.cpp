#include "headinfo.h"

#include "messages.h"
#include "outfile.h"

// The temperature of the exposure's arm: a bias names its arm in its
// setting, every other exposure in its red flag.
static double armtemp(const UVES_head &h)
{
    if (h.setting.compare(0, 4, "blue") == 0)
        return h.temp1;
    if (h.setting.compare(0, 3, "red") == 0)
        return h.temp2;
    return h.red == 1 ? h.temp2 : h.temp1;
}

int UVES_wheadinfo(const UVES_head *heads, int n, const std::string &name)
{
    outfile out = outopen("Header info. output file?", name,
                          "UVES_wheadinfo(): Cannot open header info output\n\tfile %s for writing", name.c_str());
    for (int i = 0; i < n; ++i) {
        const UVES_head &h = heads[i];
        outprintf(out, "%-36s  %-15.15s  %-3.3s  %-4.4s  %-4.4s  %7.2lf  %dx%d  %4.1lf  %.8lf  %4.1lf  %5.1lf  %d\n",
                  h.file.c_str(), h.type.c_str(), h.catg.c_str(), h.mode.c_str(), h.setting.c_str(), h.exptime,
                  h.biny, h.binx, h.slitw, h.mjd, armtemp(h), h.sens26, h.enc);
    }
    outclose(out);
    return 1;
}
