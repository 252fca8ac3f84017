/*
 * Keeps a material in two layers: saved values and ids on the object itself, and a
 * reference-counted SharedMaterialData with the built property sheet, keyword set, override tags
 * and hashes that rendering reads. BuildProperties derives the sheet from the shader's defaults
 * and the saved values; EnsureReady runs it on demand. Setters update a saved entry if there is
 * one, make the shared data private, drop its recorded passes, write the sheet and mark the hashes
 * dirty when the name feeds them. ApplyPass and AcquireSharedMaterialData recompute dirty hashes
 * before handing the data on. Whoever else holds a reference keeps reading the old object, because
 * a change to the values is made on a copy.
 */
#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/GarbageCollectSharedAssets.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Runtime/Textures/Texture.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(Material, "Material", "", 21, kClassNone, &Material::InitializeClass, nullptr,
                                 &Material::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Material)

Material* g_DefaultMaterial = nullptr;
Material* g_StencilWriteMaterial = nullptr;
Material* g_DefaultDiffuseMaterial = nullptr;

namespace
{
constexpr int kDefaultMaterialHideFlags = 61;
constexpr int kAwakeFromCode = 4;

// Null covers three cases: no shader, a shader without its runtime part, and a service function
// that was not registered. BuildProperties takes null as "cannot build yet" and leaves the
// material as it was.
const ShaderPropertySheet* DefaultPropertiesOf(const Shader* shader)
{
    if (shader == nullptr || shader->GetLumivexShader() == nullptr)
        return nullptr;
    const auto get = GetMaterialShaderServices().getDefaultProperties;
    return get != nullptr ? get(*shader->GetLumivexShader()) : nullptr;
}

// A new registered material, reset and awake, as made from code.
Material* NewMaterialFromCode()
{
    Material* material =
        static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (material == nullptr)
        return nullptr;
    material->Reset();
    material->AwakeFromLoad(kAwakeFromCode);
    return material;
}

// An active index outside the list gives null, which GetPassCount and FindPass treat as a shader
// with zero passes.
Lumivex::SubShader* ActiveSubShader(const Shader* shader)
{
    if (shader == nullptr || shader->GetLumivexShader() == nullptr)
        return nullptr;
    const Lumivex::IntShader& runtime = *shader->GetLumivexShader();
    const int index = runtime.GetActiveSubShaderIndex();
    if (index < 0 || index >= runtime.GetSubShaderCount())
        return nullptr;
    return &runtime.GetSubShader(index);
}

// Feeds the raw bytes of the value, so it suits plain numbers. A struct with padding would bring
// indeterminate bytes into the checksum, which is why ComputeCRC feeds vectors and colours one
// component at a time.
template<class T>
void FeedCRC(uint32_t& crc, const T& value)
{
    crc = CRCFeed(crc, &value, sizeof(value));
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Shared data

SharedMaterialData::SharedMaterialData() : ThreadSharedObject(kMemMaterial)
{
}

// Copies everything but the recorded passes, so a copy starts with an empty display list cache.
// The base is built fresh, which gives the copy its own reference count. The flags come along: a
// copy of valid data is valid at once, and dirty hashes stay dirty. A new field has to be added
// here too, or it is lost at the first copy-on-write.
SharedMaterialData::SharedMaterialData(const SharedMaterialData& source)
    : ThreadSharedObject(kMemMaterial), shader(source.shader), properties(kMemMaterial, source.properties),
      shaderKeywordSet(source.shaderKeywordSet), passValuesHash(source.passValuesHash),
      stateKeyHash(source.stateKeyHash), materialInstanceID(source.materialInstanceID),
      overrideTags(source.overrideTags), m_Flags(source.GetFlags())
{
}

SharedMaterialData::~SharedMaterialData()
{
    displayLists.InvalidateDisplayLists();
}

// ---------------------------------------------------------------------------------------------
// Class and life cycle

void Material::InitializeClass()
{
    GlobalCallbacks::Get().initializedEngineGraphics.Register(&InitializeDefaultMaterial);
    // New primitives render with the default diffuse material.
    PrimitiveServices primitives = GetPrimitiveServices();
    // One entry of the table is replaced. The rest is read first and written back unchanged, so
    // functions set elsewhere survive.
    primitives.getDefaultDiffuseMaterial = []() -> Object* { return Material::GetDefaultDiffuseMaterial(); };
    SetPrimitiveServices(primitives);
}

// Undoes InitializeClass. The built-in materials are forgotten here, not destroyed; with the slots
// empty, a later request creates new ones.
void Material::CleanupClass()
{
    GlobalCallbacks::Get().initializedEngineGraphics.Unregister(&InitializeDefaultMaterial);
    g_DefaultMaterial = nullptr;
    g_StencilWriteMaterial = nullptr;
    g_DefaultDiffuseMaterial = nullptr;
}

// Runs through the callback registered in InitializeClass. Until then, or when the object could
// not be produced, GetDefault returns null.
void InitializeDefaultMaterial()
{
    g_DefaultMaterial = NewMaterialFromCode();
    if (g_DefaultMaterial != nullptr)
        g_DefaultMaterial->SetHideFlags(kDefaultMaterialHideFlags);
}

Material::~Material()
{
    ThreadedCleanup();
}

// Gives up this material's reference. Clearing the pointer makes a second call harmless, as
// happens when MainThreadCleanup is followed by the destructor. GetInstantiatedMaterial also uses
// it to drop the data a new instance was born with.
void Material::ThreadedCleanup()
{
    if (m_SharedMaterialData != nullptr)
    {
        m_SharedMaterialData->Release();
        m_SharedMaterialData = nullptr;
    }
}

// Unlike the setters, this does not unshare before writing the flag: the change has to reach the
// very object that others hold, and a private copy would hide it from them.
void Material::MainThreadCleanup()
{
    // A holder that still has the data sees it as not ready from now on.
    if (m_SharedMaterialData != nullptr)
        m_SharedMaterialData->SetPropertiesValid(false);
    ThreadedCleanup();
}

void Material::CreateSharedDataIfNeeded()
{
    if (m_SharedMaterialData == nullptr)
        m_SharedMaterialData = TAVLO_NEW(SharedMaterialData, kMemMaterial)();
}

// Moves this material to a private copy. The data must exist, and callers come here when its count
// is not 1. Example: the material and one job hold the data, count 2; the material takes the copy,
// the old object falls to 1, and the job goes on reading unchanged values. The copy is made before
// the release, since the old object may not outlive it.
void Material::UnshareHeldMaterialData()
{
    SharedMaterialData* old = m_SharedMaterialData;
    m_SharedMaterialData = TAVLO_NEW(SharedMaterialData, kMemMaterial)(*old);
    old->Release();
}

// The keyword set comes before BuildProperties because the hashes computed at its end read it.
// ClearProperties marks the sheet invalid first, so if no shader defaults can be found the
// material stays not ready instead of presenting values from before the load.
void Material::AwakeFromLoad(AwakeFromLoadMode)
{
    CreateSharedDataIfNeeded();
    BuildShaderKeywordSet();
    ClearProperties();
    BuildProperties();
}

void Material::Reset()
{
    ResetWithShader(ResolveShader());
}

// Empties both the sheet and the saved values. m_Shader is not changed here, yet it is what the
// rebuild at the end reads; Reset passes the shader resolved from that same id. With neither a
// shader nor a default one, the method stops early and the sheet stays invalid until a later
// EnsureReady can build it.
void Material::ResetWithShader(Shader* shader)
{
    CreateSharedDataIfNeeded();
    ClearProperties();
    m_SavedProperties.Clear();
    UnshareMaterialData();
    Data().shader = shader;
    if (shader == nullptr && Shader::GetDefault() == nullptr)
        return;
    UpdateToNewShader();
}

size_t Material::GetRuntimeMemorySize() const
{
    size_t size = Super::GetRuntimeMemorySize();
    // The sheet is counted in full even while other holders share it, so sums over several
    // materials can count the same memory twice.
    if (m_SharedMaterialData != nullptr && m_SharedMaterialData->IsPropertiesValid())
        size += m_SharedMaterialData->properties.GetSerializeSize() + sizeof(ShaderPropertySheet);
    return size;
}

// Works from the saved ids rather than the sheet, so a material whose sheet was released still
// keeps its shader and textures alive.
void Material::MarkDependencies(GarbageCollectorThreadState& state)
{
    MarkInstanceIDAsRoot(m_Shader, state);
    for (const auto& entry : m_SavedProperties.m_TexEnvs)
        MarkInstanceIDAsRoot(entry.second.m_Texture, state);
}

void Material::AddDefaultShaderPropertiesToSavedProperties()
{
    // A valid sheet means that BuildProperties has already merged the defaults into the saved
    // values, so there is nothing left to add.
    if (m_SharedMaterialData != nullptr && m_SharedMaterialData->IsPropertiesValid())
        return;
    if (const ShaderPropertySheet* defaults = DefaultPropertiesOf(ResolveShader()))
        m_SavedProperties.AddNewLumivexProps(*defaults);
}

// ---------------------------------------------------------------------------------------------
// Shader, creation and copies

Shader* Material::ResolveShader() const
{
    // Id 0 means that no shader is assigned. There is no fallback here: an id that resolves to
    // nothing, or to an object of another type, gives null. Callers that can do with the default
    // shader use GetShader.
    if (m_Shader == 0)
        return nullptr;
    return dynamic_pptr_cast<Shader>(PPtrDetail::InstanceIDToObject(m_Shader));
}

inline __attribute__((always_inline)) Shader* Material::RememberedChangeShader(uint32_t stamp) const
{
    // The pointer may be used while the id is the same and no object has been unmapped since it
    // was resolved, because then the shader cannot have gone away. A remembered null looks like a
    // miss, so a shader that failed to resolve is looked up again at the next change.
    return m_ChangeShaderID == m_Shader && m_ChangeShaderStamp == stamp ? m_ChangeShader : nullptr;
}

inline __attribute__((always_inline)) Shader* Material::ResolveShaderForChange()
{
    // The stamp is read before resolving. If an object is unmapped in the meantime, the stored
    // stamp is already out of date and the next call resolves again.
    const uint32_t stamp = Object::GetUnmappedObjectCount();
    if (Shader* remembered = RememberedChangeShader(stamp))
        return remembered;
    m_ChangeShader = ResolveShader();
    m_ChangeShaderID = m_Shader;
    m_ChangeShaderStamp = stamp;
    return m_ChangeShader;
}

// Falls back to the default shader, which can itself be null early on, so callers still test the
// result.
Shader* Material::GetShader() const
{
    Shader* shader = ResolveShader();
    return shader != nullptr ? shader : Shader::GetDefault();
}

void Material::SetShader(Shader* shader)
{
    // The id is stored first: UpdateToNewShader resolves the shader from it and takes no pointer.
    m_Shader = shader != nullptr ? shader->GetInstanceID() : 0;
    UpdateToNewShader();
}

// Settings chosen for the former shader are dropped: queue -1 returns to the shader's own queue,
// and the tag value -1 erases the RenderType override. Saved values stay and are applied again to
// the new shader's sheet. Keywords are parsed before the build because its hashes depend on them.
void Material::UpdateToNewShader(bool)
{
    m_CustomRenderQueue = -1;
    SetOverrideTag(shadertag::GetShaderTagID("RenderType"), -1);
    BuildShaderKeywordSet();
    BuildProperties();
}

bool Material::ShaderHasErrors() const
{
    // Looks at the assigned shader without the fallback, so a missing shader counts as an error
    // even though GetShader would still find one to draw with.
    const Shader* shader = ResolveShader();
    return shader == nullptr || !shader->IsSupported();
}

Material* Material::CreateMaterial(Shader& shader, int hideFlags, bool)
{
    Material* material = NewMaterialFromCode();
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(hideFlags);
    material->SetName(shader.GetName());
    material->m_Shader = shader.GetInstanceID();
    material->UnshareMaterialData();
    // BuildProperties returns early when the shader has no defaults, and then would not set this
    // pointer. The material came out of NewMaterialFromCode with data made before m_Shader was
    // assigned.
    material->Data().shader = material->ResolveShader();
    material->BuildProperties();
    return material;
}

Material* Material::CreateMaterial(const Material& source, int hideFlags, bool)
{
    Material* material = NewMaterialFromCode();
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(hideFlags);
    material->SetName(source.GetName());
    material->m_Shader = source.m_Shader;
    material->UnshareMaterialData();
    material->Data().shader = material->ResolveShader();
    // The saved values go in before the build, which writes them over the shader's defaults.
    // Queue, keywords, lightmap flags and tags are not part of them and follow through
    // CopySettingsFromOther.
    material->m_SavedProperties.AddNewSerializedProps(source.m_SavedProperties);
    material->BuildProperties();
    material->CopySettingsFromOther(source);
    return material;
}

// Gives an owner its own copy. Null stands for the default diffuse material, and a material
// already made for this owner is returned as it is, so repeated calls do not pile up copies. The
// edit mode message is a notice: the instance is still made.
Material* Material::GetInstantiatedMaterial(Material* material, const Object& owner, bool allowInEditMode)
{
    if (material == nullptr)
        material = GetDefaultDiffuseMaterial();
    if (material == nullptr)
        return nullptr;
    if (material->m_Owner == owner.GetInstanceID())
        return material;
    if (!allowInEditMode && !IsWorldPlaying())
        ErrorStringObject("Instantiating material due to calling renderer.material during edit mode. This will leak "
                          "materials into the scene. You most likely want to use renderer.sharedMaterial instead.",
                          owner.GetInstanceID());
    // Guarantees that the source has shared data, which is dereferenced below, and builds its
    // sheet if possible so that the instance need not.
    material->EnsureReady();

    Material* instance = material->NewInstanceForOwner();
    if (instance == nullptr)
        return nullptr;
    instance->SetName((std::string(material->GetName()) + " (Instance)").c_str());
    instance->m_Shader = material->m_Shader;
    instance->m_Owner = owner.GetInstanceID();
    // The data the instance received on creation is replaced by a copy of the source's data, which
    // also carries values that have no saved entry, such as matrices.
    instance->ThreadedCleanup();
    instance->m_SharedMaterialData = TAVLO_NEW(SharedMaterialData, kMemMaterial)(*material->m_SharedMaterialData);
    // The copy still carries the source's id here.
    instance->m_SharedMaterialData->materialInstanceID = instance->GetInstanceID();
    instance->CopySettingsFromOther(*material);
    if (instance != material)
        instance->m_SavedProperties = material->m_SavedProperties;
    return instance;
}

Material* Material::NewInstanceForOwner()
{
    return NewMaterialFromCode();
}

// Copies what is neither a property nor the shader. The keyword text and the parsed set are two
// forms of one setting, so both are taken over; copying the text alone would leave the set behind
// until the next parse.
void Material::CopySettingsFromOther(const Material& source)
{
    EnsureReady();
    m_ShaderKeywords = source.m_ShaderKeywords;
    m_CustomRenderQueue = source.m_CustomRenderQueue;
    m_LightmapFlags = source.m_LightmapFlags;
    UnshareMaterialData();
    if (source.m_SharedMaterialData != nullptr)
    {
        Data().shaderKeywordSet = source.m_SharedMaterialData->shaderKeywordSet;
        Data().overrideTags = source.m_SharedMaterialData->overrideTags;
    }
}

void Material::CopyPropertiesFromMaterial(Material& other)
{
    // Skips assigning the saved values to themselves when a material is copied onto itself.
    if (&other != this)
        m_SavedProperties = other.m_SavedProperties;
    CreateSharedDataIfNeeded();
    UnshareMaterialData();
    other.EnsureReady();
    Data().properties.CopyFrom(other.Data().properties);
    MaterialDisplayListCache::InvalidateDisplayLists(Data());
    // Must come before CopySettingsFromOther. That method starts with EnsureReady, and with the
    // flag still clear it would run BuildProperties and replace the sheet just copied with one
    // built from this material's own shader.
    Data().SetPropertiesValid(true);
    CopySettingsFromOther(other);
    UnshareMaterialData();
    // The sheet was replaced without passing through UpdateHashes, so both hashes still describe
    // the former values.
    Data().SetHashesDirty(true);
}

Material* Material::GetDefault()
{
    return g_DefaultMaterial;
}

namespace
{
// Creates the material at the first request and keeps it in the slot. When the named shader is not
// found, a material with the default shader is stored instead and stays until the slot is cleared.
// If there is no default shader either, nothing is stored and the next call tries again.
Material* GetBuiltinMaterial(Material*& slot, const char* shaderName)
{
    if (slot != nullptr)
        return slot;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(shaderName) : nullptr;
    if (shader == nullptr)
        shader = Shader::GetDefault();
    if (shader == nullptr)
        return nullptr;
    slot = Material::CreateMaterial(*shader, kDefaultMaterialHideFlags, false);
    return slot;
}
} // namespace

Material* Material::GetDefaultDiffuseMaterial()
{
    return GetBuiltinMaterial(g_DefaultDiffuseMaterial, "Standard");
}

Material* Material::GetStencilWriteMaterial()
{
    return GetBuiltinMaterial(g_StencilWriteMaterial, "Hidden/Internal-StencilWrite");
}

// ---------------------------------------------------------------------------------------------
// Building

inline __attribute__((always_inline)) bool Material::IsReady() const
{
    // A valid sheet alone is not enough: the shader pointer can still be null, and then the
    // material has to be built again.
    return m_SharedMaterialData != nullptr && m_SharedMaterialData->IsPropertiesValid() &&
           m_SharedMaterialData->shader != nullptr;
}

// Afterwards the shared data exists, but it may still be invalid, because BuildProperties gives up
// without shader defaults. Getters then read whatever the sheet holds and fall back on their own
// defaults.
void Material::EnsureReady()
{
    CreateSharedDataIfNeeded();
    if (!IsReady())
        BuildProperties();
}

// Drops the built sheet but not the saved values, from which the next EnsureReady rebuilds it.
// Matrices, arrays and compute buffers are set in the sheet alone and do not come back. Unsharing
// first lets other holders keep their values.
void Material::ClearProperties()
{
    if (m_SharedMaterialData == nullptr)
        return;
    UnshareMaterialData();
    Data().properties.Clear(false);
    MaterialDisplayListCache::InvalidateDisplayLists(Data());
    Data().SetPropertiesValid(false);
}

void Material::BuildProperties()
{
    Shader* shader = GetShader();
    const ShaderPropertySheet* defaults = DefaultPropertiesOf(shader);
    if (defaults == nullptr)
        return;
    CreateSharedDataIfNeeded();
    UnshareMaterialData();
    SharedMaterialData& data = Data();
    // The order decides which value wins. With a default of 0.5 and a saved value of 0.8, the
    // sheet first receives 0.5 and AssignDefinedPropertiesTo then overwrites it with 0.8. Without
    // a saved entry, the default stands.
    data.properties.CopyFrom(*defaults);
    m_SavedProperties.AddNewLumivexProps(*defaults);
    m_SavedProperties.AssignDefinedPropertiesTo(data.properties);
    // This may be the fallback from GetShader rather than the shader that m_Shader names.
    data.shader = shader;
    data.SetPropertiesValid(true);
    data.materialInstanceID = GetInstanceID();
    UpdateHashes();
}

// Recomputes the two hashes from the current sheet, keywords and the global properties. It uses
// the assigned shader without the fallback, so a material drawn with the default shader keeps both
// at 0.
void Material::UpdateHashes()
{
    if (m_SharedMaterialData == nullptr)
        return;
    UnshareMaterialData();
    SharedMaterialData& data = Data();
    // Cleared before the early return below. A material without a usable shader thus ends with
    // zero hashes that count as current, and is not recomputed at each pass.
    data.SetHashesDirty(false);
    data.passValuesHash = 0;
    data.stateKeyHash = 0;
    Shader* shader = ResolveShader();
    if (shader == nullptr || shader->GetLumivexShader() == nullptr || !data.IsPropertiesValid())
        return;
    const MaterialShaderServices& services = GetMaterialShaderServices();
    ShaderPassContext& global = GetDefaultPassContext();
    // The pass hash covers the shadow caster pass alone; a shader without one leaves it at 0.
    if (Lumivex::Pass* caster = shader->GetShadowCasterPass(); caster != nullptr && services.computePassValuesHash)
        data.passValuesHash =
            services.computePassValuesHash(*caster, data.shaderKeywordSet, data.properties, global, shader);
    Lumivex::IntShader& runtime = *shader->GetLumivexShader();
    if (services.getPropsAffectingStateBlocks != nullptr && services.computeStateBlockValuesHash != nullptr)
    {
        size_t count = 0;
        const int* ids = services.getPropsAffectingStateBlocks(runtime, count);
        data.stateKeyHash = services.computeStateBlockValuesHash(ids, count, data.properties, global.properties);
    }
    // Comes last because the blocks are filed under the key computed just above.
    if (services.createStateBlocksForKey != nullptr)
        services.createStateBlocksForKey(runtime, data.stateKeyHash, data.properties, global.properties);
}

// Marks the hashes dirty only if the changed property is one they are computed from, so animating
// an unrelated value costs no rehash. The computing waits until the data is applied or acquired.
// The caller must have made the data private, since the flag is written in place.
void Material::MarkHashesDirtyIfFedBy(Shader& shader, FastPropertyName name)
{
    if (Lumivex::Pass* caster = shader.GetShadowCasterPass())
    {
        if (caster->GetPropertyNames().Contains(name.index))
        {
            // One flag covers both hashes, so the search among the state block properties can be
            // left out.
            Data().SetHashesDirty(true);
            return;
        }
    }
    const auto getIds = GetMaterialShaderServices().getPropsAffectingStateBlocks;
    if (getIds == nullptr || shader.GetLumivexShader() == nullptr)
        return;
    size_t count = 0;
    const int* ids = getIds(*shader.GetLumivexShader(), count);
    if (std::find(ids, ids + count, name.index) != ids + count)
        Data().SetHashesDirty(true);
}

// Inlined into the setters: the remembered shader and the copy-on-write step; the search of the
// names that feed the hashes stays out of line.
inline __attribute__((always_inline)) void Material::UpdateHashesOnPropertyChange(FastPropertyName name)
{
    // With an invalid sheet nothing needs marking, as a later build computes the hashes anyway.
    Shader* shader = ResolveShaderForChange();
    if (shader == nullptr || m_SharedMaterialData == nullptr || !m_SharedMaterialData->IsPropertiesValid())
        return;
    // Usually already private by now, but SetTexture can arrive here without having prepared the
    // sheet, when the shader has no runtime part.
    if (m_SharedMaterialData->GetRefCount() != 1)
        UnshareHeldMaterialData();
    Data().shader = shader;
    MarkHashesDirtyIfFedBy(*shader, name);
}

// After PrepareReadySheetForChange: the data is there, valid and held by this material alone (a
// sheet's set changes none of that), so only the shader is left to look at.
inline __attribute__((always_inline)) void Material::UpdateHashesOnReadyChange(SharedMaterialData& data,
                                                                               FastPropertyName name)
{
    Shader* shader = ResolveShaderForChange();
    if (shader == nullptr)
        return;
    data.shader = shader;
    MarkHashesDirtyIfFedBy(*shader, name);
}

void Material::MarkHashesDirty()
{
    if (m_SharedMaterialData == nullptr)
        return;
    UnshareMaterialData();
    Data().SetHashesDirty(true);
}

// ---------------------------------------------------------------------------------------------
// Properties

// Steps 3 and 4, for a setter that has just seen the material ready.
inline __attribute__((always_inline)) ShaderPropertySheet& Material::PrepareReadySheetForChange()
{
    // Unsharing comes before the sheet is handed out: a reference taken earlier would point into
    // the object that others hold. A copy just made has no recorded passes, so the next test skips
    // the invalidation.
    if (m_SharedMaterialData->GetRefCount() != 1)
        UnshareHeldMaterialData();
    if (!Data().displayLists.passes.empty())
        MaterialDisplayListCache::InvalidateDisplayLists(Data());
    return Data().properties;
}

// Every setter's steps 2 to 4; inlined into them, the checks of a ready, private material first.
inline __attribute__((always_inline)) ShaderPropertySheet& Material::PrepareSheetForChange()
{
    if (!IsReady())
        EnsureReady();
    return PrepareReadySheetForChange();
}

// The usual set, with no call before the hash step: a ready material held by this one alone, with
// no recorded passes, whose both guesses hold, a plain float and the shader remembered. Anything
// else goes, with nothing changed yet, through the whole set below.
void Material::SetFloat(FastPropertyName name, float value)
{
    SharedMaterialData* data = m_SharedMaterialData;
    if (data != nullptr && data->IsPropertiesValid() && data->shader != nullptr && data->GetRefCount() == 1 &&
        data->displayLists.passes.empty())
    {
        // The cast keeps the slot in range for negative indices too: -1 becomes 4294967295 before
        // the remainder is taken. Names can share a slot, so the name goes along with the hint for
        // the lookup to check. This is a copy; the slot itself is not written on this path.
        const PropertyHint hint = m_PropertyHints[unsigned(name.index) % kPropertyHintCount];
        float* saved = m_SavedProperties.m_Floats.ValueAtHint(name, hint.saved);
        Shader* shader = RememberedChangeShader(Object::GetUnmappedObjectCount());
        // SetPlainFloatAtHint is the one test that writes, so it stands last. If the saved entry
        // or the shader is missing, evaluation stops before it and SetFloatInFull starts from an
        // untouched material.
        if (saved != nullptr && shader != nullptr && data->properties.SetPlainFloatAtHint(name, value, hint.sheet))
        {
            *saved = value;
            data->shader = shader;
            MarkHashesDirtyIfFedBy(*shader, name);
            return;
        }
    }
    SetFloatInFull(name, value);
}

__attribute__((noinline)) void Material::SetFloatInFull(FastPropertyName name, float value)
{
    if (!IsReady())
    {
        // Building below reads the saved entry (and may add entries): written first.
        if (float* saved = m_SavedProperties.m_Floats.FindValue(name))
            *saved = value;
        PrepareSheetForChange().SetFloat(name, value);
    }
    else
    {
        PropertyHint& hint = m_PropertyHints[unsigned(name.index) % kPropertyHintCount];
        // This pointer can be held across the next call because the material is ready: no build
        // runs, so no saved entries are added that could move it. The branch above cannot rely on
        // that.
        float* saved = m_SavedProperties.m_Floats.FindValueFromHint(name, hint.saved);
        ShaderPropertySheet& sheet = PrepareReadySheetForChange();
        SharedMaterialData& data = Data();
        sheet.SetFloatFromHint(name, value, hint.sheet);
        if (saved != nullptr)
            *saved = value;
        UpdateHashesOnReadyChange(data, name);
        return;
    }
    UpdateHashesOnPropertyChange(name);
}

// The saved entry is written before the sheet is prepared, because preparing may build the sheet
// from the saved values. An entry is updated but never added here, so a colour without one lives
// in the sheet until the next rebuild.
void Material::SetColor(FastPropertyName name, const ColorRGBAf& color)
{
    if (ColorRGBAf* saved = m_SavedProperties.m_Colors.FindValue(name))
        *saved = color;
    PrepareSheetForChange().SetVector(name, Vector4f(color.r, color.g, color.b, color.a));
    UpdateHashesOnPropertyChange(name);
}

void Material::SetColorIndexed(FastPropertyName name, int component, float value)
{
    // Scripts reach this: a component outside r, g, b, a changes nothing.
    if (component < 0 || component > 3)
        return;
    if (ColorRGBAf* saved = m_SavedProperties.m_Colors.FindValue(name))
        (*saved)[component] = value;
    PrepareSheetForChange().SetVectorIndexed(name, component, value, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    UpdateHashesOnPropertyChange(name);
}

// Matrices have no saved counterpart. The value lasts as long as the sheet and is absent from
// ComputeCRC.
void Material::SetMatrix(FastPropertyName name, const Matrix4x4f& value)
{
    PrepareSheetForChange().SetMatrix(name, value);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetFloatArray(FastPropertyName name, const float* values, int count)
{
    // A negative count is raised to 0 before the conversion; -1 turned straight into size_t would
    // be a huge length. The vector and matrix versions do the same.
    PrepareSheetForChange().SetArrayProperty(name, ShaderPropertySheet::kFloat, values, sizeof(float),
                                             size_t(std::max(count, 0)));
    UpdateHashesOnPropertyChange(name);
}

void Material::SetVectorArray(FastPropertyName name, const Vector4f* values, int count)
{
    PrepareSheetForChange().SetArrayProperty(name, ShaderPropertySheet::kVector, values, sizeof(Vector4f),
                                             size_t(std::max(count, 0)));
    UpdateHashesOnPropertyChange(name);
}

void Material::SetMatrixArray(FastPropertyName name, const Matrix4x4f* values, int count)
{
    PrepareSheetForChange().SetArrayProperty(name, ShaderPropertySheet::kMatrix, values, sizeof(Matrix4x4f),
                                             size_t(std::max(count, 0)));
    UpdateHashesOnPropertyChange(name);
}

void Material::SetTexture(FastPropertyName name, Texture* texture)
{
    // A null texture is saved as id 0, which GetTexture reads back as null.
    if (auto it = m_SavedProperties.m_TexEnvs.find(name); it != m_SavedProperties.m_TexEnvs.end())
        it->second.m_Texture = texture != nullptr ? texture->GetInstanceID() : 0;
    // Without a usable shader the sheet is left alone. The id saved above is not lost, as the next
    // build reads it.
    const Shader* shader = ResolveShader();
    if (shader != nullptr && shader->GetLumivexShader() != nullptr)
        PrepareSheetForChange().SetTexture(name, texture);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetTextureScaleAndOffset(FastPropertyName name, const Vector2f& scale, const Vector2f& offset)
{
    if (auto it = m_SavedProperties.m_TexEnvs.find(name); it != m_SavedProperties.m_TexEnvs.end())
    {
        it->second.m_Scale = scale;
        it->second.m_Offset = offset;
    }
    PrepareSheetForChange().SetTextureScaleAndOffset(name, scale, offset);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetTextureScaleAndOffsetIndexed(FastPropertyName name, int index, float value)
{
    // Scripts reach this: an element outside scale.xy, offset.xy changes nothing.
    if (index < 0 || index > 3)
        return;
    if (auto it = m_SavedProperties.m_TexEnvs.find(name); it != m_SavedProperties.m_TexEnvs.end())
    {
        // The order matches the vector that GetTextureScaleAndOffset returns: x and y are the
        // scale, z and w the offset. Index 2, for example, writes m_Offset.x.
        float* elements[4] = {&it->second.m_Scale.x, &it->second.m_Scale.y, &it->second.m_Offset.x,
                              &it->second.m_Offset.y};
        *elements[index] = value;
    }
    PrepareSheetForChange().SetTextureScaleAndOffsetIndexed(name, index, value);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetComputeBuffer(FastPropertyName name, ComputeBufferID buffer)
{
    PrepareSheetForChange().SetComputeBuffer(name, buffer);
    UpdateHashesOnPropertyChange(name);
}

// Reading can build the sheet, which is why the method is not const. A name the sheet does not
// know as a float gives 0; GetColor likewise answers with zeros and GetMatrix with the identity.
float Material::GetFloat(FastPropertyName name)
{
    EnsureReady();
    const ShaderPropertySheet& sheet = Data().properties;
    const int at = sheet.FindProperty(name, ShaderPropertySheet::kFloat);
    return at >= 0 ? sheet.GetFloatValueInsRGBSpace(at) : 0.0f;
}

ColorRGBAf Material::GetColor(FastPropertyName name)
{
    EnsureReady();
    const ShaderPropertySheet& sheet = Data().properties;
    const int at = sheet.FindProperty(name, ShaderPropertySheet::kVector);
    if (at < 0)
        return ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    const Vector4f v = sheet.GetVectorValueInsRGBSpace(at);
    return ColorRGBAf(v.x, v.y, v.z, v.w);
}

Matrix4x4f Material::GetMatrix(FastPropertyName name)
{
    EnsureReady();
    const ShaderPropertySheet& sheet = Data().properties;
    const int at = sheet.FindProperty(name, ShaderPropertySheet::kMatrix);
    if (at < 0)
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        return identity;
    }
    return sheet.GetMatrixValue(at);
}

// Reads the saved id and not the sheet, so it builds nothing. A texture set under a name without a
// saved entry is therefore not found here.
Texture* Material::GetTexture(FastPropertyName name) const
{
    const auto it = m_SavedProperties.m_TexEnvs.find(name);
    if (it == m_SavedProperties.m_TexEnvs.end() || it->second.m_Texture == 0)
        return nullptr;
    return dynamic_pptr_cast<Texture>(PPtrDetail::InstanceIDToObject(it->second.m_Texture));
}

// Asks the sheet first, then the saved entry, and otherwise answers scale 1, 1 and offset 0, 0,
// which leaves texture coordinates unchanged.
Vector4f Material::GetTextureScaleAndOffset(FastPropertyName name)
{
    EnsureReady();
    const ShaderPropertySheet& sheet = Data().properties;
    const int at = sheet.FindProperty(name, ShaderPropertySheet::kTexture);
    if (at >= 0)
    {
        // The stored position counts from the start of the vector run, not of the whole sheet:
        // with the run starting at 12 and a position of 3, vector 15 is read. A negative position
        // means that the texture has no scale and offset of its own.
        const int st = sheet.GetTextureProperty(at)->scaleOffsetValue;
        if (st < 0)
            return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
        return *sheet.GetVectorValue(sheet.GetRunStart(ShaderPropertySheet::kVector) + st);
    }
    const auto it = m_SavedProperties.m_TexEnvs.find(name);
    if (it != m_SavedProperties.m_TexEnvs.end())
        return Vector4f(it->second.m_Scale.x, it->second.m_Scale.y, it->second.m_Offset.x, it->second.m_Offset.y);
    return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
}

bool Material::HasProperty(FastPropertyName name)
{
    EnsureReady();
    return Data().properties.HasProperty(name);
}

// ---------------------------------------------------------------------------------------------
// Keywords

void Material::BuildShaderKeywordSet()
{
    // Parses the keyword text into the set. The hashes are not marked dirty here; AwakeFromLoad
    // and UpdateToNewShader both go on to BuildProperties, which recomputes them when it builds.
    CreateSharedDataIfNeeded();
    UnshareMaterialData();
    keywords::StringToKeywordSet(m_ShaderKeywords, Data().shaderKeywordSet);
}

const ShaderKeywordSet& Material::GetShaderKeywordSet() const
{
    // The static empty set lets a reference be returned without data. Otherwise the reference
    // points into the shared data, which a later change may replace, so it should not be kept
    // across a setter.
    static const ShaderKeywordSet kEmpty;
    return m_SharedMaterialData != nullptr ? m_SharedMaterialData->shaderKeywordSet : kEmpty;
}

void Material::SetShaderKeywords(const ShaderKeywordSet& set)
{
    CreateSharedDataIfNeeded();
    UnshareMaterialData();
    // An equal set leaves the text and the hashes alone, so setting the same keywords again causes
    // no recomputation.
    if (Data().shaderKeywordSet == set)
        return;
    Data().shaderKeywordSet = set;
    DidModifyShaderKeywordSet();
}

void Material::SetShaderKeywords(const TavloStr& text)
{
    ShaderKeywordSet set;
    keywords::StringToKeywordSet(text, set);
    SetShaderKeywords(set);
}

void Material::SetShaderKeywordNames(const std::vector<std::string>& names)
{
    TavloStr text;
    keywords::KeywordNamesToString(names, text);
    SetShaderKeywords(text);
}

void Material::GetShaderKeywordNames(std::vector<std::string>& names) const
{
    keywords::KeywordSetToKeywordNames(GetShaderKeywordSet(), names);
}

void Material::EnableKeyword(const std::string& name)
{
    CreateSharedDataIfNeeded();
    UnshareMaterialData();
    const int keyword = keywords::Create(name.c_str());
    // Leaving early when the keyword is already on keeps the hashes clean. DisableKeyword mirrors
    // this for one that is already off.
    if (!ShaderKeywordSet::IsValidKeyword(keyword) || Data().shaderKeywordSet.IsEnabled(keyword))
        return;
    Data().shaderKeywordSet.Enable(keyword);
    DidModifyShaderKeywordSet();
}

void Material::DisableKeyword(const std::string& name)
{
    CreateSharedDataIfNeeded();
    UnshareMaterialData();
    const int keyword = keywords::Create(name.c_str());
    if (!ShaderKeywordSet::IsValidKeyword(keyword) || !Data().shaderKeywordSet.IsEnabled(keyword))
        return;
    Data().shaderKeywordSet.Disable(keyword);
    DidModifyShaderKeywordSet();
}

bool Material::IsKeywordEnabled(const char* name) const
{
    return GetShaderKeywordSet().IsEnabled(keywords::Create(name));
}

void Material::DidModifyShaderKeywordSet()
{
    // The text is rewritten from the set because BuildShaderKeywordSet parses it again on load or
    // shader change; an old text would undo the change. The hashes follow, since the pass hash
    // takes the keyword set as input.
    keywords::KeywordSetToString(GetShaderKeywordSet(), m_ShaderKeywords);
    if (m_SharedMaterialData == nullptr)
        return;
    UnshareMaterialData();
    Data().SetHashesDirty(true);
}

// ---------------------------------------------------------------------------------------------
// Tags, queue

int Material::GetOverrideTag(int tag) const
{
    if (m_SharedMaterialData == nullptr)
        return -1;
    const auto& tags = m_SharedMaterialData->overrideTags;
    // The list is sorted by tag, and INT32_MIN makes the probe sort no later than any pair with
    // that tag. With (3, 8) and (5, 2) stored, tag 5 lands on (5, 2) and gives 2; tag 4 lands
    // there as well, fails the comparison and gives -1.
    const auto it = std::lower_bound(tags.begin(), tags.end(), std::make_pair(tag, INT32_MIN));
    return it != tags.end() && it->first == tag ? it->second : -1;
}

// A negative value removes the override, matching the -1 that GetOverrideTag returns for an absent
// one. Inserting at the position found keeps the list sorted with one pair per tag, which both
// searches depend on.
void Material::SetOverrideTag(int tag, int value)
{
    CreateSharedDataIfNeeded();
    UnshareMaterialData();
    auto& tags = Data().overrideTags;
    const auto it = std::lower_bound(tags.begin(), tags.end(), std::make_pair(tag, INT32_MIN));
    const bool present = it != tags.end() && it->first == tag;
    if (value < 0)
    {
        if (present)
            tags.erase(it);
    }
    else if (present)
        it->second = value;
    else
        tags.insert(it, std::make_pair(tag, value));
}

void Material::SetOverrideTag(const std::string& tag, const std::string& value)
{
    SetOverrideTag(shadertag::GetShaderTagID(tag), value.empty() ? -1 : shadertag::GetShaderTagID(value));
}

int Material::GetTag(int tag, bool currentSubShaderOnly) const
{
    // An override wins over the shader's tag. Valid tag values are zero or above, so -1 can mean
    // that neither has one.
    const int overridden = GetOverrideTag(tag);
    if (overridden >= 0)
        return overridden;
    const Shader* shader = ResolveShader();
    if (shader != nullptr && shader->GetLumivexShader() != nullptr)
        return shader->GetLumivexShader()->GetTag(tag, currentSubShaderOnly);
    return -1;
}

std::string Material::GetTag(const std::string& tag, bool currentSubShaderOnly, const std::string& defaultValue) const
{
    const int value = GetTag(shadertag::GetShaderTagID(tag), currentSubShaderOnly);
    return value < 0 ? defaultValue : shadertag::GetShaderTagName(value);
}

int Material::GetActualRenderQueue() const
{
    // Queue 0 counts as a custom queue; a negative value leaves the choice to the shader.
    if (m_CustomRenderQueue >= 0)
        return m_CustomRenderQueue;
    const Shader* shader = GetShader();
    // Without a runtime shader, the queue of a default-constructed IntShader serves.
    if (shader == nullptr || shader->GetLumivexShader() == nullptr)
        return Lumivex::IntShader().GetQueue();
    return shader->GetLumivexShader()->GetQueue();
}

// ---------------------------------------------------------------------------------------------
// Passes

int Material::GetPassCount() const
{
    const Lumivex::SubShader* subShader = ActiveSubShader(GetShader());
    return subShader != nullptr ? subShader->GetValidPassCount() : 0;
}

std::string Material::GetPassName(int pass) const
{
    const Shader* shader = GetShader();
    if (shader == nullptr)
    {
        ErrorString(Format("Trying to access pass %d, but material '%s' has no shader.", pass, GetName()).c_str());
        return "";
    }
    // A count above 0 also proves that there is an active subshader, so the lookup at the end
    // needs no null test of its own.
    const int count = GetPassCount();
    if (pass < 0 || pass >= count)
    {
        ErrorString(
            Format("Trying to access pass %d, but material '%s' has only %d passes.", pass, GetName(), count).c_str());
        return "";
    }
    return ActiveSubShader(shader)->GetPass(pass)->GetName().c_str();
}

// Compares with case and returns the first match, so of two passes with the same name the later
// one cannot be found this way. The index suits GetPassName.
int Material::FindPass(const char* name) const
{
    const Shader* shader = GetShader();
    if (shader == nullptr)
    {
        ErrorString(Format("Trying to find pass %s, but material '%s' has no shader.", name, GetName()).c_str());
        return -1;
    }
    const Lumivex::SubShader* subShader = ActiveSubShader(shader);
    const int count = subShader != nullptr ? subShader->GetValidPassCount() : 0;
    for (int i = 0; i < count; ++i)
        if (strcmp(subShader->GetPass(i)->GetName().c_str(), name) == 0)
            return i;
    return -1;
}

const ChannelAssigns* Material::ApplyPass(Lumivex::Pass& pass, ShaderPassContext& context, Shader* shader, int index,
                                          bool useCache, MaterialSubPrograms* outSubPrograms)
{
    // The context is shared with other draws. Its keywords are saved here and put back after the
    // pass is applied, so those of this material do not leak into the next one.
    const ShaderKeywordSet saved = context.keywords;
    EnsureReady();
    if (Data().AreHashesDirty())
        UpdateHashes();
    // Material keywords are added to those already enabled in the context; one that the context
    // has on is not turned off by a material that lacks it.
    for (int i = 0; i < kMaxShaderKeywords; ++i)
        if (Data().shaderKeywordSet.IsEnabled(i))
            context.keywords.Enable(i);
    const ChannelAssigns* channels =
        ApplyMaterialPassWithCache(Data(), context, shader, pass, index, useCache, nullptr, outSubPrograms);
    context.keywords = saved;
    return channels;
}

const ChannelAssigns* Material::SetPassFast(Lumivex::Pass& pass, ShaderPassContext& context, Shader* shader, int index,
                                            bool useCache, MaterialSubPrograms* outSubPrograms)
{
    return ApplyPass(pass, context, shader, index, useCache, outSubPrograms);
}

const ChannelAssigns* Material::SetPassSlow(int pass, ShaderPassContext& context, int subShaderIndex, bool useCache)
{
    // Recorded before any check, so the counter and last pass also reflect calls that are then
    // refused.
    m_LastSetPass = pass;
    ++m_SetPassCount;
    Shader* shader = GetShader();
    if (shader == nullptr)
    {
        ErrorString(Format("Trying to access pass %d, but material '%s' has no shader.", pass, GetName()).c_str());
        return nullptr;
    }
    // Scripts reach both indices: out of range is refused here rather than read past the lists.
    const Lumivex::IntShader* runtime = shader->GetLumivexShader();
    if (runtime != nullptr && subShaderIndex == -1)
        subShaderIndex = runtime->GetActiveSubShaderIndex();
    // Anything wrong with the shader or subshader index gives a count of 0, and the single test
    // below then refuses every pass number. Past that test, the runtime shader and subshader are
    // known to exist.
    const int count = runtime != nullptr && subShaderIndex >= 0 && subShaderIndex < runtime->GetSubShaderCount()
                          ? runtime->GetSubShader(subShaderIndex).GetValidPassCount()
                          : 0;
    if (pass < 0 || pass >= count)
    {
        ErrorString(
            Format("Trying to access pass %d, but material '%s' has only %d passes.", pass, GetName(), count).c_str());
        return nullptr;
    }
    return ApplyPass(*runtime->GetSubShader(subShaderIndex).GetPass(pass), context, shader, pass, useCache);
}

// ---------------------------------------------------------------------------------------------
// Shared data

SharedMaterialData* Material::AcquireSharedMaterialData()
{
    // Brings the data up to date before sharing it, then adds a reference that the caller has to
    // release. While it is held the count is above 1, so the next setter copies the data instead
    // of changing it under the holder.
    EnsureReady();
    if (Data().AreHashesDirty())
        UpdateHashes();
    m_SharedMaterialData->Retain();
    return m_SharedMaterialData;
}

SharedMaterialData* Material::AcquireSharedMaterialDataFromJob() const
{
    SharedMaterialData* data = m_SharedMaterialData;
    if (data == nullptr)
        return nullptr;
    // Building or hashing is not possible from here, so incomplete or dirty data gives null. The
    // flags are read once, so both tests judge the same state.
    const uint32_t flags = data->GetFlags();
    if ((flags & SharedMaterialData::kIsPropertiesValid) == 0 || (flags & SharedMaterialData::kHashesDirty) != 0)
        return nullptr;
    data->Retain();
    return data;
}

// Covers the shader id, the keywords and the saved textures, floats and colours. Custom queue,
// lightmap flags, override tags and values held in the sheet alone are left out, so materials
// differing just in those get the same checksum.
uint32_t Material::ComputeCRC() const
{
    uint32_t crc = CRCBegin();
    FeedCRC(crc, m_Shader);
    const ShaderKeywordSet& set = GetShaderKeywordSet();
    for (int i = 0; i < 4; ++i)
        FeedCRC(crc, set.GetWord(i));
    for (const auto& [name, texEnv] : m_SavedProperties.m_TexEnvs)
    {
        FeedCRC(crc, name.index);
        FeedCRC(crc, texEnv.m_Scale.x);
        FeedCRC(crc, texEnv.m_Scale.y);
        FeedCRC(crc, texEnv.m_Offset.x);
        FeedCRC(crc, texEnv.m_Offset.y);
        FeedCRC(crc, texEnv.m_Texture);
    }
    for (const auto& [name, value] : m_SavedProperties.m_Floats)
    {
        FeedCRC(crc, name.index);
        FeedCRC(crc, value);
    }
    for (const auto& [name, color] : m_SavedProperties.m_Colors)
    {
        FeedCRC(crc, name.index);
        FeedCRC(crc, color.r);
        FeedCRC(crc, color.g);
        FeedCRC(crc, color.b);
        FeedCRC(crc, color.a);
    }
    return CRCDone(crc);
}

void Material::ResetAllMaterialsCachedPasses()
{
    dynamic_array<Object*> materials(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Material>(), materials, false);
    for (Object* object : materials)
    {
        Material& material = static_cast<Material&>(*object);
        if (material.m_SharedMaterialData == nullptr)
            continue;
        // Unshared first, so that passes recorded in data held by others are not dropped from
        // under them.
        material.UnshareMaterialData();
        MaterialDisplayListCache::InvalidateDisplayLists(material.Data());
    }
}

// Frees the built sheets of all loaded materials. The saved values stay, so a material rebuilds
// itself the next time it is used.
void Material::ReleaseAllMaterialsPropertySheets()
{
    dynamic_array<Object*> materials(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<Material>(), materials, false);
    for (Object* object : materials)
    {
        Material& material = static_cast<Material&>(*object);
        if (material.m_SharedMaterialData != nullptr)
            material.ClearProperties();
    }
}

void Material::LerpPropertiesFrom(Material& start, Material& end, float t)
{
    start.EnsureReady();
    end.EnsureReady();
    // The source sheets are fetched after this call, not before: start or end may be this
    // material, and preparing can replace its shared data. The blend goes into the sheet alone, so
    // a rebuild returns to the saved values.
    ShaderPropertySheet& sheet = PrepareSheetForChange();
    // The factor is held between 0 and 1, so 1.5 gives the end values rather than going past them.
    sheet.LerpProperties(start.Data().properties, end.Data().properties, t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t));
    // A blend can change many properties at once, so the hashes are recomputed directly instead of
    // being checked name by name.
    UpdateHashes();
}
