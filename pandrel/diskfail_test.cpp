// What a user meets on a real disk: a full disk under the header-info file, a
// listed frame that has gone, a frame cut short inside its header, a file or
// a symbolic link where an object directory goes. Each run ends with its
// fatal message, and nothing written before is touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "readtest.h"

namespace {

namespace fs = std::filesystem;

class DiskFailures : public testing::Test {
  public:
    tempdir dir;
    // A blue science frame at the time under the name, its absolute path.
    std::string frame(const std::string &name, double mjd, int pad = 0, const std::string &target = "")
    {
        gen_frame f = gen_default(GEN_SCI);
        if (!target.empty())
            gen_set(f, "HIERARCH ESO OBS TARG NAME", target);
        gen_set_time(f, mjd);
        if (pad)
            gen_pad(f, pad, 3);
        put_frame(f, dir / name);
        return dir / name;
    }
    // Every file of the directory with its bytes.
    std::map<std::string, std::string> files() const
    {
        std::map<std::string, std::string> all;
        for (const auto &e : fs::directory_iterator(dir.path))
            all[e.path().filename()] = read_file(e.path());
        return all;
    }
};

TEST_F(DiskFailures, InfoFileOnAFullDisk)
{
    write_file(dir / "in.list", frame("a.fits", 56446.98) + "\n" + frame("b.fits", 56447.01) + "\n");
    const auto before = files();
    run_result r = run_pandrel(dir, {"-redscr", "-info", "/dev/full", "in.list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, fatal_text("Cannot write to file /dev/full: No space left on device"));
    // The reference frames that run_pandrel writes aside, the run left the
    // directory as it found it.
    auto after = files();
    for (const char *ref : {"thar.tfits", "atmo.tfits", "flst.tfits"})
        after.erase(ref);
    EXPECT_EQ(after, before);
}

TEST_F(DiskFailures, ListedFrameThatVanished)
{
    const std::string b = frame("b.fits", 56447.01);
    write_file(dir / "in.list", frame("a.fits", 56446.98) + "\n" + b + "\n" + frame("c.fits", 56447.02) + "\n");
    ASSERT_EQ(run_pandrel(dir, NOCALS + std::vector<std::string>{"-d", "-redscr", "-info", "Pandrel.info", "in.list"}).err, "");
    const std::string info = read_file(dir / "Pandrel.info");
    fs::remove(b);
    run_result r = run_pandrel(dir, NOCALS + std::vector<std::string>{"-d", "-redscr", "-info", "Pandrel.info", "in.list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, fatal_text("UVES_rfitshead(): Cannot open FITS file " + b));
    // The header-info file of the earlier run is written after every header
    // is read, so the failed run leaves it whole.
    EXPECT_EQ(read_file(dir / "Pandrel.info"), info);
}

TEST_F(DiskFailures, FrameCutShortInsideItsHeader)
{
    // Header blocks are 2880 bytes; the padded frame's header takes three.
    const struct {
        int pad;
        std::uintmax_t size;
    } cuts[] = {{0, 1500}, {0, 2879}, {80, 2880}, {80, 2880 + 1000}, {80, 2 * 2880 + 79}};
    for (const auto &c : cuts) {
        const std::string path = frame("cut.fits", 56446.98, c.pad);
        ASSERT_GT(fs::file_size(path), c.size);
        fs::resize_file(path, c.size);
        const std::string cut = read_file(path);
        write_file(dir / "in.list", path + "\n");
        for (const std::string &input : {path, std::string("in.list")}) {
            run_result r = run_pandrel(dir, {"-d", "-redscr", "-info", "Pandrel.info", input});
            EXPECT_EQ(r.status, 1) << c.size << " " << input;
            EXPECT_EQ(r.err, fatal_text("UVES_rfitshead(): Cannot open FITS file " + path)) << c.size << " " << input;
            EXPECT_FALSE(fs::exists(dir / "Pandrel.info"));
        }
        EXPECT_EQ(read_file(path), cut);
    }
}

// Two objects, hds1 first, then hds2; the list of their frames.
std::vector<std::string> two_objects(DiskFailures &t)
{
    return {t.frame("a.fits", 56446.98, 0, "HD 1"), t.frame("b.fits", 56447.01, 0, "HD 2")};
}

TEST_F(DiskFailures, RegularFileWhereAnObjectDirectoryGoes)
{
    const std::vector<std::string> frames = two_objects(*this);
    write_file(dir / "in.list", frames[0] + "\n" + frames[1] + "\n");
    write_file(dir / "hds2", "notes of the night\n");
    run_result r = run_pandrel(dir, NOCALS + std::vector<std::string>{"-redscr", "in.list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, fatal_text("UVES_link(): Cannot create directory hds2.\n\tCheck permission settings?"));
    EXPECT_EQ(read_file(dir / "hds2"), "notes of the night\n");
    // Found before the first object is laid out.
    EXPECT_FALSE(fs::exists(dir / "hds1"));
}

TEST_F(DiskFailures, SymbolicLinkWhereAnObjectDirectoryGoes)
{
    const std::vector<std::string> frames = two_objects(*this);
    write_file(dir / "in.list", frames[0] + "\n" + frames[1] + "\n");
    fs::create_directory(dir / "elsewhere");
    write_file(dir / "elsewhere/kept.txt", "kept\n");
    const struct {
        const char *target;
        std::string message;
    } cases[] = {
        // A link to a directory is taken for the directory itself.
        {"elsewhere", "UVES_link(): Object directory hds2\n\talready exists!"},
        // A dangling link is no directory, and none can be made in its place.
        {"nowhere", "UVES_link(): Cannot create directory hds2.\n\tCheck permission settings?"},
    };
    for (const auto &c : cases) {
        fs::remove(dir / "hds2");
        fs::create_symlink(c.target, dir / "hds2");
        run_result r = run_pandrel(dir, NOCALS + std::vector<std::string>{"-redscr", "in.list"});
        EXPECT_EQ(r.status, 1) << c.target;
        EXPECT_EQ(r.err, fatal_text(c.message)) << c.target;
        EXPECT_EQ(fs::read_symlink(dir / "hds2"), c.target);
        EXPECT_FALSE(fs::exists(dir / "hds1")) << c.target;
    }
    EXPECT_EQ(read_file(dir / "elsewhere/kept.txt"), "kept\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "elsewhere"), fs::directory_iterator()), 1);
}

} // namespace
