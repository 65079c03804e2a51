// The settings file where only POSIX can put it: a named pipe in its place,
// a current directory that has been removed, and one longer than Windows
// allows (MAX_PATH). Built on POSIX only.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "settings_fixture.h"

namespace {

using namespace settings_test;

TEST_F(SettingsTest, APipeNamedLikeTheFileIsNeverWaitedOn) {
    ASSERT_EQ(mkfifo(FileName, 0600), 0);
    bot.loadSettings();  // returns at once: a pipe is never waited on
    EXPECT_EQ(bot.afkTime, 0);
    EXPECT_EQ(names(), Lines{});
}

TEST_F(SettingsTest, WithoutACurrentDirectoryNothingIsReadOrWritten) {
    const fs::path gone = dir.path / "gone";
    fs::create_directory(gone);
    ASSERT_EQ(chdir(gone.c_str()), 0);
    ASSERT_EQ(rmdir(gone.c_str()), 0);
    bot.afkTime = 4;
    bot.loadSettings();
    EXPECT_EQ(bot.afkTime, 4);
    EXPECT_FALSE(bot.enabled);
    EXPECT_EQ(save(), Lines{SaveFailed});
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    EXPECT_TRUE(fs::is_empty(dir.path)) << "nothing was written next to the vanished directory";
}

TEST_F(SettingsTest, ADeepDirectoryWorks) {
    fs::path deep = dir.path;
    for (int i = 0; i < 6; ++i) deep /= std::string(100, static_cast<char>('a' + i));
    fs::create_directories(deep);
    ASSERT_GT(deep.string().size(), 600u);
    fs::current_path(deep);
    bot.enabled = true;
    bot.afkTime = 6;
    addNames({"Deep"});
    EXPECT_EQ(save(), Lines{SaveComplete});
    EXPECT_EQ(ScratchDir::read(deep / FileName),
              withLineEnds("[Settings]\nEnabled=1\nAfkTime=6\n[Exemptions]\nName1=Deep\n"));
    auto fresh = freshLoad();
    EXPECT_TRUE(fresh->enabled);
    EXPECT_EQ(fresh->afkTime, 6);
    EXPECT_EQ(test::namesOf(*fresh), Lines{"Deep"});
}

}  // namespace
