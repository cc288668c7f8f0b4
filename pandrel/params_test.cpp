// The command line of Pandrel, from outside as a user runs it, and the scanned
// parameter record where an effect shows only in later stages.
#include "params.h"

#include <gtest/gtest.h>

#include <vector>

#include "messages.h"
#include "run_program.h"
#include "tempdir.h"

namespace {

// A std::string rather than a literal, so that fatal() can build its text with plus signs; two
// bare literals cannot be added.
const std::string BEL = "\a";

// The whole usage text, compared character by character. The name goes in twice, in the title and
// in the usage line. The defaults, built-in frame paths and version are spelled out here instead
// of being taken from params.h, so a change there must be repeated here.
std::string usage_text(const std::string &name)
{
    return "\n" + name +
           ": Sort ESO/VLT UVES exposures based on\n\theader-card values\n"
           "\nVersion: 0.54 (03rd June 2013)\n"
           "\nUsage: " + name + " [OPTIONS] [FITS file or list]\n"
           "\n"
           "Options:\n"
           "  -c    = 12.0 12.0 : Calibration period: Number of hours before and after\n"
           "                       science exposures to search for calibration exposures.\n"
           "  -bias = 5         : Number of biases: Collect N biases per science exposure.\n"
           "  -flat = 5         : Number of flats: Collect N flats per science exposure\n"
           "  -wav  = 1         : Number of wavelength cal.s: Collect N wavs per science\n"
           "                       exposure.\n"
           "  -ord  = 1         : Number of order definitions: Collect N ords per\n"
           "                       science exposure.\n"
           "  -fmt  = 1         : Number of format checks: Collect N fmts per science\n"
           "                       exposure.\n"
           "  -std  = 0         : Number of standards: Collect N stds per\n"
           "                       science exposure.\n"
           "  -redscr           : Turn off reduction script writing.\n"
           "  -redstd           : Include standards in reduction scripts.\n"
           "  -tharfile = /usr/local/uves/calib/uves/ech/cal/thargood_3.tfits\n"
           "                    : Full absolute pathname of reference laboratory ThAr\n"
           "                       frame. Only needed if environment variable\n"
           "                       PANDREL_THARFILE not set.\n"
           "  -atmofile = /usr/local/uves/calib/uves/ech/cal/atmoexan.tfits\n"
           "                    : Full absolute pathname of reference atmospheric line\n"
           "                       frame. Only needed if environment variable\n"
           "                       PANDREL_ATMOFILE not set.\n"
           "  -flstfile = /usr/local/uves/calib/uves/ech/cal/flxstd.tfits\n"
           "                    : Full absolute pathname of flux standard reference\n"
           "                       frame. Only needed if environment variable\n"
           "                       PANDREL_FLSTFILE not set.\n"
           "  -info [opt. FILE] : Write a file containing header info. for FITS file list.\n"
           "  -list             : Write lists of relevant files for each science exposure.\n"
           "  -macmap [opt. FILE] : Write a file specifying the mapping of the science\n"
           "                        object directories and file indices between\n"
           "                        case-sensitive and case-insensitive operating systems,\n"
           "                        e.g. Mac and linux, that would have been used before\n"
           "                        upper-case object names were enforced in Version 0.40.\n"
           "  -d                : Debug mode: search for errors associated with given\n"
           "                       files; don't create any direcories, links or files.\n"
           "  -h, -help         : Print this message.\n"
           "\n";
}

// FatalCases compares this with all of stderr, so a warning printed ahead of the error fails the
// test as well.
std::string fatal(const std::string &msg) { return BEL + "Pandrel: FATAL ERROR: " + msg + "\n"; }

// Runs Pandrel in a directory holding a readable input "in.fits" and the
// three reference frames, which the environment names.
class PandrelCommandLine : public testing::Test {
  protected:
    // gtest builds a new fixture for each test, so a file written by one test is not there for the
    // next.
    tempdir dir;
    void SetUp() override
    {
        write_file(dir / "in.fits", "not read by these tests\n");
        // The frames must exist: a missing one draws a warning, as ReferenceFrameWarnings shows,
        // and that would spoil the exact comparison of stderr in FatalCases.
        for (const char *f : {"thar.tfits", "atmo.tfits", "flst.tfits"})
            write_file(dir / f, "x");
    }
    // Bare names such as in.fits and missing.fits are looked up in dir, the working directory of
    // the run. argv0 is separate from the program path, so the name the program sees can differ
    // from the file that is started.
    run_result run(std::vector<std::string> args, std::string argv0 = "Pandrel")
    {
        run_spec s;
        s.program = built_program("Pandrel");
        s.argv0 = argv0;
        s.args = std::move(args);
        s.cwd = dir.path;
        // Setting all three keeps the values in the tester's own environment from deciding the
        // outcome.
        s.env = {{"PANDREL_THARFILE", dir / "thar.tfits"},
                 {"PANDREL_ATMOFILE", dir / "atmo.tfits"},
                 {"PANDREL_FLSTFILE", dir / "flst.tfits"}};
        return run_program(s);
    }
};

TEST_F(PandrelCommandLine, UsageCases)
{
    // An option takes the word after it without asking whether it looks like an input. In "-c 6
    // in.fits" the file name stands where the second number belongs and does not convert; in
    // "-info in.fits" it becomes the info name and no input is left. A blank name, a missing value
    // and a line with options but no input end the same way, and -h does so even after a complete,
    // valid line.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"-h"},
        {"-help"},
        {"-bias", "2", "-c", "6", "18", "in.fits", "-h"},
        {"-bias"},
        {"-bias", "x5", "in.fits"},
        {"-c", "6"},
        {"-c", "6", "in.fits"},
        {"-c", "x", "6", "in.fits"},
        {"-std"},
        {"-info", "", "in.fits"},
        {"-info", "   ", "in.fits"},
        {"-macmap", " ", "in.fits"},
        {"-info", "in.fits"},
        {"-d", "-list"},
    };
    for (const auto &args : cases) {
        run_result r = run(args);
        // The expectations do not stop the loop, so the printed arguments are what tells which
        // case failed.
        EXPECT_EQ(r.status, 3) << testing::PrintToString(args);
        EXPECT_EQ(r.err, usage_text("Pandrel")) << testing::PrintToString(args);
        EXPECT_EQ(r.out, "");
    }
}

// The directory part of argv0 is dropped from the text, and the frame paths shown remain the
// built-in ones although the environment names others. The run needs no input file, since -h ends
// it.
TEST_F(PandrelCommandLine, UsageNamesTheProgramAsStartedAndIgnoresEnvironment)
{
    run_spec s;
    s.program = built_program("Pandrel");
    s.argv0 = "./some/dir/Pandrel";
    s.args = {"-c", "1", "2", "-bias", "7", "-h"};
    s.env = {{"PANDREL_THARFILE", "/x/thar"}, {"PANDREL_ATMOFILE", "/x/atmo"}, {"PANDREL_FLSTFILE", "/x/f"}};
    run_result r = run_program(s);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, usage_text("Pandrel"));
}

TEST_F(PandrelCommandLine, FatalCases)
{
    // One character over MAXNAME, while name63 is exactly at the limit and gets its extra
    // character in the -info case below.
    const std::string longname(64, 'n');
    const std::string name63(63, 'm');
    // The file has to exist, so that its length is the only thing wrong with the name.
    write_file(dir / longname, "x");
    // 21 is the first count refused, and the limit holds with -redscr too. An unknown option such
    // as -x is taken for an input name. Each input is checked when it is met, so a bad first one
    // is fatal even if a good one follows. A frame path without a slash is refused although
    // thar.tfits exists in the directory, and a path option with no value gives this error and not
    // the usage text.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-bias", "21", "in.fits"}, fatal("To many calibrations requested, 21.\n\tIncrease NCALMAX in Pandrel")},
        {{"-ord", "30", "-redscr", "in.fits"},
         fatal("To many calibrations requested, 30.\n\tIncrease NCALMAX in Pandrel")},
        {{"-tharfile", "thar.tfits", "in.fits"}, fatal("Must specify full pathname of lab. ThAr frame")},
        {{"-tharfile"}, fatal("Must specify full pathname of lab. ThAr frame")},
        {{"-atmofile", "atmo.tfits"}, fatal("Must specify full pathname of reference Atmo. frame")},
        {{"-flstfile", "flst"}, fatal("Must specify full pathname of reference Flx. std. frame")},
        {{"missing.fits"}, fatal("File missing.fits does not exist")},
        {{"-x", "in.fits"}, fatal("File -x does not exist")},
        {{longname}, fatal("Input file name too long: " + longname)},
        {{longname, "in.fits"}, fatal("Input file name too long: " + longname)},
        {{"missing.fits", "in.fits"}, fatal("File missing.fits does not exist")},
        // The scan stops at the first problem.
        {{"-tharfile", "bad", "-bias", "x"}, fatal("Must specify full pathname of lab. ThAr frame")},
        {{"-info", name63 + "x", "in.fits"},
         fatal("Header info. file name given with -info too long: " + name63 + "x")},
    };
    for (const auto &c : cases) {
        run_result r = run(c.args);
        // Status 1 marks a fatal error, against 3 for the usage text.
        EXPECT_EQ(r.status, 1) << testing::PrintToString(c.args);
        EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.args);
    }
}

TEST_F(PandrelCommandLine, StandardStarCutWarns)
{
    const std::string warning =
        "Pandrel: WARNING: At present, there is no provision for selecting more\n\tthan 1 standard exposure "
        "per science exposure. Continuing to run with\n\tN=1 for the standard calibration files\n";
    // 25 is also above the limit of 20 calibrations; getting the warning and not the fatal error
    // shows that the cut to 1 is made first.
    for (const char *n : {"3", "25"}) {
        run_result r = run({"-std", n, "-redscr", "-d", "-info", "/dev/null", "in.fits"});
        // The input is no list, so the run goes on to fail on it; the warning comes first.
        EXPECT_EQ(r.err.substr(0, warning.size()), warning) << n;
    }
}

TEST_F(PandrelCommandLine, ReferenceFrameWarnings)
{
    run_spec s;
    s.program = built_program("Pandrel");
    s.argv0 = "Pandrel";
    s.args = {"-d", "-tharfile", "./nothere", "in.fits"};
    s.cwd = dir.path;
    // Each frame name comes from a different source: the option for ThAr, a variable that is set
    // but empty for the atmospheric frame, and the built-in path for the flux frame. The empty
    // variable counts as set, so its warning shows an empty name. The last warning needs a machine
    // that has no file at the built-in flux path.
    s.env = {{"PANDREL_THARFILE", std::nullopt}, {"PANDREL_ATMOFILE", ""}, {"PANDREL_FLSTFILE", std::nullopt}};
    run_result r = run_program(s);
    const std::string want =
        "Pandrel: WARNING: ThAr laboratory frame\n\t./nothere\n\tdoes not exist. Will write reduction "
        "preparation scripts regardless.\n"
        "Pandrel: WARNING: Atmospheric line reference frame\n\t\n\tdoes not exist. Will write reduction "
        "preparation scripts regardless.\n"
        "Pandrel: WARNING: Flux standard reference frame\n\t/usr/local/uves/calib/uves/ech/cal/flxstd.tfits\n"
        "\tdoes not exist. Will write reduction preparation scripts regardless.\n";
    // Only the start is compared, because the run goes on to its input after the warnings.
    EXPECT_EQ(r.err.substr(0, want.size()), want);
    // Without reduction scripts the frames are not needed, so the same missing files must now pass
    // without a warning.
    s.args.insert(s.args.begin(), "-redscr");
    r = run_program(s);
    EXPECT_EQ(r.err.find("WARNING"), std::string::npos);
}

TEST_F(PandrelCommandLine, AcceptedInputLengths)
{
    // The longest name allowed; FatalCases holds the first one refused, at 64.
    const std::string name63(63, 'm');
    write_file(dir / name63, "");
    run_result r = run({"-redscr", name63});
    // Accepted by the scan; the empty input then fails on its first line.
    EXPECT_EQ(r.err.find("too long"), std::string::npos);
    EXPECT_EQ(r.err.find("does not exist"), std::string::npos);
}

// In-process: the scanned record, for effects that show only later.
struct scanned {
    UVES_run run;
};

// Runs the scan inside the test program. A line that leads to the usage text or a fatal error
// would end all the tests, so callers pass only lines the scan accepts; the others are tried
// through run_program.
scanned scan(std::vector<std::string> args)
{
    tempdir dir;
    // Owns the writable characters that argv points into. It has to be complete before the first
    // pointer is taken, since a later insertion could move the strings.
    std::vector<std::string> words{"Pandrel"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &w : words)
        argv.push_back(w.data());
    // As in main, argv ends with a null pointer that argc does not count.
    argv.push_back(nullptr);
    scanned s;
    set_progname("Pandrel");
    UVES_scanargs(static_cast<int>(words.size()), argv.data(), &s.run);
    return s;
}

class PandrelScan : public testing::Test {
  protected:
    tempdir dir;
    // A path through dir, because the working directory of the test program is not changed. With
    // the directory it must stay within the 63 characters allowed for an input.
    std::string in;
    void SetUp() override
    {
        in = dir / "a.fits";
        write_file(in, "x");
        write_file(dir / "b.fits", "x");
    }
};

TEST_F(PandrelScan, DefaultsAndValues)
{
    // -1 gives way to the default, so nbias becomes 5, and "3abc" is read as 3. The hours become
    // days by division by 24: 6 gives 0.25 and 18 gives 0.75.
    UVES_run r = scan({"-c", "6", "18", "-bias", "-1", "-wav", "3abc", in}).run;
    // The scan leaves the defaults out, so the counts and days below are final only after this
    // call.
    UVES_checkparams(&r);
    EXPECT_DOUBLE_EQ(r.par.hrs_before, 6);
    EXPECT_DOUBLE_EQ(r.par.hrs_after, 18);
    EXPECT_DOUBLE_EQ(r.par.days_before, 0.25);
    EXPECT_DOUBLE_EQ(r.par.days_after, 0.75);
    EXPECT_EQ(r.par.nbias, 5);
    EXPECT_EQ(r.par.nflat, 5);
    EXPECT_EQ(r.par.nwav, 3);
    EXPECT_EQ(r.par.nord, 1);
    EXPECT_EQ(r.par.nfmt, 1);
    EXPECT_EQ(r.par.nstd, 0);
    // The largest of the counts 5, 5, 3, 1, 1 and 0, not their sum of 15.
    EXPECT_EQ(r.ncal, 5);
    EXPECT_EQ(r.input, in);
    EXPECT_EQ(r.infofile, "Pandrel.info");
    EXPECT_EQ(r.scripts, 1);
}

// The upper edge of the limit; 21 is fatal in FatalCases.
TEST_F(PandrelScan, TwentyCalibrationsAccepted)
{
    UVES_run r = scan({"-redscr", "-flat", "20", in}).run;
    UVES_checkparams(&r);
    EXPECT_EQ(r.ncal, 20);
}

TEST_F(PandrelScan, StandardStarCutBeforeTheLimit)
{
    for (const char *n : {"2", "3", "25"}) {
        UVES_run r = scan({"-redscr", "-std", n, in}).run;
        // gtest allows one capture of stderr at a time, so each must be fetched before the next
        // begins.
        testing::internal::CaptureStderr();
        UVES_checkparams(&r);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("N=1 for the standard calibration files"),
                  std::string::npos);
        EXPECT_EQ(r.par.nstd, 1) << n;
        // Still the 5 of biases and flats: the 25 standards were cut before the largest count was
        // taken.
        EXPECT_EQ(r.ncal, 5) << n;
    }
    // One standard is allowed and must print nothing at all. -redscr keeps out warnings about
    // frames this machine may lack.
    UVES_run r = scan({"-redscr", "-std", "1", in}).run;
    testing::internal::CaptureStderr();
    UVES_checkparams(&r);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(r.par.nstd, 1);
}

// -std 0 clears the flag at the moment it is read, so a -redstd after it sets the flag again.
TEST_F(PandrelScan, StdZeroClearsRedstdAtItsPlace)
{
    EXPECT_EQ(scan({"-redstd", "-std", "0", in}).run.redstd, 0);
    EXPECT_EQ(scan({"-std", "0", "-redstd", in}).run.redstd, 1);
    EXPECT_EQ(scan({"-redstd", "-std", "1", in}).run.redstd, 1);
}

TEST_F(PandrelScan, InfoAndMacmapNames)
{
    const std::string b = dir / "b.fits";
    // The name ends at the first blank, and the rest of the word is dropped.
    UVES_run r = scan({"-info", "my.info  extra", in}).run;
    EXPECT_EQ(r.info, 1);
    EXPECT_EQ(r.infofile, "my.info");
    r = scan({in, "-info"}).run;
    EXPECT_EQ(r.infofile, "Pandrel.info");
    // A word that starts with a dash is the next option and not the name, so the default stays and
    // -list still works.
    r = scan({"-info", "-list", in}).run;
    EXPECT_EQ(r.infofile, "Pandrel.info");
    EXPECT_EQ(r.list, 1);
    // -info takes the next path as its name; the last path left is the input.
    r = scan({"-info", in, b}).run;
    EXPECT_EQ(r.infofile, in);
    EXPECT_EQ(r.input, b);
    // cases.txt does not exist; taken as an input it would be fatal, so passing shows that -macmap
    // consumed it.
    r = scan({"-macmap", "cases.txt", in}).run;
    EXPECT_EQ(r.macmap, 1);
    EXPECT_EQ(r.input, in);
}

TEST_F(PandrelScan, LastInputWinsAndPathOptions)
{
    // A slash anywhere is enough for a frame path, even in a relative name or at the end. The
    // existence of the frames is not looked at during the scan.
    UVES_run r = scan({in, "-tharfile", "rel/thar", "-atmofile", "/a", "-flstfile", "x/", dir / "b.fits"}).run;
    EXPECT_EQ(r.input, dir / "b.fits");
    EXPECT_EQ(r.tharfile, "rel/thar");
    EXPECT_EQ(r.atmofile, "/a");
    EXPECT_EQ(r.flstfile, "x/");
}

TEST_F(PandrelScan, FlagsAndNegativeValuesKept)
{
    // Of the negative values only -1 is replaced here, by 12 for the hours after; -3 and -7 stand
    // as given.
    UVES_run r = scan({"-d", "-list", "-redscr", "-c", "-3", "-1", "-fmt", "-7", in}).run;
    UVES_checkparams(&r);
    EXPECT_EQ(r.debug, 1);
    EXPECT_EQ(r.list, 1);
    EXPECT_EQ(r.scripts, 0);
    EXPECT_DOUBLE_EQ(r.par.hrs_before, -3);
    EXPECT_DOUBLE_EQ(r.par.hrs_after, 12);
    EXPECT_EQ(r.par.nfmt, -7);
}

} // namespace
