// A system whose threads the process cannot have: its start fails as a start without memory does,
// leaves no thread behind, and a later start goes through.
#include <gtest/gtest.h>

#include "Kits/FMOD/FMODSystem.h"
#include "Runtime/Core/Jobs/Tests/JobTestSupport.h"
#include "Runtime/Core/Threads/Thread.h"

TEST(FMODThreadStart, ASystemWhoseThreadIsRefusedFailsItsStartAndStartsLater)
{
    // The mixer is asked for first, then the stream thread, then the thread of non-blocking opens.
    const struct
    {
        const char* refused;
        int allowed;
    } cases[] = {{"FMOD mixer", 0}, {"FMOD stream", 1}, {"FMOD nonblock", 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.refused);
        FMOD::System system;
        ASSERT_EQ(FMOD_OK, system.setOutput(FMOD_OUTPUTTYPE_NOSOUND));
        RefuseNextThreadStartsForTests(1, c.allowed);
        EXPECT_EQ(FMOD_ERR_MEMORY, system.init(4));
        EXPECT_EQ(0, GetPendingThreadStartRefusalsForTests());
        RefuseNextThreadStartsForTests(0);
        for (const char* name : {"FMOD mixer", "FMOD stream", "FMOD nonblock"})
            EXPECT_EQ(0, CountThreadsNamedWhenSettled(name, 0)) << name;
        FMOD::ChannelGroup* master = nullptr;
        EXPECT_NE(FMOD_OK, system.getMasterChannelGroup(&master));

        ASSERT_EQ(FMOD_OK, system.init(4));
        EXPECT_EQ(FMOD_OK, system.getMasterChannelGroup(&master));
        EXPECT_NE(nullptr, master);
        EXPECT_EQ(1, CountThreadsNamedWhenSettled("FMOD mixer", 1));
        system.close();
        EXPECT_EQ(0, CountThreadsNamedWhenSettled("FMOD mixer", 0));
    }
}
