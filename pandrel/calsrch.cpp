#include "calsrch.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <utility>
#include <vector>

#include "messages.h"

namespace {

enum caltype { CAL_BIAS, CAL_FLAT, CAL_WAV, CAL_ORD, CAL_FMT, CAL_STD };

// What a candidate of each type must share with the science exposure, in
// the order the types are searched, and the words of its warnings.
struct calrule {
    caltype type;
    std::string UVES_head::*kindfield; // field that names the kind of exposure
    const char *kind;
    int UVES_params::*requested;
    std::array<int, NCALMAX> UVES_scihead::*list;
    int UVES_scihead::*cnt;
    bool arm_only; // setting compared with the science arm; mode not compared
    bool slit;     // slit width must be the same
    bool startdt;  // start-to-start distance, no overlap test
    const char *name;    // "BIAS"
    const char *plural;  // "BIASes"
    const char *setting; // the overlap warning's last line begins with it
};

const calrule RULES[] = {
    {CAL_BIAS, &UVES_head::type, "bias", &UVES_params::nbias, &UVES_scihead::bias, &UVES_scihead::bias_cnt, true,
     false, false, "BIAS", "BIASes", "Setting"},
    {CAL_FLAT, &UVES_head::type, "flat", &UVES_params::nflat, &UVES_scihead::flat, &UVES_scihead::flat_cnt, false,
     true, false, "FLAT", "FLATs", "Setting"},
    // The WAV warning has always read "tSetting"; callers may match on it.
    {CAL_WAV, &UVES_head::catg, "wav", &UVES_params::nwav, &UVES_scihead::wav, &UVES_scihead::wav_cnt, false, true,
     false, "WAV", "WAVs", "tSetting"},
    {CAL_ORD, &UVES_head::catg, "ord", &UVES_params::nord, &UVES_scihead::ord, &UVES_scihead::ord_cnt, false, false,
     false, "ORD", "ORDs", "Setting"},
    {CAL_FMT, &UVES_head::catg, "fmt", &UVES_params::nfmt, &UVES_scihead::fmt, &UVES_scihead::fmt_cnt, false, false,
     false, "FMT", "FMTs", "Setting"},
    {CAL_STD, &UVES_head::catg, "std", &UVES_params::nstd, &UVES_scihead::std, &UVES_scihead::std_cnt, false, false,
     true, "STD", "STDs", "Setting"},
};

void overlap_warning(const calrule &r, const UVES_head &e, const UVES_head &s)
{
    warnmsg("UVES_calsrch(): %s frame\n\t%s,\n\twhich runs between MJD=%lf-%lf, appears to overlap with "
            "associated science frame\n\t%s\n\twhich runs between MJD=%lf-%lf.\n\t%s time difference relative "
            "to middle of science frame.",
            r.name, e.path.c_str(), e.mjd, e.mjd_end, s.path.c_str(), s.mjd, s.mjd_end, r.setting);
}

void nonefound_warning(const calrule &r, const UVES_head &s)
{
    warnmsg("UVES_calsrch(): No %s found in cal. period for\n\t%s.\n\tIncrease calibration period using -c option",
            r.plural, s.path.c_str());
}

void toofew_warning(const calrule &r, int want, int found, const UVES_head &s)
{
    warnmsg("UVES_calsrch(): %d %s requested but only %d found for\n\t%s", want, r.plural, found, s.path.c_str());
}

// Integer part toward zero; absurd widths are clamped rather than overflow.
int trunc_int(double v)
{
    if (std::isnan(v))
        return 0;
    v = std::trunc(v);
    // Converting a double outside the range of int is undefined, so both ends are tested before
    // the cast.
    if (v >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (v <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(v);
}

// Tenths of the width, at least two digits: 0.8 gives 8.008 and "s08", 1.2 gives 12.012 and "s12".
// The factor just above 10 keeps a product that falls a hair short of a whole number from being
// cut to the one below.
std::string slit_text(double slitw)
{
    char buf[NAMELEN];
    std::snprintf(buf, sizeof buf, "s%2.2d", trunc_int(slitw * 10.01));
    return buf;
}

// First pass: heads, arms, slits and both running numbers, counted with a
// map so that no earlier record is looked at again. Returns the number filled.
int fill_science(const UVES_head *heads, int n, UVES_scihead *sci, int nsci)
{
    std::map<std::pair<std::string, std::string>, int> by_type, by_object;
    int i = 0;
    for (int k = 0; k < n && i < nsci; ++k) {
        if (heads[k].catg != "sci")
            continue;
        UVES_scihead &s = sci[i++];
        s.head = heads[k];
        s.arm = s.head.red ? "red" : "blue";
        s.slit = slit_text(s.head.slitw);
        // A new key starts at 0, so numbering begins at 1 and follows table order: one target
        // taken at settings 437, 860 and 437 gets 1, 1 and 2.
        s.seqno = ++by_type[{s.head.type, s.head.setting}];
        s.seqno_cs = ++by_object[{s.head.object, s.head.setting}];
    }
    return i;
}

// The run of the table that the binary search may use: from the first start
// that is a number (the time sort puts those that are not first) to the end,
// when the starts there ascend. Returns -1 when they do not; the table is then
// scanned whole, as no search could find its windows.
int searchable_from(const UVES_head *heads, int n)
{
    int first = 0;
    while (first < n && std::isnan(heads[first].mjd))
        ++first;
    // Written as a negated <= so that a NaN further down also counts as out of order.
    for (int k = first + 1; k < n; ++k)
        if (!(heads[k - 1].mjd <= heads[k].mjd))
            return -1;
    return first;
}

struct window {
    double lower, upper; // start strictly between the two
    int lo, hi;          // the run of the table that can hold such starts
};

window find_window(const UVES_head *heads, int n, int from, const UVES_head &s, const UVES_params &par)
{
    // With one day before and two after, a science start of 100.5 takes starts strictly between
    // 99.5 and 102.5. The run stays the whole table when no search is possible.
    window w{s.mjd - par.days_before, s.mjd + par.days_after, 0, n};
    if (from < 0)
        return w;
    const UVES_head *begin = heads + from, *end = heads + n;
    // upper_bound skips starts equal to the lower limit and lower_bound stops at the upper one, so
    // both limits are excluded. Subtracting heads, not begin, gives indices into the whole table.
    w.lo = static_cast<int>(
        std::upper_bound(begin, end, w.lower, [](double v, const UVES_head &e) { return v < e.mjd; }) - heads);
    w.hi = static_cast<int>(
        std::lower_bound(begin, end, w.upper, [](const UVES_head &e, double v) { return e.mjd < v; }) - heads);
    // A NaN science start or a reversed window can put hi below lo; this makes the run empty.
    w.hi = std::max(w.hi, w.lo);
    return w;
}

bool candidate(const calrule &r, const UVES_head &e, const UVES_scihead &s)
{
    if (e.*r.kindfield != r.kind || e.biny != s.head.biny || e.binx != s.head.binx)
        return false;
    if (r.arm_only)
        return e.setting == s.arm;
    if (e.setting != s.head.setting || e.mode != s.head.mode)
        return false;
    return !r.slit || e.slitw == s.head.slitw;
}

double timediff(const calrule &r, const UVES_head &e, const UVES_head &s)
{
    if (r.startdt)
        return std::fabs(e.mjd - s.mjd);
    if (s.mjd > e.mjd_end)
        return s.mjd - e.mjd_end;
    if (e.mjd > s.mjd_end)
        return e.mjd - s.mjd_end;
    overlap_warning(r, e, s);
    return std::fabs((e.mjd + e.mjd_end) / 2 - (s.mjd + s.mjd_end) / 2);
}

// Stores the candidates of one type in table order; returns their number.
int collect(const calrule &r, const UVES_head *heads, const window &w, const UVES_scihead &s, calsrch_item *items,
            int cap)
{
    int c = 0;
    for (int k = w.lo; k < w.hi; ++k) {
        const UVES_head &e = heads[k];
        // The start is tested again because an unsorted table is scanned whole.
        if (!(e.mjd > w.lower && e.mjd < w.upper) || !candidate(r, e, s))
            continue;
        // Called only for accepted candidates, since it may print an overlap warning.
        const double dt = timediff(r, e, s.head);
        // A NaN would leave the comparator without an order to sort by.
        items[c] = {std::isnan(dt) ? HUGE_VAL : dt, k};
        // Tested after the store, so items[c] is in range on each pass. Filling the last slot is
        // already fatal: with room for 2000, the 2000th candidate is.
        if (++c >= cap)
            errormsg("UVES_calsrch(): Maximum number of elements in cal. search\n\tarray exceeded. Increase NCALBLK in "
                     "Pandrel");
    }
    return c;
}

void encoder_warning(const UVES_head &e0, const UVES_head &e1, const calsrch_item *items, const UVES_head &s)
{
    // The distances are in days, hence the factor 24. items must still be in sorted order, with
    // the frame passed over at 0.
    warnmsg("UVES_calsrch(): Selected WAV frame\n\t%s,\n\twhich has a time difference of %lf hrs relative to science "
            "frame\n\t%s,\n \trather than WAV frame\n\t%s,\n\twhose time difference is %lf hrs, because\n\tthe former "
            "has the same grating encoder value as the science frame.",
            e1.path.c_str(), items[1].dt * 24, s.path.c_str(), e0.path.c_str(), items[0].dt * 24);
}

// Of the two nearest WAV frames, one at the science exposure's grating
// encoder value goes first.
void prefer_encoder(const UVES_head *heads, const calsrch_item *items, UVES_scihead &s)
{
    const UVES_head &e0 = heads[items[0].ihead], &e1 = heads[items[1].ihead];
    const int g = s.head.enc;
    const bool after0 = e0.mjd >= s.head.mjd_end, after1 = e1.mjd >= s.head.mjd_end;
    bool swap = false;
    // When both match, a frame starting after the science exposure goes before one that does not.
    // If both are on the same side, the start nearer to the exposure wins: the earlier of two
    // later ones, the later of two earlier ones. If only the first matches, or neither, the order
    // stays.
    if (e0.enc == g && e1.enc == g) {
        if (after0 != after1)
            swap = after1;
        else if (after0)
            swap = e1.mjd <= e0.mjd;
        else
            swap = e0.mjd <= e1.mjd;
    } else if (e1.enc == g) {
        swap = true;
        encoder_warning(e0, e1, items, s.head);
    }
    if (!swap)
        return;
    // With one WAV stored, the second nearest replaces the nearest; with two or more they change
    // places.
    s.wav[0] = items[1].ihead;
    if (s.wav_cnt >= 2)
        s.wav[1] = items[0].ihead;
}

void choose(const calrule &r, const UVES_head *heads, calsrch_item *items, int c, UVES_scihead &s,
            const UVES_params &par)
{
    const int want = par.*r.requested;
    s.*r.cnt = 0;
    // Below 0 is taken as 0: nothing of this type, no warning.
    if (want <= 0)
        return;
    if (c == 0) {
        nonefound_warning(r, s.head);
        return;
    }
    if (want > c)
        toofew_warning(r, want, c, s.head);
    std::qsort(items, static_cast<std::size_t>(c), sizeof *items, qsort_calsrch);
    const int count = std::min({want, c, NCALMAX});
    for (int j = 0; j < count; ++j)
        (s.*r.list)[static_cast<std::size_t>(j)] = items[j].ihead;
    s.*r.cnt = count;
    if (r.type == CAL_WAV && c >= 2)
        prefer_encoder(heads, items, s);
    if (r.type == CAL_STD)
        s.stdname = heads[s.std[0]].type;
}

std::vector<calsrch_item> search_array(int ncal)
{
    // Cannot overflow, because the caller limits ncal to INT_MAX / NCALBLK. The room is per type,
    // as each rule starts again at item 0.
    const int size = ncal * NCALBLK;
    std::vector<calsrch_item> items;
    try {
        items.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc &) {
        errormsg("UVES_calsrch(): Could not allocate memory for calibration\n\tsearch array of size %d.", size);
    }
    return items;
}

} // namespace

// Nearest first. Returning a difference as int would cut distances of less than a day to 0 and
// make them look equal.
int qsort_calsrch(const void *a, const void *b)
{
    const double x = static_cast<const calsrch_item *>(a)->dt, y = static_cast<const calsrch_item *>(b)->dt;
    if (x > y)
        return 1;
    if (x == y)
        return 0;
    return -1;
}

int UVES_calsrch(const UVES_head *heads, int n, UVES_scihead *sci, int nsci, const UVES_params *par, int ncal)
{
    // Every count below 0 makes ncal negative; the search then stores nothing.
    ncal = std::clamp(ncal, 0, INT_MAX / NCALBLK);
    std::vector<calsrch_item> items = search_array(ncal);
    const int filled = fill_science(heads, n, sci, nsci);
    // The science records are filled by now, so they are complete even when no calibration is
    // requested.
    if (ncal == 0) // no room, no candidate, no warning
        return 1;
    const int from = searchable_from(heads, n);
    const int cap = static_cast<int>(items.size());
    for (int i = 0; i < filled; ++i) {
        const window w = find_window(heads, n, from, sci[i].head, *par);
        for (const calrule &r : RULES) {
            const int c = collect(r, heads, w, sci[i], items.data(), cap);
            choose(r, heads, items.data(), c, sci[i], *par);
        }
    }
    return 1;
}
