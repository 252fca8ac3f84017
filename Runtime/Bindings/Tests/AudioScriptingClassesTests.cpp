// The audio module's record of managed methods: made on first use from the engine assembly,
// silent about the optional camera-device type, and freed and refilled with each unload and load
// of the script assemblies without handing its callbacks over again.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Audio/AudioScriptingClasses.h"
#include "Runtime/Bindings/Tests/ObjectApiTestSupport.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class AudioScriptingClassesTest : public ObjectApiScriptTest
{
};

TEST_F(AudioScriptingClassesTest, TheRecordHoldsTheCallbacksAndIsRefilledWithEachLoad)
{
    LogCapture log;
    CleanupAudioScriptingClasses();
    const AudioScriptingClasses& classes = GetAudioScriptingClasses();
    EXPECT_NE(nullptr, classes.invokePCMReaderCallback.method);
    EXPECT_NE(nullptr, classes.invokePCMSetPositionCallback.method);
    EXPECT_NE(nullptr, classes.invokeOnAudioConfigurationChanged.method);
    EXPECT_NE(classes.invokePCMReaderCallback.method, classes.invokePCMSetPositionCallback.method);
    // The optional camera-device type is found in the engine assembly.
    EXPECT_NE(nullptr, classes.webCamDevice);
    EXPECT_EQ(0u, log.Count()) << log.Text();

    CommonScriptingClasses record;
    for (int load = 0; load < 70; ++load)
    {
        ClearCommonScriptingClasses(record);
        ASSERT_EQ(nullptr, GetAudioScriptingClassesPtr()) << "unloading frees the record";
        FillCommonScriptingClasses(record);
        ASSERT_NE(nullptr, GetAudioScriptingClassesPtr()) << "loading makes it anew";
        EXPECT_NE(nullptr, GetAudioScriptingClassesPtr()->invokeOnAudioConfigurationChanged.method);
    }
    EXPECT_EQ(std::string::npos, log.Text().find("Callback registration failed")) << log.Text();
}
} // namespace
