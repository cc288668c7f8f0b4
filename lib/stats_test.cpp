/*
 * Pins what stats() and median() write and, just as much, what they leave alone. Each record
 * starts out with -99 in all its fields, so a field still at -99 shows that the call did not touch
 * it. Messages are captured from standard error and compared with their prefix, which holds the
 * program name set by the fixture. The expected numbers come from arrays short enough to work out
 * by hand.
 */
#include "stats.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "messages.h"

namespace {

// Every field set to a value no routine writes, to see which ones change.
statset filled(double v = -99.0)
{
    statset s;
    for (double *f : {&s.mean, &s.rms, &s.rmsu, &s.rmsl, &s.emean, &s.wmean, &s.ewmean, &s.msig, &s.ewmeanc,
                      &s.rmssig, &s.chisq, &s.rchisq, &s.med, &s.emed, &s.medsig, &s.emedsig})
        *f = v;
    return s;
}

// The order must stay that of the declaration in statset: the loops below take indices 0 to 4 as
// the moments, 5 to 11 as the weighted fields and 12 to 15 as the medians.
std::vector<double> fields(const statset &s)
{
    return {s.mean,   s.rms,    s.rmsu,  s.rmsl,  s.emean, s.wmean, s.ewmean, s.msig,
            s.ewmeanc, s.rmssig, s.chisq, s.rchisq, s.med,   s.emed,  s.medsig, s.emedsig};
}

// The bell, program name and severity that come before the message text.
const std::string ERR = "\astats_test: ERROR: ";

class Stats : public testing::Test {
  protected:
    void SetUp() override { set_progname("stats_test"); }
};

TEST_F(Stats, LevelZeroMoments)
{
    // For 1, 2, 3, 4 the squared deviations sum to 5, so rms is sqrt(5 / 3) and emean is that over
    // sqrt(4). For 1, 2 each side has one deviation of 0.5, which siderms() returns as it is.
    const struct {
        std::vector<double> dat;
        std::vector<int> mask;  // empty: no mask
        double mean, rms, rmsu, rmsl, emean;
    } cases[] = {
        {{1, 2, 3, 4}, {}, 2.5, std::sqrt(5.0 / 3), std::sqrt(2.5), std::sqrt(2.5), std::sqrt(5.0 / 3) / 2},
        {{7.5}, {}, 7.5, 0, 0, 0, 0},
        {{1, 2}, {}, 1.5, std::sqrt(0.5), 0.5, 0.5, 0.5},
        // Only elements 0 and 3 are exactly 1 in the mask.
        {{1, 100, -50, 2}, {1, 0, 2, 1}, 1.5, std::sqrt(0.5), 0.5, 0.5, 0.5},
        {{4, 9}, {-1, 1}, 9, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        statset s = filled();
        const int *mask = c.mask.empty() ? nullptr : c.mask.data();
        // The null sig must not matter at level 0.
        ASSERT_EQ(stats(c.dat.data(), nullptr, nullptr, nullptr, mask, static_cast<int>(c.dat.size()), 0, &s), 1);
        EXPECT_DOUBLE_EQ(s.mean, c.mean);
        EXPECT_DOUBLE_EQ(s.rms, c.rms);
        EXPECT_DOUBLE_EQ(s.rmsu, c.rmsu);
        EXPECT_DOUBLE_EQ(s.rmsl, c.rmsl);
        EXPECT_DOUBLE_EQ(s.emean, c.emean);
        // Level 0 writes nothing beyond the first five fields.
        const std::vector<double> f = fields(s);
        for (std::size_t i = 5; i < f.size(); ++i)
            EXPECT_EQ(f[i], -99.0) << "field " << i + 1;
    }
}

TEST_F(Stats, NoUsableDataGivesZerosWithoutSigma)
{
    const double dat[] = {3, 4, 5};
    // None of these is exactly 1, so n = 3 has elements but no usable one, while 0 and -4 reach
    // the same result without a mask.
    const int none[] = {0, 2, -1};
    for (int opt : {0, 3}) {
        for (int n : {3, 0, -4}) {
            statset s = filled();
            testing::internal::CaptureStderr();
            // A negative n reads nothing: a single-element array is enough.
            EXPECT_EQ(stats(n < 0 ? dat + 2 : dat, nullptr, nullptr, nullptr, n == 3 ? none : nullptr, n, opt, &s), 1);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            const std::vector<double> f = fields(s);
            // Level 0 clears the five moments; level 3 clears all sixteen fields.
            const std::size_t zeroed = opt == 0 ? 5 : 16;
            for (std::size_t i = 0; i < f.size(); ++i)
                EXPECT_EQ(f[i], i < zeroed ? 0.0 : -99.0) << "opt " << opt << " n " << n << " field " << i + 1;
        }
    }
    // Level 1 zeroes 6-12 and leaves the medians; level 2 also zeroes med and emed.
    statset s1 = filled(), s2 = filled();
    EXPECT_EQ(stats(dat, nullptr, nullptr, nullptr, none, 3, 1, &s1), 1);
    EXPECT_EQ(stats(dat, nullptr, nullptr, nullptr, none, 3, 2, &s2), 1);
    EXPECT_EQ(s1.rchisq, 0.0);
    EXPECT_EQ(s1.med, -99.0);
    EXPECT_EQ(s2.med, 0.0);
    EXPECT_EQ(s2.emed, 0.0);
    EXPECT_EQ(s2.medsig, -99.0);
}

TEST_F(Stats, NullArrays)
{
    statset s = filled();
    testing::internal::CaptureStderr();
    // Null data is refused before the moments are cleared, so the whole record stays at -99.
    EXPECT_EQ(stats(nullptr, nullptr, nullptr, nullptr, nullptr, 3, 0, &s), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ERR + "stats(): Data array passed as NULL\n");
    for (double f : fields(s))
        EXPECT_EQ(f, -99.0);

    const double dat[] = {1, 2, 3, 4};
    // 7 is no defined level, yet like any non-zero opt it needs sig.
    for (int opt : {1, 2, 3, 7}) {
        s = filled();
        testing::internal::CaptureStderr();
        EXPECT_EQ(stats(dat, nullptr, nullptr, nullptr, nullptr, 4, opt, &s), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  ERR + "stats(): Sigma array passed as NULL.\nMust be non-NULL when using opt = " +
                      std::to_string(opt) + "\t\n");
        // The moments are finished before sig is checked, so the mean of 1 to 4 is there despite
        // the failure.
        EXPECT_DOUBLE_EQ(s.mean, 2.5);
        const std::vector<double> f = fields(s);
        for (std::size_t i = 5; i < 12; ++i)
            EXPECT_EQ(f[i], 0.0) << "field " << i + 1;
        EXPECT_EQ(s.med, -99.0);
    }
}

TEST_F(Stats, WeightedFields)
{
    // The sigmas give weights 1, 1 and 0.25: sum 2.25, weighted sum 1 + 2 + 0.75 = 3.75. Around
    // wmean = 5/3 the scaled deviations are -2/3, 1/3 and 2/3, whose squares add up to 1.
    const double dat[] = {1, 2, 3}, sig[] = {1, 1, 2}, ones[] = {1, 1, 1}, twos[] = {2, 2, 2};
    statset s = filled();
    ASSERT_EQ(stats(dat, sig, nullptr, nullptr, nullptr, 3, 1, &s), 1);
    EXPECT_DOUBLE_EQ(s.wmean, 3.75 / 2.25);
    EXPECT_DOUBLE_EQ(s.ewmean, 1 / 1.5);
    EXPECT_DOUBLE_EQ(s.msig, 4.0 / 3);
    EXPECT_EQ(s.ewmeanc, 0.0);
    EXPECT_DOUBLE_EQ(s.rmssig, std::sqrt(1.0 / 3));
    EXPECT_DOUBLE_EQ(s.chisq, 1.0);
    EXPECT_DOUBLE_EQ(s.rchisq, 0.5);
    EXPECT_EQ(s.med, -99.0);

    // Weights from wsig; the error of the mean and chi-square still from sig.
    s = filled();
    // Equal weights make wmean the plain mean 2, and the squared sigmas 1 + 1 + 4 give sqrt(6) /
    // 3. Chi-square is 1 + 0 + (1 / 2)^2 = 1.25.
    ASSERT_EQ(stats(dat, sig, nullptr, ones, nullptr, 3, 1, &s), 1);
    EXPECT_DOUBLE_EQ(s.wmean, 2.0);
    EXPECT_DOUBLE_EQ(s.ewmean, std::sqrt(6.0) / 3);
    EXPECT_DOUBLE_EQ(s.chisq, 1.25);

    // csig replaces sig in chi-square and gives ewmeanc.
    s = filled();
    // With csig 2 everywhere, ewmeanc sums 4 * (1 + 1 + 0.0625) = 8.25, and chi-square is (4 + 1 +
    // 16) / 9 / 4 = 7 / 12.
    ASSERT_EQ(stats(dat, sig, twos, nullptr, nullptr, 3, 1, &s), 1);
    EXPECT_DOUBLE_EQ(s.wmean, 3.75 / 2.25);
    EXPECT_DOUBLE_EQ(s.ewmeanc, std::sqrt(8.25) / 2.25);
    EXPECT_DOUBLE_EQ(s.chisq, 7.0 / 12);

    // One usable value: no divisor count - 1.
    const int one[] = {0, 1, 0};
    s = filled();
    ASSERT_EQ(stats(dat, sig, nullptr, nullptr, one, 3, 1, &s), 1);
    EXPECT_DOUBLE_EQ(s.wmean, 2.0);
    EXPECT_EQ(s.rmssig, 0.0);
    EXPECT_EQ(s.rchisq, 0.0);
}

TEST_F(Stats, MedianLevels)
{
    // Sorted, dat is 1, 2, 3 with spread (3 - 1) / 2 = 1, and sig is 1, 1, 2 with spread (2 - 1) /
    // 2 = 0.5.
    const double dat[] = {3, 1, 2}, sig[] = {1, 2, 1};
    statset s = filled();
    ASSERT_EQ(stats(dat, sig, nullptr, nullptr, nullptr, 3, 2, &s), 1);
    EXPECT_EQ(s.med, 2.0);
    EXPECT_EQ(s.emed, 1.0);
    EXPECT_EQ(s.medsig, -99.0);

    s = filled();
    ASSERT_EQ(stats(dat, sig, nullptr, nullptr, nullptr, 3, 3, &s), 1);
    EXPECT_EQ(s.medsig, 1.0);
    EXPECT_EQ(s.emedsig, 0.5);
    EXPECT_EQ(s.med, 2.0);
    EXPECT_EQ(s.emed, 1.0);

    // An unknown level does what level 1 does.
    statset a = filled(), b = filled();
    ASSERT_EQ(stats(dat, sig, nullptr, nullptr, nullptr, 3, 1, &a), 1);
    ASSERT_EQ(stats(dat, sig, nullptr, nullptr, nullptr, 3, 9, &b), 1);
    ASSERT_EQ(stats(dat, sig, nullptr, nullptr, nullptr, 3, -2, &b), 1);
    EXPECT_EQ(fields(a), fields(b));
}

TEST_F(Stats, Median)
{
    // An opt outside 0 to 2 leaves med at -99 for an even count, yet emed is set. For 1 to 6, c =
    // 3 and k = 2 give (-1 - 2 + 5 + 6) / 4 = 2. The masked rows of four take the heap path but
    // end with two, one or no usable values, so they reach the short cases of median_sorted() from
    // there.
    const struct {
        std::vector<double> dat;
        std::vector<int> mask;
        int opt;
        double med, emed;
    } cases[] = {
        {{3, 1, 2}, {}, 0, 2, 1},
        {{4, 1, 3, 2}, {}, 0, 2.5, 1},
        {{4, 1, 3, 2}, {}, 1, 2, 1},
        {{4, 1, 3, 2}, {}, 2, 3, 1},
        {{4, 1, 3, 2}, {}, 5, -99, 1},
        {{6, 5, 4, 3, 2, 1}, {}, 0, 3.5, 2},
        {{2, 1}, {}, 0, 1.5, 0.5},
        {{2, 1}, {}, 1, 1, 0.5},
        {{2, 1}, {}, 2, 2, 0.5},
        {{2, 1}, {}, 3, -99, 0.5},
        {{8, 5}, {0, 1}, 0, 5, 0},
        {{8, 5}, {0, 0}, 0, 0, 0},
        {{8}, {}, 2, 8, 0},
        {{9, 1, 5, 7}, {1, 0, 0, 1}, 1, 7, 1},
        {{9, 1, 5, 7}, {0, 0, 0, 2}, 0, 0, 0},
        {{9, 1, 5, 7}, {0, 0, 1, 2}, 0, 5, 0},
    };
    for (const auto &c : cases) {
        // The copy is what median() sees, so it can be compared with the original afterwards.
        std::vector<double> dat = c.dat;
        statset s = filled();
        const int *mask = c.mask.empty() ? nullptr : c.mask.data();
        ASSERT_EQ(median(dat.data(), mask, static_cast<int>(dat.size()), &s, c.opt), 1);
        EXPECT_EQ(s.med, c.med) << testing::PrintToString(c.dat) << " opt " << c.opt;
        EXPECT_EQ(s.emed, c.emed) << testing::PrintToString(c.dat) << " opt " << c.opt;
        EXPECT_EQ(dat, c.dat) << "input sorted in place";
        EXPECT_EQ(s.mean, -99.0);
        EXPECT_EQ(s.medsig, -99.0);
    }
}

TEST_F(Stats, MedianFailures)
{
    statset s = filled();
    const double one[] = {1};
    testing::internal::CaptureStderr();
    EXPECT_EQ(median(one, nullptr, 0, &s, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ERR + "median(): Number of data points passed is zero\n");
    // A negative count fails before any element is read.
    testing::internal::CaptureStderr();
    EXPECT_EQ(median(nullptr, nullptr, -3, &s, 0), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    for (double f : fields(s))
        EXPECT_EQ(f, -99.0);
}

// Every negative count also satisfies n <= 2, so the check for it has to come before the
// small-array path, which would read nothing and report success with zeros.
TEST_F(Stats, MedianNegativeCount)
{
    // Null arrays: a read of either would stop the test.
    for (int n : {-1, -2, -3, INT_MIN}) {
        for (int opt : {0, 2}) {
            statset s = filled();
            testing::internal::CaptureStderr();
            EXPECT_EQ(median(nullptr, nullptr, n, &s, opt), 0) << n;
            EXPECT_EQ(testing::internal::GetCapturedStderr(),
                      ERR + "median(): Number of data points passed (=" + std::to_string(n) + ") is negative\n");
            for (double f : fields(s))
                EXPECT_EQ(f, -99.0) << n;
        }
    }
}

// The values run down from m to 1, so sorting has work to do and t[i] is i + 1. The spread then
// equals k, which is 1 at m = 3 and never less.
TEST_F(Stats, MedianSpreadIndicesStayInRange)
{
    // Under ASan an index past either end of the copy would stop the test.
    for (int m = 3; m <= 200; ++m) {
        std::vector<double> dat(m);
        for (int i = 0; i < m; ++i)
            dat[i] = m - i;
        statset s = filled();
        ASSERT_EQ(median(dat.data(), nullptr, m, &s, 0), 1);
        EXPECT_DOUBLE_EQ(s.med, (m + 1) * 0.5) << m;
        EXPECT_GE(s.emed, 1.0) << m;
    }
}

TEST(StatsSmall, IsOdd)
{
    // In C++ -1 % 2 is -1, not 1. The lowest int is written as a subtraction because 2147483648
    // does not fit in an int.
    const struct {
        int n, odd;
    } cases[] = {{1, 1}, {3, 1}, {2147483647, 1}, {0, 0}, {2, 0}, {-1, 0}, {-3, 0}, {-2147483647 - 1, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(isodd(c.n), c.odd) << c.n;
}

TEST(StatsSmall, Comparator)
{
    // NaN is neither greater than nor equal to anything, so both orders fall through to -1.
    const double nan = std::nan("");
    const struct {
        double a, b;
        int r;
    } cases[] = {{2, 1, 1}, {1, 1, 0}, {1, 2, -1}, {nan, 1, -1}, {1, nan, -1}};
    for (const auto &c : cases)
        EXPECT_EQ(qsort_darray(&c.a, &c.b), c.r) << c.a << " " << c.b;
}

}  // namespace
