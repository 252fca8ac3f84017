#pragma once
// Facts about the running application's package. One process-wide instance, made at runtime
// initialisation (GetApplicationInfo). Each value is found on the first ask and kept. On Linux
// the player has no bundle: identifier, version and installer name are empty, install mode 0 and
// the sandbox type kSandboxTypeNotSandboxed. Main thread.
#include <cstdint>

#include "Runtime/Core/Containers/TavloStr.h"

enum ApplicationSandboxType
{
    kSandboxTypeUnknown = 0,
    kSandboxTypeNotSandboxed = 1,
    kSandboxTypeSandboxed = 2,
    kSandboxTypeSandboxBroken = 3 // what the telemetry treats as a rooted device
};

class ApplicationInfo
{
public:
    const TavloStr& GetBundleIdentifier();
    const TavloStr& GetVersion();
    const TavloStr& GetInstallerName();
    int32_t GetInstallMode();
    int32_t GetSandboxType();

private:
    TavloStr m_BundleIdentifier;
    TavloStr m_Version;
    TavloStr m_InstallerName;
    int32_t m_InstallMode = 0;
    int32_t m_SandboxType = kSandboxTypeUnknown;
};

// Null before runtime initialisation and after the clean-up.
ApplicationInfo* GetApplicationInfo();
