#pragma once
// The hook through which a shell other than the one whose answers the engine library holds
// (Marrowyn's portable shell, linked beside Lumbrel's answers here) gives the engine its own machine
// facts and proxy lookup. The engine's queries (SystemInfo.h, ProxyForURL.h) ask the installed
// provider first, and give their built-in answer for every entry it leaves null, or when none is
// installed. The shell installs it on the main thread before the engine starts; the provider is
// static data that outlives its installation, so a query of another thread (where its own contract
// allows one) sees the old or the new provider whole, never a torn one.
#include <string>

#include "Runtime/Core/SystemInfo/SystemInfo.h"

struct SystemInfoProvider
{
    RuntimePlatform (*getRuntimePlatform)();
    OperatingSystemFamily (*getOperatingSystemFamily)();
    std::string (*getOperatingSystem)();
    int (*getOperatingSystemNumeric)();
    std::string (*getProcessorType)();
    int (*getProcessorFrequencyMHz)();
    // What scripts and reports are told; the job system keeps the processors it may run on.
    int (*getProcessorCount)();
    int (*getPhysicalProcessorCount)();
    int (*getPhysicalMemoryMB)();
    int (*getUsedVirtualMemoryMB)();
    int (*getExecutableSizeMB)();
    std::string (*getDeviceUniqueIdentifier)();
    std::string (*getDeviceName)();
    const char* (*getDeviceModel)();
    const char* (*getDeviceSystemName)();
    std::string (*getDeviceSystemVersion)();
    std::string (*getMacAddress)();
    int (*getSystemLanguage)();
    // GetProxyForURL's contract (ProxyForURL.h).
    bool (*getProxyForURL)(const std::string& url, std::string& proxy, std::string& credentials);
};

// Null restores the built-in answers.
void SetSystemInfoProvider(const SystemInfoProvider* provider);
const SystemInfoProvider* GetSystemInfoProvider();

// The installed provider's entry, null when there is none or it leaves the entry null.
template<typename Call>
Call ProvidedSystemInfoCall(Call SystemInfoProvider::*entry)
{
    const SystemInfoProvider* provider = GetSystemInfoProvider();
    return provider != nullptr ? provider->*entry : nullptr;
}
