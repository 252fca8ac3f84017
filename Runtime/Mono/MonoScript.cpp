/*
 * Turns the stored names of a script class into a held reference on that class's shared cache, and
 * creates, reads and writes the assets that carry those names. The names come from Transfer or
 * from InitializeAndRegisterScript and have to be in place before an awake call, because the
 * look-up happens only there, in RebuildFromAwake; changing them later does not rebind the asset.
 * m_ScriptCache is either null or stands for one reference taken with Retain, which Release gives
 * back.
 */
#include "Runtime/Mono/MonoScript.h"

#include <type_traits>

#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/Transfer/SerializeHash128.h"

TAVLO_IMPLEMENT_CLASS(MonoScript, "MonoScript", "", 115, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(MonoScript)

namespace
{
// Awake mode bit of objects loaded on the loading thread, which were bound there.
constexpr int kDidLoadThreaded = 2;
// How objects made from code are awoken.
constexpr int kInstantiateOrCreateFromCodeAwakeFromLoad = 4;

// Old data named the assembly by an identifier.
void ConvertAssemblyIdentifier(const core::string& identifier, core::string& assemblyName, core::string& nameSpace)
{
    if (identifier == "Tavlo Engine Special")
    {
        assemblyName = "TavloEngine.dll";
        nameSpace = "TavloEngine";
    }
    else if (identifier == "Tavlo Editor Special")
    {
        assemblyName = "TavloEditor.dll";
        nameSpace = "TavloEditor";
    }
    else
    {
        // The namespace read earlier is kept here; only the two special identifiers replace it.
        // For example, "CSharp" gives "Assembly - CSharp.dll".
        assemblyName = "Assembly - ";
        assemblyName += identifier;
        assemblyName += ".dll";
    }
}
} // namespace

MonoScript::MonoScript(MemLabelIdentifier label, ObjectCreationMode mode) : TextAsset(label, mode)
{
}

MonoScript::~MonoScript()
{
    // After MainThreadCleanup the pointer is already null, so Release does nothing here and the
    // reference is given back once on either path.
    ThreadedCleanup();
    Release();
}

void MonoScript::MainThreadCleanup()
{
    Release();
    Super::MainThreadCleanup();
}

void MonoScript::Release()
{
    if (m_ScriptCache == nullptr)
        return;
    // This may delete the record, so the pointer is cleared straight after and a second call
    // returns early.
    m_ScriptCache->Release();
    m_ScriptCache = nullptr;
}

core::string MonoScript::GetScriptFullClassName() const
{
    if (m_Namespace.empty())
        return m_ClassName;
    core::string name = m_Namespace;
    name += ".";
    name += m_ClassName;
    return name;
}

void MonoScript::RebuildFromAwake()
{
    // Without a manager the class counts as missing, and the asset is bound to the "no class"
    // cache instead of staying unbound.
    const MonoManager* manager = GetMonoManagerPtr();
    MonoClass* klass =
        manager != nullptr
            ? manager->GetMonoClassWithAssemblyName(m_ClassName.c_str(), m_Namespace.c_str(), m_AssemblyName.c_str())
            : nullptr;
    // The old reference goes before the look-up, so the record found next cannot be one that this
    // call frees.
    Release();
    m_ScriptCache = FindOrCreateMonoScriptCache(klass, m_ExecutionOrder);
    // The look-up takes no reference for its caller. For a newly made record this call is also the
    // one that offers it to the registry.
    m_ScriptCache->Retain();
}

void MonoScript::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Mode 4, used for assets made in code, gives 4 & 2 = 0 and binds here. A mode with that bit
    // set skips the step, since AwakeFromLoadThreaded has done the look-up.
    if ((int(mode) & kDidLoadThreaded) == 0)
        RebuildFromAwake();
}

void MonoScript::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    RebuildFromAwake();
}

void MonoScript::InitializeAndRegisterScript(const core::string& script, const core::string& className,
                                             const core::string& nameSpace, const core::string& assemblyName,
                                             bool isEditorScript)
{
    SetScript(script);
    m_ClassName = className;
    m_Namespace = nameSpace;
    m_AssemblyName = assemblyName;
    m_IsEditorScript = isEditorScript;
    m_PropertiesHash = Hash128();
    // The registry is handed the asset itself, so the names are set first. Without a manager the
    // asset keeps its names but is not registered.
    if (MonoManager* manager = GetMonoManagerPtr())
        manager->GetScriptManager().RegisterRuntimeScript(*this);
}

void MonoScript::InitializeAndRegisterScript(MonoClass* klass)
{
    // A null class gives empty names; each pointer is tested because a string must not be built
    // from a null one.
    const char* name = klass != nullptr ? scripting_class_get_name(klass) : nullptr;
    const char* nameSpace = klass != nullptr ? scripting_class_get_namespace(klass) : nullptr;
    const char* assembly = klass != nullptr ? scripting_class_get_assemblyname(klass) : nullptr;
    InitializeAndRegisterScript(core::string(), name != nullptr ? name : "", nameSpace != nullptr ? nameSpace : "",
                                assembly != nullptr ? assembly : "", false);
}

template<class TransferFunction>
void MonoScript::Transfer(TransferFunction& transfer)
{
    // The text of the text asset is not part of the stored form.
    NamedObject::Transfer(transfer);
    transfer.SetVersion(kMonoScriptVersion);
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        return; // no references of its own
    else
    {
        transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder");
        transfer.Transfer(m_PropertiesHash, "m_PropertiesHash");
        transfer.Transfer(m_ClassName, "m_ClassName");
        transfer.Transfer(m_Namespace, "m_Namespace");
        transfer.Transfer(m_AssemblyName, "m_AssemblyName");
        transfer.Transfer(m_IsEditorScript, "m_IsEditorScript");
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        {
            // Runs after the current fields so that the converted names replace whatever those
            // reads left. Without the LastFieldWasRead test, data lacking the identifier would end
            // up with the assembly name "Assembly - .dll".
            if (transfer.IsVersionSmallerOrEqual(1))
            {
                core::string identifier;
                transfer.Transfer(identifier, "m_AssemblyIdentifier");
                if (transfer.LastFieldWasRead())
                    ConvertAssemblyIdentifier(identifier, m_AssemblyName, m_Namespace);
            }
        }
    }
}

// The template's body is visible only here, so this form has to be instantiated for users in other
// source files.
template void MonoScript::Transfer(GenerateTypeTreeTransfer&);

MonoScript* CreateMonoScriptFromScriptingType(MonoClass* klass)
{
    MonoScript* script =
        static_cast<MonoScript*>(Object::Produce(TypeOf<MonoScript>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (script == nullptr)
        return nullptr;
    script->Reset();
    // The awake that follows resolves the class from the names set here, so the two calls cannot
    // change places.
    script->InitializeAndRegisterScript(klass);
    script->AwakeFromLoad(AwakeFromLoadMode(kInstantiateOrCreateFromCodeAwakeFromLoad));
    return script;
}

core::string FormatScriptTypeError(int scriptType, const char* className)
{
    const char* format = nullptr;
    switch (scriptType)
    {
    case kScriptTypeNotInitialized:
        format = "The class named '%s' is not yet initialized!";
        break;
    case kScriptTypeClassNotDerivedFromMonoBehaviour:
        format = "The class named '%s' is not derived from MonoBehaviour or ScriptableObject!";
        break;
    case kScriptTypeClassDoesNotExist:
        format = "The class named '%s' does not exist!";
        break;
    case kScriptTypeClassIsAbstract:
        format = "The class named '%s' is abstract. The script class can't be abstract!";
        break;
    case kScriptTypeClassIsInterface:
        format = "The class named '%s' is an interface. The script can't be an interface!";
        break;
    case kScriptTypeClassIsGeneric:
        format = "The class named '%s' is generic. Generic MonoBehaviours are not supported!";
        break;
    case kScriptTypeNothingAssigned:
        // Returned directly because this text has no place for a class name.
        return "The referenced script on this Behaviour is missing!";
    default:
        return core::string();
    }
    // An abstract class with an empty name reads "The class named 'Unknown' is abstract.",
    // followed by the rest of the text.
    const char* name = className != nullptr && className[0] != '\0' ? className : "Unknown";
    return core::string(Format(format, name).c_str());
}
