/*
 * Computes summary statistics and medians of a double array, counting only the elements the mask
 * lets through. stats() takes the plain moments first, adds the weighted fields for a non-zero
 * opt, and adds medians for levels 2 and 3; fields beyond the requested level keep what the caller
 * had in them. Medians are taken on a separate copy of the usable values, so the input arrays are
 * not reordered. A failure is reported by a message and a return of 0, and fields filled before it
 * stay filled.
 */
#include "stats.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "messages.h"

// 0.341344746069 is P(0 < Z < 1) of a standard normal variable, so the values
// between med - k and med + k cover about one sigma each side.
static const double ONESIGMA = 0.341344746069;

// Without a mask every element counts.
static bool usable(const int *sts, int i) { return !sts || sts[i] == 1; }

// Upper or lower rms: a lone deviation is its own size (divisor 1).
static double siderms(double sum, int num)
{
    if (num == 0)
        return 0.0;
    // For 1, 2, 3, 4 the upper deviations are 0.5 and 1.5: sum 2.5, num 2, result sqrt(2.5 / 1).
    return num == 1 ? std::sqrt(sum) : std::sqrt(sum / (num - 1));
}

// Fields 1-5; returns the count of usable elements.
static int stats_moments(const double *dat, const int *sts, int n, statset *out)
{
    out->mean = out->rms = out->rmsu = out->rmsl = out->emean = 0.0;
    double sum = 0.0;
    int count = 0;
    for (int i = 0; i < n; ++i)
        if (usable(sts, i)) {
            sum += dat[i];
            ++count;
        }
    if (count == 0)
        return 0;
    out->mean = sum / count;
    double s = 0.0, su = 0.0, sl = 0.0;
    int nu = 0, nl = 0;
    for (int i = 0; i < n; ++i) {
        if (!usable(sts, i))
            continue;
        const double d = dat[i] - out->mean;
        s += d * d;
        // A value equal to the mean goes to the upper side and raises nu: for 1, 2, 3 nu is 2 and
        // nl is 1.
        if (d >= 0.0) {
            su += d * d;
            ++nu;
        } else {
            sl += d * d;
            ++nl;
        }
    }
    out->rms = count > 1 ? std::sqrt(s / (count - 1)) : 0.0;
    out->rmsu = siderms(su, nu);
    out->rmsl = siderms(sl, nl);
    out->emean = out->rms / std::sqrt(static_cast<double>(count));
    return count;
}

// Fields 6-12 from the weighted sums and the third pass.
static void stats_weighted(const double *dat, const double *sig, const double *csig, const double *wsig,
                           const int *sts, int n, int count, statset *out)
{
    double sw = 0.0, swd = 0.0, ssig = 0.0, se = 0.0, sc = 0.0;
    for (int i = 0; i < n; ++i) {
        if (!usable(sts, i))
            continue;
        // sig is read below even when wsig supplies the weights, so it must not be null here.
        const double s = wsig ? wsig[i] : sig[i];
        // A usable element needs a non-zero sigma: zero makes w infinite and wmean NaN.
        const double w = 1.0 / (s * s);
        sw += w;
        swd += w * dat[i];
        se += sig[i] * sig[i] * w * w;
        if (csig)
            sc += csig[i] * csig[i] * w * w;
        ssig += sig[i];
    }
    out->wmean = swd / sw;
    // When w is 1 / sig^2, se equals sw and sqrt(se) / sw shrinks to 1 / sqrt(sw); weights from
    // wsig break that equality and need the full form.
    out->ewmean = wsig ? std::sqrt(se) / sw : 1.0 / std::sqrt(sw);
    if (csig)
        out->ewmeanc = std::sqrt(sc) / sw;
    out->msig = ssig / count;

    // A separate pass, because the deviations need the final msig and wmean.
    double ss = 0.0, chi = 0.0;
    for (int i = 0; i < n; ++i) {
        if (!usable(sts, i))
            continue;
        const double ds = sig[i] - out->msig;
        ss += ds * ds;
        const double r = (dat[i] - out->wmean) / (csig ? csig[i] : sig[i]);
        chi += r * r;
    }
    out->rmssig = count > 1 ? std::sqrt(ss / (count - 1)) : 0.0;
    out->chisq = chi;
    out->rchisq = count > 1 ? chi / (count - 1) : 0.0;
}

// Levels 2 and 3 without usable data: zeros, and sig is never looked at.
static int stats_empty(int opt, statset *out)
{
    if (opt == 3)
        out->medsig = out->emedsig = 0.0;
    if (opt == 2 || opt == 3)
        out->med = out->emed = 0.0;
    return 1;
}

static int stats_medians(const double *dat, const double *sig, const int *sts, int n, int opt, statset *out)
{
    // median() writes only med and emed, so the sig result passes through them and must be moved
    // out before the dat median overwrites it.
    if (opt == 3) {
        if (!median(sig, sts, n, out, 0)) {
            nferrormsg("stats(): Error returned from median()\n\twhen taking median of sig array");
            return 0;
        }
        out->medsig = out->med;
        out->emedsig = out->emed;
        out->med = out->emed = 0.0;
    }
    if ((opt == 2 || opt == 3) && !median(dat, sts, n, out, 0)) {
        nferrormsg("stats(): Error returned from median()\n\twhen taking median of dat array");
        return 0;
    }
    return 1;
}

int stats(const double *dat, const double *sig, const double *csig, const double *wsig, const int *sts, int n,
          int opt, statset *out)
{
    if (!dat) {
        nferrormsg("stats(): Data array passed as NULL");
        return 0;
    }
    // A negative n is no data at all: no element is read.
    const int count = stats_moments(dat, sts, n > 0 ? n : 0, out);
    // Returning before the sig check lets level 0 run with a null sig.
    if (opt == 0)
        return 1;
    // Cleared before sig is checked, so a null sig leaves these fields at 0 and the medians
    // untouched.
    out->wmean = out->ewmean = out->msig = out->ewmeanc = out->rmssig = out->chisq = out->rchisq = 0.0;
    if (count == 0)
        return stats_empty(opt, out);
    if (!sig) {
        nferrormsg("stats(): Sigma array passed as NULL.\nMust be non-NULL when using opt = %d\t", opt);
        return 0;
    }
    stats_weighted(dat, sig, csig, wsig, sts, n, count, out);
    return stats_medians(dat, sig, sts, n, opt, out);
}

// med and emed from the m sorted usable values t[0..m-1].
static void median_sorted(const double *t, int m, statset *out, int opt)
{
    if (m == 0) {
        out->med = out->emed = 0.0;
        return;
    }
    if (m == 1) {
        out->med = t[0];
        out->emed = 0.0;
        return;
    }
    // The general even formula would have k = 0 here and its terms would cancel to a spread of 0.
    // An opt outside 0 to 2 leaves med as it was but still sets emed.
    if (m == 2) {
        if (opt == 0)
            out->med = (t[0] + t[1]) * 0.5;
        else if (opt == 1)
            out->med = t[0];
        else if (opt == 2)
            out->med = t[1];
        out->emed = std::fabs(t[0] - t[1]) * 0.5;
        return;
    }
    const int c = m / 2;
    // Truncated, and at least 1 since m is 3 or more here. For m = 3, c = 1 and k = 1 reach t[0]
    // and t[2], the very ends of the array.
    const int k = static_cast<int>(m * ONESIGMA);
    if (isodd(m)) {
        out->med = t[c];
        out->emed = (t[c + k] - t[c - k]) * 0.5;
        return;
    }
    if (opt == 0)
        out->med = (t[c - 1] + t[c]) * 0.5;
    else if (opt == 1)
        out->med = t[c - 1];
    else if (opt == 2)
        out->med = t[c];
    // With no middle element, each end is the mean of two neighbours. For 1, 2, 3, 4: c = 2, k =
    // 1, (-1 - 2 + 3 + 4) / 4 = 1.
    out->emed = (-t[c - k - 1] - t[c - k] + t[c + k - 1] + t[c + k]) * 0.25;
}

// One or two elements: no heap, the usable ones taken as they come.
static void median_small(const double *dat, const int *sts, int n, statset *out, int opt)
{
    double v[2];
    int m = 0;
    for (int i = 0; i < n; ++i)
        if (usable(sts, i))
            v[m++] = dat[i];
    // median_sorted() takes t[0] as the lower value for opt 1, so the pair must be in order.
    if (m == 2 && v[0] > v[1])
        std::swap(v[0], v[1]);
    median_sorted(v, m, out, opt);
}

// Only a count of zero or less, or a failed allocation, returns 0. A mask that leaves nothing
// still succeeds, with med and emed 0.
int median(const double *dat, const int *sts, int n, statset *out, int opt)
{
    if (n == 0) {
        nferrormsg("median(): Number of data points passed is zero");
        return 0;
    }
    if (n < 0) {
        nferrormsg("median(): Number of data points passed (=%d) is negative", n);
        return 0;
    }
    if (n <= 2) {
        median_small(dat, sts, n, out, opt);
        return 1;
    }
    // Sized for n, because the usable count is known only after the copy.
    double *t = darray(static_cast<std::uint64_t>(n));
    if (!t) {
        nferrormsg("median(): Cannot allocate memory for temporary\n\tarray of size %d", n);
        return 0;
    }
    int m = 0;
    for (int i = 0; i < n; ++i)
        if (usable(sts, i))
            t[m++] = dat[i];
    if (m >= 1)
        std::qsort(t, static_cast<std::size_t>(m), sizeof(double), qsort_darray);
    median_sorted(t, m, out, opt);
    std::free(t);
    return 1;
}

int isodd(int n) { return n > 0 && n % 2 == 1 ? 1 : 0; }

// Compares instead of subtracting, since a difference such as 0.5 would become 0 as an int.
// Ordering relies on there being no NaN.
int qsort_darray(const void *a, const void *b)
{
    const double x = *static_cast<const double *>(a);
    const double y = *static_cast<const double *>(b);
    if (x > y)
        return 1;
    if (x == y)
        return 0;
    return -1;
}
