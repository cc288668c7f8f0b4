// The real pipeline takes what Pandrel lays out: the master-bias recipe of
// esorex run on the bias lines of a blue and a red exposure's SOF file.
#include <fitsio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "fitsowner.h"
#include "gennight.h"
#include "run_program.h"
#include "tempdir.h"

namespace fs = std::filesystem;

namespace {

std::string find_esorex()
{
    const char *path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin");
    for (std::string d; std::getline(dirs, d, ':');)
        if (!d.empty() && access((d + "/esorex").c_str(), X_OK) == 0)
            return d + "/esorex";
    return "";
}

std::vector<std::string> words(const std::string &line)
{
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string s; in >> s;)
        w.push_back(s);
    return w;
}

bool names_step(const std::string &groupword, const std::string &step)
{
    std::istringstream in(groupword);
    for (std::string s; std::getline(in, s, ',');)
        if (s == step)
            return true;
    return false;
}

// The bias step's frames of a SOF file: name and tag of each line whose
// group word names "bias".
std::vector<std::vector<std::string>> bias_lines(const std::string &sof)
{
    std::istringstream in(sof);
    std::vector<std::vector<std::string>> out;
    for (std::string line; std::getline(in, line);) {
        const auto w = words(line);
        if (w.size() == 3 && names_step(w[2], "bias"))
            out.push_back({w[0], w[1]});
    }
    return out;
}

// Red by its detector: the upper red chip is the MIT one.
bool red_frame(const std::string &path, int *hdus)
{
    fitsowner f;
    int status = 0;
    char chip[FLEN_VALUE] = "";
    fits_open_file(&f.fptr, path.c_str(), READONLY, &status);
    ffgky(f.fptr, TSTRING, "HIERARCH ESO DET CHIP1 NAME", chip, nullptr, &status);
    *hdus = 0;
    ffthdu(f.fptr, hdus, &status);
    EXPECT_EQ(status, 0) << path;
    return std::string(chip).find("MIT") != std::string::npos;
}

TEST(LinkPipeline, MasterBiasRecipeAcceptsTheLaidOutFrames)
{
    const std::string esorex = find_esorex();
    ASSERT_FALSE(esorex.empty()) << "esorex not found: run ./install-deps.sh";
    tempdir dir;

    // One dichroic exposure, blue and red, and the afternoon's calibrations of
    // its set-up: three biases per arm, small frames.
    gen_night_opts o;
    o.nsci = 1;
    o.nstd = o.ntst = o.naqu = 0;
    o.nbias = 3;
    o.nflat = o.nwav = o.nord = o.nfmt = 1;
    o.nx = o.ny = 400;
    std::string err;
    ASSERT_EQ(gen_write_night(gen_plan_night(o), dir / "raw", dir / "night.list", &err), 0) << err;

    run_spec p;
    p.program = built_program("Pandrel");
    p.argv0 = "Pandrel";
    p.args = {"-redscr", "-bias", "3", "night.list"};
    p.cwd = dir.path;
    const run_result laid = run_program(p);
    ASSERT_EQ(laid.status, 1) << laid.err;

    int blue = 0, red = 0;
    for (const auto &obj : fs::directory_iterator(dir.path)) {
        if (!obj.is_directory() || obj.path().filename() == "raw")
            continue;
        for (const auto &e : fs::directory_iterator(obj.path())) {
            const std::string name = e.path().filename().string();
            if (name.rfind("reduce_", 0) != 0 || e.path().extension() != ".sof")
                continue;
            SCOPED_TRACE(e.path().string());
            const std::string sof = read_file(e.path().string());
            const bool isred = sof.find(" SCIENCE_RED sci\n") != std::string::npos;
            (isred ? red : blue)++;

            const auto lines = bias_lines(sof);
            ASSERT_EQ(lines.size(), 3u) << sof;
            // The recipe does not hold the arm against the tag, so this test does.
            std::string text;
            for (const auto &l : lines) {
                EXPECT_EQ(l[1], isred ? "BIAS_RED" : "BIAS_BLUE");
                int hdus = 0;
                EXPECT_EQ(red_frame((obj.path() / l[0]).string(), &hdus), isred) << l[0];
                EXPECT_EQ(hdus, isred ? 3 : 1) << l[0];
                text += l[0] + " " + l[1] + "\n";
            }
            const std::string stem = name.substr(7, name.size() - 11);
            const std::string biassof = "mbias_" + stem + ".sof";
            write_file((obj.path() / biassof).string(), text);

            const std::string out = dir / ("out_" + stem), log = dir / ("log_" + stem);
            fs::create_directory(out);
            fs::create_directory(log);
            run_spec r;
            r.program = esorex;
            r.args = {"--output-dir=" + out, "--log-dir=" + log, "uves_cal_mbias", biassof};
            r.cwd = obj.path().string();
            // The pipeline is not built with the sanitizers.
            r.env = {{"ASAN_OPTIONS", std::nullopt}, {"UBSAN_OPTIONS", std::nullopt},
                     {"LD_PRELOAD", std::nullopt},   {"HOME", dir.path}};
            const run_result ran = run_program(r);
            EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
            if (isred) {
                EXPECT_TRUE(fs::is_regular_file(out + "/masterbias_redl.fits")) << ran.out;
                EXPECT_TRUE(fs::is_regular_file(out + "/masterbias_redu.fits")) << ran.out;
            } else {
                EXPECT_TRUE(fs::is_regular_file(out + "/masterbias_blue.fits")) << ran.out;
            }
        }
    }
    EXPECT_EQ(blue, 1);
    EXPECT_EQ(red, 1);
}

} // namespace
