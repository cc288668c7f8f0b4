// The fuzz targets' seed corpora, written fresh by the fuzz build: raw frames
// from the night generator, line tables from the tests' table writer, and
// small texts for the lists and the plot file.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gennight.h"
#include "testtable.h"

namespace fs = std::filesystem;

namespace {

fs::path root;

// Creates the directory on demand, root included, so a target's directory appears with its first
// seed.
fs::path target_dir(const std::string &target)
{
    fs::path d = root / target;
    fs::create_directories(d);
    return d;
}

void put_text(const std::string &target, const std::string &name, const std::string &text)
{
    std::ofstream out(target_dir(target) / name, std::ios::binary);
    out << text;
    // The flush pushes the buffered text out, so a full disk shows here; a stream that failed to
    // open fails the same test.
    if (!out.flush()) {
        std::fprintf(stderr, "fuzzseeds: cannot write %s/%s\n", target.c_str(), name.c_str());
        std::exit(1);
    }
}

std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void put_frame(const std::string &name, const gen_frame &f)
{
    std::string err;
    if (gen_write(f, (target_dir("pandrel_header") / name).string(), &err) != 0) {
        std::fprintf(stderr, "fuzzseeds: %s: %s\n", name.c_str(), err.c_str());
        std::exit(1);
    }
}

void frames()
{
    const struct {
        gen_kind kind;
        const char *name;
    } kinds[] = {{GEN_SCI, "sci"},   {GEN_STD, "std"},   {GEN_TST, "tst"}, {GEN_AQU, "aqu"}, {GEN_BIAS, "bias"},
                 {GEN_FLAT, "flat"}, {GEN_WAV, "wav"},   {GEN_ORD, "ord"}, {GEN_FMT, "fmt"}};
    // Nine kinds in two arms each give 18 frames, named like sci-blue.fits and sci-red.fits.
    for (const auto &k : kinds)
        for (int red = 0; red <= 1; ++red)
            put_frame(std::string(k.name) + (red ? "-red" : "-blue") + ".fits", gen_default(k.kind, red));
    // The bias fall-backs: ORIGFILE, then the second HDU's chip.
    gen_frame b = gen_default(GEN_BIAS);
    // The changes to b add up: the second seed still lacks the CHIP1 NAME card, and its new
    // ORIGFILE value no longer contains RED.
    gen_remove(b, "HIERARCH ESO DET CHIP1 NAME");
    gen_set(b, "ORIGFILE", "UVES_RED_BIAS.fits");
    put_frame("bias-origfile.fits", b);
    gen_set(b, "ORIGFILE", "UVES_BIAS.fits");
    gen_second_image(b, "MIT/LL");
    put_frame("bias-hdu2.fits", b);
    // The OBJECT card in place of DPR TYPE; a lamp frame with a padded header.
    gen_frame o = gen_default(GEN_BIAS);
    gen_remove(o, "HIERARCH ESO DPR TYPE");
    gen_set(o, "OBJECT", "BIAS");
    put_frame("bias-object.fits", o);
    gen_frame w = gen_default(GEN_WAV, 1);
    gen_pad(w, 40, 7);
    put_frame("wav-padded.fits", w);
}

void tables()
{
    // The temporary file lies directly in root, which exists by now only because frames() has
    // already written seeds below it.
    const fs::path tmp = root / "table.tmp";
    // The index of a spec becomes the number in its seed names: specs[1] gives table1-0 to
    // table1-17. With five first bytes for each spec that makes 15 seeds.
    std::vector<ltspec> specs(3);
    // Blue: four orders with fitted, unfitted and unselected lines.
    for (int y = 1; y <= 4; ++y)
        for (int k = 0; k < 5; ++k)
            specs[0].rows.push_back(lt_line(y, 10.0 * (k - 2) + y, 0.004 * (k + 1), k == 4 ? 0 : 1, k == 3 ? 0 : 1));
    // Red lower chip, orders counting up, 2x2.
    specs[1].set("OBJECT", 's', "LINE_TABLE_REDL");
    specs[1].set("HIERARCH ESO INS PATH", 's', "RED");
    specs[1].set("HIERARCH ESO DET WIN1 BINY", 'i', "2");
    specs[1].orders(80, 82);
    for (int y = 1; y <= 3; ++y)
        for (int k = 0; k < 4; ++k)
            specs[1].rows.push_back(lt_line(y, 5.0 * k - 7, 0.003 * (k + 2)));
    // No rows at all.
    specs[2].params({{"tolerance", "0.03"}, {"Degree", "4"}});
    int n = 0;
    for (const ltspec &s : specs) {
        lt_write(s, tmp.string());
        // One written table serves all five first bytes. The fuzz target turns a byte b into -tolm
        // b % 5 and -verb b / 5 % 4, so 17 means mode 2 with verbosity 3.
        const std::string bytes = slurp(tmp);
        // The first byte picks mode and verbosity: 0 the report, 1 to 3 the
        // tolerance modes, 17 the minimal report.
        for (unsigned char mode : {0, 1, 2, 3, 17})
            put_text("vexolan_table", "table" + std::to_string(n) + "-" + std::to_string(mode),
                     std::string(1, static_cast<char>(mode)) + bytes);
        ++n;
    }
    fs::remove(tmp);
}

void lists()
{
    put_text("pandrel_list", "list", "/data/night/UVES.2013-06-03T23:31:12.000.fits\n/data/night/b.fits\n");
    put_text("pandrel_list", "words", "/a.fits extra words\n/b.fits\t2\n/c.fits");
    // The two paths have 141 and 126 characters, the slash included.
    put_text("pandrel_list", "long", "/" + std::string(140, 'x') + "\n/" + std::string(125, 'y') + "\n");
    put_text("pandrel_list", "blank", "/a.fits\n\n/b.fits\n");
    put_text("pandrel_list", "relative", "/a.fits\nb.fits\n");
    // Begins with the keyword that opens a FITS file, but stops well short of a full 80-byte card.
    put_text("pandrel_list", "simple", "SIMPLE  =                    T\n");
    put_text("header_append_list", "two", "o1.fits\no2.fits\n");
    put_text("header_append_list", "words", "o1.fits first\n  o3.fits\to2.fits\no2.fits");
    put_text("header_append_list", "blank", "o1.fits\n\no2.fits\n");
    // The first name has 75 characters, more than the 62 that header_append accepts in a list.
    put_text("header_append_list", "long", std::string(70, 'o') + ".fits\n" + std::string(130, 'p') + "\n");
    // The target makes o1.fits anew for each input but has no none.fits, and its wrapper around
    // the CFITSIO open call refuses that name.
    put_text("header_append_list", "missing", "o1.fits\nnone.fits\n");
    put_text("header_append_list", "empty", "");
}

// Builds one plot command with its inline data. The first column starts at 245.5 and grows by
// 37.25 a line, so the values 1.24 and -0.5 give "245.500000 1.24" and "282.750000 -0.5". An empty
// difs leaves the command followed directly by end.
std::string plotblock(const char *x, const char *y, const std::vector<const char *> &difs, const char *end = "e\n")
{
    std::string s = std::string("set grid; set xlabel '") + x + "'; set ylabel '" + y + "';plot '-' t 'CCD' w points;\n";
    double mod = 245.5;
    for (const char *d : difs) {
        s += std::to_string(mod) + " " + d + "\n";
        mod += 37.25;
    }
    return s + end;
}

void plots()
{
    const std::vector<const char *> xd = {"1.24", "-0.5", "2.75", "1e-3"}, yd = {"-1.4", "0.3", "0.25", "-1.6"};
    put_text("model_offsets_plot", "plot",
             plotblock("XMOD", "XDIF", xd) + plotblock("XMOD", "YDIF", yd) + plotblock("YMOD", "XDIF", xd) +
                 plotblock("YMOD", "YDIF", yd));
    // The empty end leaves the second block without its closing e line, so the file stops inside
    // the data.
    put_text("model_offsets_plot", "yfirst", plotblock("YMOD", "YDIF", {"0.1", "0.2"}) +
                                                 plotblock("XMOD", "XDIF", {"1", "2"}, ""));
    put_text("model_offsets_plot", "more", plotblock("XMOD", "XDIF", {"1"}) + plotblock("YMOD", "YDIF", {"1", "2"}));
    put_text("model_offsets_plot", "empty", plotblock("XMOD", "XDIF", {}) + plotblock("YMOD", "YDIF", {}));
    // After a complete block come an indented e that closes nothing and a last line that has the
    // axis names, but neither a plot command nor a newline.
    put_text("model_offsets_plot", "bad", plotblock("XMOD", "XDIF", {"1"}) + " e\n" + "YMOD YDIF");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS-DIR\n", argv[0]);
        return 2;
    }
    root = argv[1];
    // Deletes everything below the directory named on the command line, so that seeds of an
    // earlier run do not linger. A directory that does not exist is no error.
    fs::remove_all(root);
    // Has to come before tables(), which needs root to exist for its temporary file.
    frames();
    tables();
    lists();
    plots();
    return 0;
}
