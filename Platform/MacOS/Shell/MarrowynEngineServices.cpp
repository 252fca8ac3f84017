/*
 * Connects the engine's query hooks to the macOS shell by filling tables of function pointers and
 * handing their addresses to the engine's setters. Machine facts and display calls use two
 * constant tables, installed and cleared as a pair. Folder queries use a third table, built when
 * the data folder is known. The only state kept here is the device model's text and the data
 * folder, the latter behind a mutex. PlayerMain installs the pair before parsing options;
 * SetupTavloPlayer adds the folders before it starts scripting and the engine.
 */
#include "Platform/MacOS/Shell/MarrowynEngineServices.h"

#include <string>

#include "Platform/MacOS/Shell/DisplayManagerOSX.h"
#include "Platform/MacOS/Shell/MacPlatform.h"
#include "Platform/MacOS/Shell/SystemInfoOSX.h"
#include "Runtime/Core/SystemInfo/SystemInfoProvider.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/TavloDisplayManager.h"
#include "Runtime/Player/ApplicationFolders.h"

namespace
{
RuntimePlatform MarrowynRuntimePlatform()
{
    return kRuntimePlatformMarrowyn;
}

OperatingSystemFamily MarrowynOperatingSystemFamily()
{
    return kOperatingSystemFamilyMacOSX;
}

// The engine keeps the model's text as a C string: the model is read once, so the text kept here
// changes only on the first call (or after the facts were forgotten).
const char* MarrowynDeviceModel()
{
    static std::string s_Model;
    const std::string model = MacSystemInfo::GetDeviceModel();
    // Callers hold a pointer into s_Model, and assigning could move or rewrite its buffer. With an
    // unchanged model the assignment is skipped, so pointers returned earlier stay valid.
    if (model != s_Model)
        s_Model = model;
    return s_Model.c_str();
}

std::string MarrowynDeviceSystemVersion()
{
    return MacSystemInfo::GetDeviceSystemVersion();
}

// Designated initialisers must follow the order in which the struct declares its members. The
// table has static storage, so the address given to the engine stays good while the process runs.
const SystemInfoProvider kMarrowynSystemInfo = {
    .getRuntimePlatform = &MarrowynRuntimePlatform,
    .getOperatingSystemFamily = &MarrowynOperatingSystemFamily,
    .getOperatingSystem = &MacSystemInfo::GetOperatingSystem,
    .getOperatingSystemNumeric = &MacSystemInfo::GetOperatingSystemNumeric,
    .getProcessorType = &MacSystemInfo::GetProcessorType,
    .getProcessorFrequencyMHz = &MacSystemInfo::GetProcessorFrequencyMHz,
    .getProcessorCount = &MacSystemInfo::GetProcessorCount,
    .getPhysicalProcessorCount = &MacSystemInfo::GetPhysicalProcessorCount,
    .getPhysicalMemoryMB = &MacSystemInfo::GetPhysicalMemoryMB,
    .getUsedVirtualMemoryMB = &MacSystemInfo::GetUsedVirtualMemoryMB,
    .getExecutableSizeMB = &MacSystemInfo::GetExecutableSizeMB,
    .getDeviceUniqueIdentifier = &MacSystemInfo::GetDeviceUniqueIdentifier,
    .getDeviceName = &MacSystemInfo::GetDeviceName,
    .getDeviceModel = &MarrowynDeviceModel,
    .getDeviceSystemName = &MacSystemInfo::GetDeviceSystemName,
    .getDeviceSystemVersion = &MarrowynDeviceSystemVersion,
    .getMacAddress = &MacSystemInfo::GetMacAddress,
    .getSystemLanguage = &MacSystemInfo::GetSystemLanguage,
    .getProxyForURL = &GetProxyForURLOSX,
};

const TavloDisplayManagerProvider kMarrowynDisplays = {
    .initialize = &marrowyn::TavloDisplayManager_Initialize,
    .displayCount = &marrowyn::TavloDisplayManager_DisplayCount,
    .getDisplayDeviceAt = &marrowyn::TavloDisplayManager_GetDisplayDeviceAt,
    .displayAvailable = &marrowyn::TavloDisplayManager_DisplayAvailable,
    .displayActive = &marrowyn::TavloDisplayManager_DisplayActive,
    .displaySystemResolution = &marrowyn::TavloDisplayManager_DisplaySystemResolution,
    .displayRenderingResolution = &marrowyn::TavloDisplayManager_DisplayRenderingResolution,
    .displayRenderingBuffers = &marrowyn::TavloDisplayManager_DisplayRenderingBuffers,
    .setRenderingResolution = &marrowyn::TavloDisplayManager_SetRenderingResolution,
    .activateDisplay = &marrowyn::TavloDisplayManager_ActivateDisplay,
    .setDisplayParam = &marrowyn::TavloDisplayManager_SetDisplayParam,
    .relativeMouseAt = &marrowyn::TavloDisplayManager_RelativeMouseAt,
    .initScripting = &marrowyn::TavloDisplayManager_InitScripting,
};
// The data folder the player chose, read by the folder queries from any thread.
Mutex s_DataFolderMutex;
// Empty until InstallMarrowynApplicationFolders runs; read and written only under
// s_DataFolderMutex.
std::string s_DataFolder;

std::string MarrowynDataFolder()
{
    AutoLock lock(s_DataFolderMutex);
    // The returned copy is made before the lock is released, so a caller never shares the guarded
    // string.
    return s_DataFolder;
}

std::string MarrowynBundleIdentifier()
{
    // The platform is looked up on each call, so a query made while there is none gets an empty
    // identifier.
    MacPlatform* platform = GetMacPlatform();
    return platform != nullptr ? platform->GetBundleIdentifier() : std::string();
}
} // namespace

void InstallMarrowynEngineServices()
{
    SetSystemInfoProvider(&kMarrowynSystemInfo);
    SetTavloDisplayManagerProvider(&kMarrowynDisplays);
}

void RemoveMarrowynEngineServices()
{
    // Null clears both hooks; the folder provider and the stored data folder stay as they are.
    SetSystemInfoProvider(nullptr);
    SetTavloDisplayManagerProvider(nullptr);
}

void InstallMarrowynApplicationFolders(const std::string& dataFolder)
{
    {
        // The folder is stored before the provider is set, so the first query through it finds the
        // value. The inner block frees the mutex before the engine is called, so a folder query
        // made during that call could take it.
        AutoLock lock(s_DataFolderMutex);
        s_DataFolder = dataFolder;
    }
    ApplicationFolderProvider folders;
    folders.getBundleIdentifier = &MarrowynBundleIdentifier;
    folders.getPersistentDataPath = &MacSystemInfo::GetPersistentDataPath;
    folders.getTemporaryCachePath = &MacSystemInfo::GetTemporaryCachePath;
    folders.getDataFolder = &MarrowynDataFolder;
    SetApplicationFolderProvider(&folders);
}
