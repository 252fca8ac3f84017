// The facts telemetry sends about the screen, asked of a real X server: the root window's size
// reaches the device-info event's "screen", and no display gives "0 x 0".
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Platform/Linux/Tests/XvfbServer.h"
#include "Runtime/Telemetry/Connect/DeviceInfoEvent.h"
#include "Runtime/Telemetry/Connect/PlatformWrapper.h"

namespace
{
// Sets DISPLAY for its lifetime.
class ScopedDisplay
{
public:
    explicit ScopedDisplay(const std::string& name)
    {
        const char* previous = getenv("DISPLAY");
        m_HadPrevious = previous != nullptr;
        if (m_HadPrevious)
            m_Previous = previous;
        setenv("DISPLAY", name.c_str(), 1);
    }
    ~ScopedDisplay()
    {
        if (m_HadPrevious)
            setenv("DISPLAY", m_Previous.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

private:
    bool m_HadPrevious = false;
    std::string m_Previous;
};
} // namespace

TEST(TelemetryDisplayFacts, TheRootWindowSizeReachesTheDeviceDescription)
{
    XvfbServer server;
    START_XVFB_OR_SKIP(server, 1000, 700, false);
    ScopedDisplay display(server.GetDisplayName());
    EXPECT_EQ("1000 x 700", TavloEngine::PlatformWrapper::GetScreenResolution());

    TavloEngine::Connect::DeviceInfoEvent event;
    event.CollectExtraInfo();
    event.SetTimestamp(1);
    std::string text;
    event.ToJsonString(text, 0);
    EXPECT_NE(std::string::npos, text.find("\"screen\":\"1000 x 700\"")) << text;

    // The server gone, the same ask answers the headless text.
    ScopedDisplay gone(":" + std::to_string(9999));
    EXPECT_EQ("0 x 0", TavloEngine::PlatformWrapper::GetScreenResolution());
}
