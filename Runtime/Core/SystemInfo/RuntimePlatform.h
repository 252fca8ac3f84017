#pragma once
// Runtime platforms: the value that scripts and telemetry see for each player and editor build.
// This player is kRuntimePlatformLumbrel (13).
enum RuntimePlatform
{
    kRuntimePlatformMarrowynEditor = 0,
    kRuntimePlatformMarrowyn = 1,
    kRuntimePlatformDesktopPlayer = 2,
    kRuntimePlatformMarrowynWebPlayer = 3,
    kRuntimePlatformMarrowynWidgetPlayer = 4,
    kRuntimePlatformDesktopWebPlayer = 5,
    kRuntimePlatformDesktopEditor = 7,
    kRuntimePlatformPhonePlayer = 8,
    kRuntimePlatformPhoneRuntime = 11,
    kRuntimePlatformLumbrel = 13,
    kRuntimePlatformBrowserPlayer = 14,
    kRuntimePlatformConsolePlayer = 16,
    kRuntimePlatformConsoleNextPlayer = 17,
    kRuntimePlatformTabletPlayer = 18,
    kRuntimePlatformConsoleSeriesPlayer = 19,
    kRuntimePlatformHandheldConsolePlayer = 20,
    kRuntimePlatformMobileStorePlayer = 23,
    kRuntimePlatformTelevisionPlayer = 28,
    kRuntimePlatformSetTopBoxPlayer = 30,
    kRuntimePlatformHybridConsolePlayer = 31
};

namespace systeminfo
{
// The platform's name; "Unknown" for a value without one.
const char* GetRuntimePlatformString(int platform);
// True for 1, 2 and 13.
bool IsPlatformStandalone(int platform);
// True for 3, 4 and 5.
bool IsPlatformWebPlayer(int platform);
} // namespace systeminfo
