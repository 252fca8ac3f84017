#include "Runtime/Core/SystemInfo/ApplicationInfo.h"

#include "Runtime/Core/Startup/RuntimeStatic.h"

namespace
{
RuntimeStatic<ApplicationInfo> s_ApplicationInfo(kMemManager, 16, nullptr, nullptr,
                                                 kRuntimeStaticCreateAtInitialization, 0);
}

ApplicationInfo* GetApplicationInfo()
{
    return s_ApplicationInfo.Get();
}

// A Linux player is a folder of files, not a bundle: no identifier, version or installer.
const TavloStr& ApplicationInfo::GetBundleIdentifier()
{
    return m_BundleIdentifier;
}

const TavloStr& ApplicationInfo::GetVersion()
{
    return m_Version;
}

const TavloStr& ApplicationInfo::GetInstallerName()
{
    return m_InstallerName;
}

int32_t ApplicationInfo::GetInstallMode()
{
    return m_InstallMode;
}

int32_t ApplicationInfo::GetSandboxType()
{
    // A desktop Linux player runs with the user's rights, outside any sandbox.
    if (m_SandboxType == kSandboxTypeUnknown)
        m_SandboxType = kSandboxTypeNotSandboxed;
    return m_SandboxType;
}
