// The demo as a user runs it from a clone: a clone whose path is far longer
// than a list line may hold still gets a laid-out night, and is told where.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "run_program.h"
#include "tempdir.h"

namespace fs = std::filesystem;

namespace {

TEST(Demo, RunsFromACloneWithALongPathAndSaysWhereTheOutputIs)
{
    tempdir top;
    std::string clone = top.path;
    // With /tmp as base the path grows from 20 characters by 38 a turn: 58, 96, 134, 172.
    while (clone.size() < 150)
        clone += "/a-directory-of-a-user-with-long-names";
    fs::create_directories(clone + "/tools");
    fs::create_directories(clone + "/build");
    fs::copy_file(std::string(UVES_SOURCE_DIR) + "/tools/demo.sh", clone + "/tools/demo.sh");
    // A link suffices, as the demo only has to find the programs below the clone.
    fs::create_directory_symlink(UVES_BIN_DIR, clone + "/build/bin");

    run_spec s;
    s.program = "/bin/sh";
    s.args = {clone + "/tools/demo.sh", "build"};
    s.cwd = clone;
    const run_result r = run_program(s);

    const std::string tag = "demo: output in ";
    // The last mention of the tag counts, and the path runs from there to the next space.
    const auto at = r.out.rfind(tag);
    ASSERT_NE(at, std::string::npos) << r.out << r.err;
    const std::string out = r.out.substr(at + tag.size(), r.out.find(' ', at + tag.size()) - at - tag.size());
    // Clears the output away even when an ASSERT leaves the test early. A path without the
    // expected prefix becomes empty, so a misread line cannot have another directory removed.
    struct remover {
        std::string p;
        ~remover() { std::error_code ec; fs::remove_all(p, ec); }
    } cleanup{out.rfind("/tmp/pandrel-demo-", 0) == 0 ? out : ""};

    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
    ASSERT_EQ(out.rfind("/tmp/pandrel-demo-", 0), 0u) << out;
    EXPECT_TRUE(fs::is_regular_file(out + "/Pandrel.info"));
    int objects = 0;
    // A plain file such as Pandrel.info adds nothing, since no path below it exists.
    for (const auto &e : fs::directory_iterator(out))
        objects += fs::is_regular_file(e.path() / "Makefile") && fs::is_regular_file(e.path() / "reduce_master.cpl");
    EXPECT_EQ(objects, 4) << r.out;
    // Nothing is written into the clone.
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(clone))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"build", "tools"}));
}

// The clone here has no build directory, and no build argument is given. The working directory is
// inherited, yet the message must name the clone's own path. Nothing may reach standard output
// before the failure.
TEST(Demo, SaysSoWhenTheProgramsAreNotBuilt)
{
    tempdir top;
    fs::create_directories(top / "clone/tools");
    fs::copy_file(std::string(UVES_SOURCE_DIR) + "/tools/demo.sh", top / "clone/tools/demo.sh");
    run_spec s;
    s.program = "/bin/sh";
    s.args = {top / "clone/tools/demo.sh"};
    const run_result r = run_program(s);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.err, "demo: " + top.path + "/clone/build/bin/gennight not built; run make demo\n");
    EXPECT_EQ(r.out, "");
}

} // namespace
