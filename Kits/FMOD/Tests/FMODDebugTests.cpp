// The kit's debug output: the kinds of message the level selects reach stderr, led by the time
// and the thread when the level asks; with no kind selected nothing is written.
#include <gtest/gtest.h>
#include <pthread.h>

#include <regex>
#include <string>

#include "Kits/FMOD/FMODSystem.h"

namespace
{
// What a system's start and close on the null output write at the level.
std::string WrittenAt(FMOD_DEBUGLEVEL level)
{
    EXPECT_EQ(FMOD_OK, FMOD_Debug_SetLevel(level));
    testing::internal::CaptureStderr();
    {
        FMOD::System system;
        system.setOutput(FMOD_OUTPUTTYPE_NOSOUND);
        EXPECT_EQ(FMOD_OK, system.init(8));
        system.close();
    }
    return testing::internal::GetCapturedStderr();
}

struct RestoreLevel
{
    FMOD_DEBUGLEVEL level = 0;
    RestoreLevel() { FMOD_Debug_GetLevel(&level); }
    ~RestoreLevel() { FMOD_Debug_SetLevel(level); }
};
} // namespace

TEST(FMODDebug, TheLevelSelectsWhatIsWrittenAndWhatLeadsEachLine)
{
    const RestoreLevel restore;
    FMOD_DEBUGLEVEL level = 0;
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, FMOD_Debug_GetLevel(nullptr));
    ASSERT_EQ(FMOD_OK, FMOD_Debug_SetLevel(FMOD_DEBUG_DISPLAY_TIMESTAMPS | FMOD_DEBUG_DISPLAY_THREAD));
    ASSERT_EQ(FMOD_OK, FMOD_Debug_GetLevel(&level));
    EXPECT_EQ(150994944u, level);

    char thread[16] = "";
    pthread_getname_np(pthread_self(), thread, sizeof(thread));
    const std::string logged =
        WrittenAt(FMOD_DEBUG_LEVEL_LOG | FMOD_DEBUG_DISPLAY_TIMESTAMPS | FMOD_DEBUG_DISPLAY_THREAD);
    const std::regex line(std::string(R"(FMOD: \[\d\d:\d\d:\d\d\.\d\d\d\] \[)") + thread +
                          R"(\] System::init : 8 voices at 48000 Hz, 1024-frame blocks, output 2\n)" +
                          R"(FMOD: \[\d\d:\d\d:\d\d\.\d\d\d\] \[)" + thread + R"(\] System::close : .*\n)");
    EXPECT_TRUE(std::regex_match(logged, line)) << logged;

    EXPECT_EQ("FMOD: System::init : 8 voices at 48000 Hz, 1024-frame blocks, output 2\n"
              "FMOD: System::close : output closed, every voice, group and sound freed\n",
              WrittenAt(FMOD_DEBUG_LEVEL_LOG));
    // Errors only, or no kind at all: a start and close that go well write nothing.
    EXPECT_EQ("", WrittenAt(FMOD_DEBUG_LEVEL_ERROR | FMOD_DEBUG_LEVEL_WARNING));
    EXPECT_EQ("", WrittenAt(FMOD_DEBUG_DISPLAY_TIMESTAMPS | FMOD_DEBUG_DISPLAY_THREAD));
}
