/*
 * Loads the game's managed assemblies into the running runtime and answers class lookups against
 * them. Waking the manager starts a reload in two stages: the first drops old wrappers and images
 * and loads the engine assembly, the second loads the script assemblies, rebuilds the class tables
 * and tells listeners. Names and images share their index, with slot 0 for the engine assembly and
 * slot 1 left out of loading. The name list comes from serialized data, or from a built-in default
 * when no manager exists. Calls into the runtime need its library loaded first.
 */
#include "Runtime/Mono/MonoManager.h"

#include <string.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <type_traits>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Mono/AssemblyImageCheck.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoInitialize.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/FileSystem/File.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Player/Plugins.h"
#include "Runtime/Player/PreloadManager.h"

TAVLO_IMPLEMENT_CLASS(MonoManager, "MonoManager", "", 116, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(MonoManager)

int g_MonoClassUserDataOffset = 0;

namespace
{
std::string s_DefaultDataFolder;

// Seconds on a clock that never steps back, so a change of the system time cannot distort a
// measured duration. The starting point is arbitrary: only differences between two calls mean
// anything.
double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

void MonoManager::SetDefaultDataFolder(const std::string& folder)
{
    // Reaches only managers constructed afterwards, because each copies the folder into its own
    // member in the constructor. It must therefore be set before the manager is produced.
    s_DefaultDataFolder = folder;
}

MonoManager::MonoManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : ScriptingManager(label, mode), m_DataFolder(s_DefaultDataFolder)
{
    CleanupClassIDMaps();
    // Managed code that imports native functions finds the game's plug-ins and the runtime's own
    // native libraries through these.
    if (IsMonoLibraryLoaded())
    {
        mono_set_find_plugin_callback(reinterpret_cast<void*>(&FindAndLoadTavloPluginMonoWrapper));
        SetNativeLibsDir(GetApplicationNativeLibsPath());
        mono_dl_fallback_register(reinterpret_cast<void*>(&mono_fallback_dlopen),
                                  reinterpret_cast<void*>(&mono_fallback_lookup_symbol),
                                  reinterpret_cast<void*>(&mono_fallback_close), nullptr);
        // The offset is asked of the runtime itself and stays 0 while no library is loaded.
        g_MonoClassUserDataOffset = mono_class_get_userdata_offset();
    }
}

MonoManager::~MonoManager()
{
    ThreadedCleanup();
}

void MonoManager::MainThreadCleanup()
{
    RegisterLogPreprocessor(nullptr);
    Super::MainThreadCleanup();
}

void MonoManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Without a bound runtime (hosts and tools that read the managers only) there is nothing to load into.
    if (IsMonoLibraryLoaded())
        ReloadAssembly();
}

// Returns the slot of the image, adding it at the end when it is new. With images {A, B}, adding B
// gives 1 and adding C gives 2. A null image is not added and gives -1, and an empty slot in the
// middle is not reused, so existing indices stay as they are.
int MonoManager::AddAssemblyImage(MonoImage* image)
{
    const int existing = GetAssemblyIndexFromImage(image);
    if (existing != -1 || image == nullptr)
        return existing;
    m_Images.push_back(image);
    return int(m_Images.size()) - 1;
}

int MonoManager::GetAssemblyIndexFromImage(MonoImage* image) const
{
    auto found = std::find(m_Images.begin(), m_Images.end(), image);
    // The null test is needed because slots without a loaded assembly hold null: a search for null
    // would otherwise find such a slot and return its index.
    return found != m_Images.end() && image != nullptr ? int(found - m_Images.begin()) : -1;
}

// Looks in three places in turn: the core library by its fixed name, the listed assemblies by
// their exact stored name, then whatever else the runtime has loaded. Null means that the class,
// the assembly or the runtime itself is not there.
MonoClass* MonoManager::GetMonoClassWithAssemblyName(const char* className, const char* nameSpace,
                                                     const char* assemblyName) const
{
    if (className == nullptr || assemblyName == nullptr || !IsMonoLibraryLoaded())
        return nullptr;
    const char* const space = nameSpace != nullptr ? nameSpace : "";
    std::string wanted = assemblyName;
    if (wanted == "mscorlib.dll")
        return mono_class_from_name(mono_get_corlib(), space, className);
    const auto listed = std::find(m_AssemblyNames.begin(), m_AssemblyNames.end(), wanted);
    if (listed != m_AssemblyNames.end())
    {
        // A listed name is settled here. If its assembly failed to load or was left out, the
        // answer is null and the wider search below is not tried.
        MonoImage* image = GetAssemblyImage(int(listed - m_AssemblyNames.begin()));
        return image != nullptr ? mono_class_from_name(image, space, className) : nullptr;
    }
    // Only a lower-case extension is the file's: "Foo.DLL" names the assembly "Foo.DLL".
    const std::string suffix = ".dll";
    // The runtime's image names are compared without the extension. "Foo.dll" has 7 characters,
    // its last 4 match, and it is cut to "Foo"; a bare ".dll" is not longer than the suffix and
    // stays whole.
    if (wanted.size() > suffix.size() && wanted.compare(wanted.size() - suffix.size(), suffix.size(), suffix) == 0)
        wanted.resize(wanted.size() - suffix.size());
    // Any assembly the runtime has loaded, also one only referenced by a game assembly.
    struct Search
    {
        const std::string* name;
        MonoImage* image;
    } search = {&wanted, nullptr};
    // The lambda captures nothing, so it can be passed as a plain function pointer; its state
    // travels through the user-data argument instead. That state lives on this stack frame and is
    // valid only for the duration of the call.
    mono_assembly_foreach(
        [](void* assembly, void* userData)
        {
            Search& state = *static_cast<Search*>(userData);
            MonoImage* candidate = mono_assembly_get_image(static_cast<MonoAssembly*>(assembly));
            const char* name = candidate != nullptr ? mono_image_get_name(candidate) : nullptr;
            // The walk is not ended by a match, so the null test keeps the first matching image
            // and lets later ones of the same name pass.
            if (state.image == nullptr && name != nullptr && *state.name == name)
                state.image = candidate;
        },
        &search);
    MonoImage* image = search.image;
    return image != nullptr ? mono_class_from_name(image, space, className) : nullptr;
}

namespace
{
// The names come from the data file and the assemblies load with the verifier off: a name may
// only reach files inside "Managed" (either separator counts: both become the platform's).
bool IsAbsoluteAssemblyName(const std::string& name)
{
    return !name.empty() && (name[0] == '/' || name[0] == '\\');
}

// Checks the name one path component at a time. "a/../b" is refused at its second component, while
// "..a" passes because only a component that is exactly ".." counts.
bool IsSafeAssemblyName(const std::string& name)
{
    if (IsAbsoluteAssemblyName(name))
        return false;
    size_t start = 0;
    // The bound includes the size itself so that the empty component after a trailing separator is
    // visited too: for "a/" the second round starts at 2, compares nothing, and moves start to 3,
    // which ends the loop.
    while (start <= name.size())
    {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}
} // namespace

// The path is relative to the data folder. An empty result stands for both an index out of range
// and a refused name, and callers treat it as a load that must fail.
std::string MonoManager::GetAssemblyPath(int index) const
{
    if (index < 0 || index >= int(m_AssemblyNames.size()) || !IsSafeAssemblyName(m_AssemblyNames[index]))
        return std::string();
    return AppendPathName("Managed", m_AssemblyNames[index]);
}

// Chooses the slots for the second load stage. Slot 0 is always asked for and slot 1 never is;
// from slot 2 on, a file that does not exist is left out without an error. Four names whose last
// file is absent give {true, false, true, false}.
std::vector<bool> MonoManager::GetAvailableDllAssemblyMask() const
{
    std::vector<bool> mask(m_AssemblyNames.size(), false);
    for (size_t i = 0; i < mask.size(); ++i)
    {
        if (i == 0)
            mask[i] = true;
        else if (i >= 2)
        {
            // A refused name is asked for, so that its load fails and is reported; nothing outside
            // the folder is looked at.
            const std::string path = GetAssemblyPath(int(i));
            mask[i] = path.empty() || IsFileCreated(AppendPathName(m_DataFolder, path));
        }
    }
    return mask;
}

namespace
{
// Reads and opens one assembly file; null (with the console line) when it cannot be loaded.
MonoImage* LoadAssemblyImage(const std::string& relativePath, const std::string& absolutePath)
{
    std::string bytes;
    // An unreadable or empty file prints nothing from this function; LoadAssemblies reports the
    // null result.
    if (!ReadStringFromFile(&bytes, absolutePath) || bytes.empty())
        return nullptr;
    int status = 0;
    // The runtime copies the bytes, so the buffer may go when this returns. Its loader trusts some
    // stored offsets: a file whose headers lie is refused before it sees it, as the runtime refuses.
    MonoImage* image = FindAssemblyImageFault(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) != nullptr
                           ? nullptr
                           : mono_image_open_from_data_with_name(bytes.data(), uint32_t(bytes.size()), 1, &status, 0,
                                                                 absolutePath.c_str());
    if (image == nullptr || status != 0)
    {
        printf_console("Failed loading assembly %s\n", relativePath.c_str());
        return nullptr;
    }
    printf_console("Loading %s into Tavlo Child Domain\n", absolutePath.c_str());
    MonoAssembly* assembly = mono_assembly_load_from_full(image, absolutePath.c_str(), &status, 0);
    // The assembly holds its own reference to the image.
    mono_image_close(image);
    if (assembly == nullptr || status != 0)
    {
        printf_console("Failed loading assembly '%s'\n", relativePath.c_str());
        return nullptr;
    }
    // Asked of the assembly rather than taken from the local variable, whose reference was given
    // up above.
    return mono_assembly_get_image(assembly);
}

// An engine assembly without the class or without a static Init that takes no arguments is
// accepted silently, as is a null image.
void CallClassLibraryInitializer(MonoImage* engineImage)
{
    MonoClass* klass = engineImage != nullptr
                           ? scripting_class_from_name(engineImage, "TavloEngine", "ClassLibraryInitializer")
                           : nullptr;
    ScriptingInvocation init(klass != nullptr ? scripting_class_get_method_from_name_filter(
                                                    klass, "Init", 0, ScriptingMethodFiltering::kStaticMethodsOnly)
                                              : ScriptingMethodMono());
    if (init.GetMethod().method == nullptr)
        return;
    MonoObject* exception = nullptr;
    init.InvokeChecked(&exception);
}

// Every object's wrapper goes: the wrappers belong to the assemblies being replaced.
void ClearCachedScriptingObjects()
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Object>(), objects);
    for (Object* object : objects)
    {
        if (object->GetCachedScriptingObject() != nullptr)
            object->SetCachedScriptingObject(nullptr);
    }
}

void CollectBehaviours(std::vector<int>& result)
{
    const Tavlo::Type* behaviourType = Tavlo::Type::FindTypeByName("MonoBehaviour");
    if (behaviourType == nullptr)
        return;
    dynamic_array<Object*> behaviours(kMemTempAlloc);
    Object::FindObjectsOfType(behaviourType, behaviours);
    for (Object* behaviour : behaviours)
        result.push_back(behaviour->GetInstanceID());
}

// A type name that is not registered counts as having no objects.
bool AnyObjectOfType(const char* name)
{
    const Tavlo::Type* type = Tavlo::Type::FindTypeByName(name);
    if (type == nullptr)
        return false;
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(type, objects);
    return !objects.empty();
}
} // namespace

// The result is true when something failed: at least one requested assembly could not be loaded.
// It is false on success and also when there are no names. One failure does not stop the remaining
// slots from being tried.
bool MonoManager::LoadAssemblies(const std::vector<bool>& mask)
{
    if (m_AssemblyNames.empty())
        return false;
    bool failed = false;
    bool systemSlotAttempted = false;
    for (size_t i = 0; i < mask.size() && i < m_AssemblyNames.size(); ++i)
    {
        if (!mask[i])
        {
            // A slot that is not asked for loses the image it held, so a class lookup cannot reach
            // an assembly left out of this pass.
            if (i < m_Images.size())
                m_Images[i] = nullptr;
            continue;
        }
        if (m_Images.size() < i + 1)
            m_Images.resize(i + 1, nullptr);
        // The system slots keep an image they already have. In a reload the first stage fills slot
        // 0, and the second stage, whose mask asks for it again, passes over it here.
        if (i < 2 && m_Images[i] != nullptr)
            continue;
        systemSlotAttempted |= i < 2;
        m_Images[i] = nullptr;

        std::string relativePath = GetAssemblyPath(int(i));
        if (!relativePath.empty())
        {
            std::string absolutePath = PathToAbsolutePath(AppendPathName(m_DataFolder, relativePath));
            ConvertSeparatorsToPlatform(absolutePath);
            m_Images[i] = LoadAssemblyImage(relativePath, absolutePath);
        }
        else
        {
            // A name that leaves the folder is a failed load; the message names it as stored: an
            // absolute one as it is, not joined below "Managed".
            const std::string& name = m_AssemblyNames[i];
            relativePath = IsAbsoluteAssemblyName(name) ? name : AppendPathName("Managed", name);
        }
        if (m_Images[i] == nullptr)
        {
            const std::string message = "Loading script assembly \"" + relativePath + "\" failed!";
            DebugStringToFile(message.c_str(), 0, "Runtime/Mono/MonoManager", __LINE__, kLogModeError, GetInstanceID());
            failed = true;
        }
        else if (i == 0)
        {
            SetEngineImage(m_Images[0]);
        }
    }
    // Runs only in a pass that tried a system slot, after all of that pass's loads. The second
    // stage of a reload skips a filled slot 0 and so does not initialize the class library again.
    if (systemSlotAttempted)
        CallClassLibraryInitializer(GetAssemblyImage(0));
    return failed;
}

// First stage of a reload. Returns 2 when the engine assembly could not be loaded, in which case
// the second stage must not run, and 0 otherwise.
int MonoManager::BeginReloadAssembly(DomainReloadingData& data)
{
    printf_console("Begin MonoManager ReloadAssembly\n");
    // No object may be half read while wrappers and script instances go.
    if (PreloadManager* preload = GetPreloadManagerPtr())
        preload->WaitForAllAsyncOperationsToComplete();
    data.startTime = Now();
    RemoveErrorWithIdentifierFromConsole(GetInstanceID());
    // Only a message: the reload still goes on.
    if (!m_Images.empty())
        ErrorString("Reload Assembly may not be called multiple times in the player");

    CollectBehaviours(data.behaviours);
    ClearCachedScriptingObjects();
    ClearCommonScriptingClasses(m_CommonScriptingClasses);
    // Must come before the load: LoadAssemblies skips a system slot that is not null, so the
    // previous engine image would otherwise stay in use.
    std::fill(m_Images.begin(), m_Images.end(), nullptr);

    // Set before the first assembly is loaded, because the settings are applied at each load.
    ApplyScriptingSecuritySettings();
    const std::vector<bool> systemMask = {true, false};
    // The returned flag is not needed, since the test of slot 0 below decides whether the stage
    // succeeded.
    LoadAssemblies(systemMask);
    mono_gc_collect(mono_gc_max_generation());
    if (GetAssemblyImage(0) == nullptr)
    {
        for (size_t i = 0; i < m_Images.size() && i < 2; ++i)
            m_Images[i] = nullptr;
        CleanupClassIDMaps();
        return 2;
    }
    return 0;
}

// Second stage. A script assembly that fails does not end it: the tables are still rebuilt and the
// listeners still called, and the failure shows only in the result of 1.
int MonoManager::EndReloadAssembly(const DomainReloadingData& data, std::vector<bool> mask)
{
    const bool failed = LoadAssemblies(mask);
    // Both rebuilds follow the load because they need the new images, and both precede the
    // callback so that listeners find the current classes.
    RebuildCommonMonoClasses();
    RebuildNativeTypeToScriptingClass();
    if (AnyObjectOfType("MonoBehaviour") || AnyObjectOfType("MonoScript"))
        ErrorString("Instances of MonoBehaviour or MonoScript found during assembly reload.");
    GlobalCallbacks::Get().didReloadMonoDomain.Invoke();
    printf_console("- Completed reload, in %6.3f seconds\n", Now() - data.startTime);
    return failed ? 1 : 0;
}

// Gives 0 when all requested assemblies loaded, 1 when at least one failed in the second stage,
// and 2 when there is no engine assembly. After a 2 neither the listeners nor the completion
// message are reached.
int MonoManager::ReloadAssembly()
{
    DomainReloadingData data;
    if (BeginReloadAssembly(data) == 2)
        return 2;
    return EndReloadAssembly(data, GetAvailableDllAssemblyMask());
}

void MonoManager::RebuildCommonMonoClasses()
{
    FillCommonScriptingClasses(m_CommonScriptingClasses);
    const CoreScriptingClasses* core = GetCoreScriptingClassesPtr();
    if (core == nullptr || core->stackTraceUtility_SetProjectFolder.method == nullptr)
        return;
    std::string folder = File::GetCurrentDirectory();
    // An empty folder stays empty: adding the separator would turn it into the file system's root.
    if (!folder.empty())
        folder += "/";
    ConvertSeparatorsToPlatform(folder);
    ScriptingInvocation invocation(core->stackTraceUtility_SetProjectFolder);
    invocation.AddString(folder.c_str());
    MonoObject* exception = nullptr;
    invocation.Invoke(&exception);
}

template<class TransferFunction>
void MonoManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kMonoManagerVersion);
    MonoScriptManager::Scripts& scripts = m_ScriptManager.GetRuntimeScripts();
    // Remapping concerns object references only. The assembly names hold none, so this branch
    // leaves them alone.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        // The set's entries are rewritten: take them out, remap each, and put them back.
        std::vector<PPtr<MonoScript>> entries(scripts.begin(), scripts.end());
        for (PPtr<MonoScript>& entry : entries)
            transfer.Transfer(entry, "data");
        scripts = MonoScriptManager::Scripts(entries.begin(), entries.end());
    }
    else
    {
        transfer.Transfer(scripts, "m_Scripts");
        // The names pass through a temporary list of the serializer's string type. It is filled
        // from the member when not reading, and on reading it replaces the member's whole content.
        std::vector<core::string> names;
        if (!transfer.IsReading())
            for (const std::string& name : m_AssemblyNames)
                names.emplace_back(name.c_str(), name.size());
        transfer.Transfer(names, "m_AssemblyNames");
        if (transfer.IsReading())
        {
            m_AssemblyNames.clear();
            for (const core::string& name : names)
                m_AssemblyNames.emplace_back(name.c_str(), name.size());
        }
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        {
            if (transfer.IsVersionSmallerOrEqual(1))
            {
                // Brings old lists to the current layout, with the engine assembly in slot 0 and
                // an empty slot 1. Old names {X, Y, A.dll} with the extra assemblies {A.dll,
                // B.dll} become {TavloEngine.dll, empty, A.dll, B.dll}.
                if (m_AssemblyNames.size() >= 2)
                {
                    m_AssemblyNames[0] = "TavloEngine.dll";
                    m_AssemblyNames[1].clear();
                }
                // Old data listed the game's extra assemblies apart, in ascending order.
                std::set<core::string> customDlls;
                transfer.Transfer(customDlls, "m_CustomDlls");
                for (const core::string& custom : customDlls)
                {
                    const std::string name(custom.c_str(), custom.size());
                    // A name already listed keeps its slot and is not added twice, so each index
                    // still stands for one assembly.
                    if (std::find(m_AssemblyNames.begin(), m_AssemblyNames.end(), name) == m_AssemblyNames.end())
                        m_AssemblyNames.push_back(name);
                }
            }
        }
    }
}

// The template's body is in this source file, so this version must be instantiated here for other
// translation units to link to it.
template void MonoManager::Transfer(GenerateTypeTreeTransfer&);

MonoManager& GetMonoManager()
{
    return static_cast<MonoManager&>(GetManagerFromContext(ManagerContext::kMonoManager));
}

MonoManager* GetMonoManagerPtr()
{
    // The cast is not checked at run time: this context slot must hold nothing but a MonoManager
    // or null.
    return static_cast<MonoManager*>(GetManagerPtrFromContext(ManagerContext::kMonoManager));
}

// Returns the manager already in the context if there is one. Otherwise it makes one, which needs
// a loaded runtime library; null means that the library is absent or the object could not be
// produced.
MonoManager* CreateMonoManagerIfMissing()
{
    if (MonoManager* existing = GetMonoManagerPtr())
        return existing;
    if (!IsMonoLibraryLoaded())
        return nullptr;
    MonoManager* manager =
        static_cast<MonoManager*>(Object::Produce(TypeOf<MonoManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (manager == nullptr)
        return nullptr;
    manager->Reset();
    manager->SetName(manager->GetClassName());
    // With this single name the availability mask is {true}, so only the engine assembly is loaded
    // and no script assembly is looked for.
    manager->SetAssemblyNames({"TavloEngine.dll"});
    // In its slot first: the load pass's callers reach it through the context.
    SetManagerPtrInContext(ManagerContext::kMonoManager, manager);
    // This starts the assembly load. The manager is returned and stays in its slot even when that
    // load fails.
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    return manager;
}
