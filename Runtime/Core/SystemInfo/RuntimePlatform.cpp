/*
 * Names platform values through a table search and groups them into standalone and web players by
 * direct comparison.
 */
#include "Runtime/Core/SystemInfo/RuntimePlatform.h"

namespace
{
struct PlatformName
{
    int platform;
    const char* name;
};

// Searched by value rather than indexed, since the values have gaps (6, 9 and 10, for example). A
// platform added to the enum needs a row here, or it is reported as "Unknown".
const PlatformName kPlatformNames[] = {
    {kRuntimePlatformMarrowynEditor, "MarrowynEditor"},
    {kRuntimePlatformMarrowyn, "Marrowyn"},
    {kRuntimePlatformDesktopPlayer, "DesktopPlayer"},
    {kRuntimePlatformMarrowynWebPlayer, "MarrowynWebPlayer"},
    {kRuntimePlatformMarrowynWidgetPlayer, "MarrowynWidgetPlayer"},
    {kRuntimePlatformDesktopWebPlayer, "DesktopWebPlayer"},
    {kRuntimePlatformDesktopEditor, "DesktopEditor"},
    {kRuntimePlatformPhonePlayer, "PhonePlayer"},
    {kRuntimePlatformPhoneRuntime, "PhoneRuntime"},
    {kRuntimePlatformLumbrel, "Lumbrel"},
    {kRuntimePlatformBrowserPlayer, "BrowserPlayer"},
    {kRuntimePlatformConsolePlayer, "ConsolePlayer"},
    {kRuntimePlatformConsoleNextPlayer, "ConsoleNextPlayer"},
    {kRuntimePlatformTabletPlayer, "TabletPlayer"},
    {kRuntimePlatformConsoleSeriesPlayer, "ConsoleSeriesPlayer"},
    {kRuntimePlatformHandheldConsolePlayer, "HandheldConsolePlayer"},
    {kRuntimePlatformMobileStorePlayer, "MobileStorePlayer"},
    {kRuntimePlatformTelevisionPlayer, "TelevisionPlayer"},
    {kRuntimePlatformSetTopBoxPlayer, "SetTopBoxPlayer"},
    {kRuntimePlatformHybridConsolePlayer, "HybridConsolePlayer"},
};
} // namespace

namespace systeminfo
{
const char* GetRuntimePlatformString(int platform)
{
    for (const PlatformName& entry : kPlatformNames)
        if (entry.platform == platform)
            return entry.name;
    // So 13 gives "Lumbrel" and 6 gives "Unknown". The result is never null and points to a string
    // literal, which the caller must not free.
    return "Unknown";
}

bool IsPlatformStandalone(int platform)
{
    // The editors (0 and 7) do not count as standalone, although they run on desktops.
    return platform == kRuntimePlatformMarrowyn || platform == kRuntimePlatformDesktopPlayer ||
           platform == kRuntimePlatformLumbrel;
}

bool IsPlatformWebPlayer(int platform)
{
    // kRuntimePlatformBrowserPlayer (14) is not in this group, so code that means it too has to
    // test for it separately.
    return platform == kRuntimePlatformMarrowynWebPlayer || platform == kRuntimePlatformMarrowynWidgetPlayer ||
           platform == kRuntimePlatformDesktopWebPlayer;
}
} // namespace systeminfo
