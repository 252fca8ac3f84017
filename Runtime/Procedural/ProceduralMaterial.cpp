/*
 * Keeps a material's substance inputs and output records, and turns value changes and requests
 * into generations run by the substance system. Setters look an input up by name and hand the
 * value to the system's queue; Callback_SetSubstanceInput stores it and marks what it changed.
 * RebuildTextures counts and queues a generation, and SetData brings the finished copy's graph,
 * records and marks back to the material. A clone shares its source's textures until RebuildClone
 * gives it its own. AwakeDependencies fills the records from the textures before a loaded material
 * is queued, and freezing drops the sources for good.
 */
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralVisibility.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Kits/Substance/Substance.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/Transfer/SerializeHash128.h"
#include "Runtime/Procedural/ProceduralMaterialData.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/SubstanceArchive.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(ProceduralMaterial, "ProceduralMaterial", "", 185, kClassSealed, nullptr,
                                 &ProceduralMaterial::PostInitializeClass, &ProceduralMaterial::CleanupClass);

namespace
{
// Textures sit below this subsystem: it tells them what follows their reload.
RegisterRuntimeInitializeAndCleanup
    s_ProceduralMaterialReloadRegistration([](void*)
                                           { Texture::SetProceduralMaterialReloadAll(&ProceduralMaterial::ReloadAll); },
                                           [](void*) { Texture::SetProceduralMaterialReloadAll(nullptr); });

// Answers GetProceduralProcessorUsage only while there is no substance system; once there is one,
// the system's own value is reported.
int s_ProcessorUsage = 0;
} // namespace

// The texts come in item order, so an option's position is the index that GetSubstanceEnum returns
// and SetSubstanceEnum takes.
std::vector<std::string> SubstanceInput::GetEnumOptions() const
{
    std::vector<std::string> options;
    for (const SubstanceEnumItem& item : enumValues)
        options.push_back(item.text);
    return options;
}

ProceduralTexture* ProceduralTextureData::GetProceduralTexture() const
{
    return texture;
}

// The substance system is started by this hook and shut down by CleanupClass. The methods below
// test the pointer they get for null and do not count on a running system.
void ProceduralMaterial::PostInitializeClass()
{
    SubstanceSystem::Initialize();
}

void ProceduralMaterial::CleanupClass()
{
    SubstanceSystem::Shutdown();
}

ProceduralMaterial::ProceduralMaterial(MemLabelIdentifier label, ObjectCreationMode mode) : Material(label, mode)
{
    if (const SubstanceSystem* system = GetSubstanceSystemPtr())
        m_LoadOperationCounter = system->loadCount.load(std::memory_order_relaxed);
}

// Gives back just the graph reference, if one is held; leaving the system's lists is the work of
// MainThreadCleanup and Clean.
ProceduralMaterial::~ProceduralMaterial()
{
    SetSubstanceData(nullptr);
}

// Stores the pointer without taking a reference and gives up the old one only if it was held. The
// held mark always ends false: a caller that has retained the data sets the mark itself
// afterwards, as SetData does.
void ProceduralMaterial::SetSubstanceData(SubstanceData* data)
{
    if (m_HoldsSubstanceData && m_SubstanceData)
        m_SubstanceData->Release();
    m_SubstanceData = data;
    m_HoldsSubstanceData = false;
}

// Brings the result of a generation, made on a copy of the material, back into the material
// itself. The graph, the records and some marks are the copy's; input values stay the material's
// own.
void ProceduralMaterial::SetData(const ProceduralMaterialData& data)
{
    if (SubstanceData* substance = data.GetSubstanceData(); substance != m_SubstanceData)
    {
        if (substance)
            substance->Retain();
        // The order matters twice. The new data is retained before the old is released, and the
        // held mark is set after this call, which clears it and reads it to decide whether the old
        // data is released: set earlier, it would release a reference never taken and then be
        // lost.
        SetSubstanceData(substance);
        m_HoldsSubstanceData = substance != nullptr;
    }
    // Values set since the copy was queued stay: the copy's inputs bring their kit indices and UIDs,
    // the material keeps what scripts set meanwhile (matched by position).
    std::vector<SubstanceInput> kept;
    kept.swap(m_Inputs);
    m_Inputs = data.m_Inputs;
    // If the copy was generated with 0.3 and a script has set 0.7 since, 0.7 stays and the input
    // is marked changed. With lists of different length, the inputs past the shorter one keep what
    // the copy had.
    for (size_t i = 0; i < std::min(kept.size(), m_Inputs.size()); ++i)
    {
        // A value that differs from the copy's was set meanwhile: the next generation pushes it.
        if (memcmp(&m_Inputs[i].value, &kept[i].value, sizeof(Vector4f)) != 0 || m_Inputs[i].texture != kept[i].texture)
            m_Inputs[i].flags |= SubstanceInput::kValueChanged;
        m_Inputs[i].value = kept[i].value;
        m_Inputs[i].texture = kept[i].texture;
    }
    // The records are replaced whole, with the copy's m_HasValidOutput in them. Each texture is
    // given its new record first, and RefreshValidOutputs then works the mark out again from the
    // textures.
    m_Textures = data.m_Textures;
    for (const ProceduralTextureData& record : m_Textures)
        if (ProceduralTexture* texture = record.GetProceduralTexture())
            texture->OnSyncMaterial(record);
    RefreshValidOutputs();
    // The generation cleared the marks it handled: the material's flag that every output is dirty
    // goes with them.
    constexpr uint32_t kTaken = kProceduralFlagBroken | kProceduralFlagLoading | kProceduralFlagAllOutputsDirty;
    // These three marks follow the copy in both directions: a mark the copy lacks is cleared here,
    // one it has is set. Each other bit stays the material's, except the cache mark below, which
    // can only be added.
    m_Flags = (m_Flags & ~kTaken) | (data.m_Flags & kTaken);
    // Files written by this copy's generation stay written for the material: a copy queued before
    // it came back, without the mark, must not take it away.
    m_Flags |= data.m_Flags & kProceduralFlagCacheWritten;
}

// A record without a texture counts as having no valid output.
void ProceduralMaterial::RefreshValidOutputs()
{
    for (ProceduralTextureData& record : m_Textures)
    {
        const ProceduralTexture* texture = record.GetProceduralTexture();
        record.m_HasValidOutput = texture != nullptr && texture->HasValidOutput();
    }
}

void ProceduralMaterial::RebuildTextures()
{
    if ((m_Flags & kProceduralFlagClone) != 0)
    {
        // RebuildClone queues the generation and takes the count itself; going on from here would
        // count and queue a second one.
        RebuildClone(true);
        return;
    }
    // A broken material generates nothing, so a count taken for it would never be given back.
    if ((m_Flags & kProceduralFlagBroken) != 0 || (IsWorldPlaying() && m_LoadingBehavior == kProceduralBakeAndDiscard))
        return;
    // Counted before queueing, so the request is already part of the count when the system gets
    // the material.
    ++m_PendingGenerations;
    if (SubstanceSystem* system = GetSubstanceSystemPtr())
        system->QueueSubstance(this, false);
}

// Blocks until the system has finished with this material. A rebuild that queued nothing, as for a
// broken material, still waits for work queued earlier.
void ProceduralMaterial::RebuildTexturesImmediately()
{
    RebuildTextures();
    if (SubstanceSystem* system = GetSubstanceSystemPtr())
        system->WaitFinished(this);
}

void ProceduralMaterial::UpdateAnimation(float time)
{
    if (m_AnimationUpdateRate <= 0)
        return;
    // The rate is in milliseconds. With a rate of 40 and a last update at 2.0, times from 2.0 to
    // 2.04 do nothing and 2.05 rebuilds. A time before the last one also rebuilds: a clock set
    // back would otherwise stop the animation until it caught up.
    if (time >= m_LastAnimationTime && time <= m_LastAnimationTime + float(m_AnimationUpdateRate) / 1000.0f)
        return;
    m_LastAnimationTime = time;
    // The time goes in before the rebuild is asked for, so that the generation can use it. A graph
    // without this input is rebuilt all the same.
    if (FindSubstanceInput("$time") != nullptr)
        SetSubstanceVector("$time", Vector4f(time, 0.0f, 0.0f, 0.0f));
    RebuildTextures();
}

void ProceduralMaterial::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Material::AwakeFromLoad(mode);
    // A clone waits for its first rebuild: it generates into its source's textures otherwise.
    if ((m_Flags & kProceduralFlagClone) != 0)
    {
        // Freezing cleared the package reference, and AwakeDependencies marks a material without a
        // package as broken, so a frozen clone skips it.
        if ((m_Flags & kFrozen) == 0)
            AwakeDependencies();
        return;
    }
    AwakeDependencies();
    m_Flags |= kProceduralFlagAllOutputsDirty;
    // Runs after AwakeDependencies, because it matches records by the UIDs that call fills in.
    FixAlphaSourcesUIDs();
    SubstanceSystem* system = GetSubstanceSystemPtr();
    // Only the generating behaviours make their textures at load.
    const bool generates = m_LoadingBehavior == kProceduralGenerate || m_LoadingBehavior == kProceduralCache;
    if (generates && (m_Flags & kProceduralFlagBroken) == 0 && system != nullptr)
    {
        // Set, not incremented: a material that has just been loaded starts its count afresh with
        // this one generation.
        m_PendingGenerations = 1;
        system->QueueSubstance(this, false);
    }
    if (system)
        system->NotifySubstanceCreation(this);
}

ProceduralMaterial* ProceduralMaterial::Clone()
{
    return dynamic_pptr_cast<ProceduralMaterial>(CloneObject(*this));
}

// Turns a clone that still shows its source's textures into a material with textures of its own
// and asks for their first generation.
void ProceduralMaterial::RebuildClone(bool renameTextures)
{
    // Cleared before anything can return, so a later RebuildTextures takes the ordinary path and
    // does not copy the textures again.
    m_Flags &= ~uint32_t(kProceduralFlagClone);
    // A copy of a frozen material has no source data to generate from: it keeps showing the frozen
    // textures.
    if ((m_Flags & kFrozen) != 0 || (IsWorldPlaying() && m_LoadingBehavior == kProceduralBakeAndDiscard))
        return;
    for (ProceduralTextureData& data : m_Textures)
    {
        // The record still refers to the source's texture here. The copy takes its place in this
        // material's record alone; the source's records are not touched. With renaming, "Wood"
        // becomes "Wood (Clone)".
        ProceduralTexture* clone = ProceduralTexture::Clone(data.texture, *this);
        if (clone != nullptr && renameTextures)
            clone->SetName((std::string(clone->GetName()) + " (Clone)").c_str());
        data.texture = clone;
    }
    SetAllOutputsDirty();
    AwakeDependencies();
    // AwakeFromLoad queues nothing for these two behaviours, so the mark records that this clone
    // did ask for a generation.
    if (m_LoadingBehavior == kProceduralDoNothing || m_LoadingBehavior == kProceduralDoNothingAndCache)
        m_Flags |= kProceduralFlagGenerateRequested;
    // A broken clone generates nothing, so no count is taken for it.
    SubstanceSystem* system = GetSubstanceSystemPtr();
    // Tested only now because AwakeDependencies, just above, may be what marks the clone broken.
    if (system == nullptr || (m_Flags & kProceduralFlagBroken) != 0)
        return;
    // With a graph at hand the clone is queued straight away. Without one its load has to come
    // first, and a count is added only when the system answers that the load was not already under
    // way.
    if (m_SubstanceData != nullptr && m_SubstanceData->m_Handle != nullptr)
    {
        ++m_PendingGenerations;
        system->QueueSubstance(this, false);
    }
    else if (!system->IsAlreadyLoadingOrQueueIfNot(this))
        ++m_PendingGenerations;
}

// Makes a copy whose outputs can be read back on the CPU and returns it with its generation
// finished; null when the cloning gives no procedural material.
ProceduralMaterial* ProceduralMaterial::CloneMaterialForExport(bool keepAlphaSources, bool renameTextures)
{
    ProceduralMaterial* clone = Clone();
    if (clone == nullptr)
        return nullptr;
    // The copy shows the same outputs: their grayscale marks are the source's.
    clone->m_OutputGrayscale = m_OutputGrayscale;
    // The outputs are asked in 32-bit RGBA, which a CPU copy can be read from; without the alpha
    // sources each output's alpha is its own.
    for (ProceduralTextureData& data : clone->m_Textures)
    {
        // The records are changed before RebuildClone, since that call queues the generation that
        // reads them.
        data.m_Format = kTexFormatRGBA32;
        if (keepAlphaSources)
            continue;
        data.m_AlphaSource = 0;
        // The high half of an alpha source UID holds a graph UID, here the output's own: 5 gives
        // 0x0000000500000000. The cast comes before the shift because shifting a 32-bit value by
        // 32 is undefined.
        data.m_AlphaSourceUID = uint64_t(data.GetGraphUID()) << 32;
        data.m_AlphaSourceIsGrayscale = clone->GetOutputGrayscale(data.GetGraphUID());
        data.m_AlphaSourceIsInverted = false;
    }
    clone->m_Flags |= kReadable;
    clone->RebuildClone(renameTextures);
    // Has to follow RebuildClone. Until then the records refer to the source material's textures,
    // and resetting the alpha source would change those. The early returns of RebuildClone keep
    // the shared textures, and then they are what is reset.
    if (!keepAlphaSources)
        for (ProceduralTextureData& data : clone->m_Textures)
            if (ProceduralTexture* texture = data.texture)
                texture->ResetAlphaSource();
    if (SubstanceSystem* system = GetSubstanceSystemPtr())
        system->WaitFinished(clone);
    return clone;
}

// Links an output that knows its alpha source by texture type alone to the UID of the output of
// that type. Records without an alpha source, or already linked (high half not zero), are passed
// over, so a second call changes nothing that the first one linked.
void ProceduralMaterial::FixAlphaSourcesUIDs()
{
    for (ProceduralTextureData& target : m_Textures)
    {
        if (target.m_AlphaSource == 0 || (target.m_AlphaSourceUID >> 32) != 0)
            continue;
        for (const ProceduralTextureData& source : m_Textures)
        {
            const ProceduralTexture* texture = source.GetProceduralTexture();
            if (texture != nullptr && texture->m_Type == target.m_AlphaSource)
            {
                // The high half comes from the source output and the low half stays the target's:
                // 0x0000000900000001 and 0x0000000000000002 give 0x0000000900000002. The first
                // texture of the type wins; with none, the UID stays as it was.
                target.m_AlphaSourceUID =
                    (source.m_SubstanceTextureUID & ~0xffffffffull) | (target.m_AlphaSourceUID & 0xffffffffull);
                break;
            }
        }
    }
}

// Checks that the package and textures are there, points the image slots at their textures and
// fills empty records. It sets the broken mark but never clears it, and it stops at the first
// problem, leaving what follows unfilled.
void ProceduralMaterial::AwakeDependencies()
{
    if (m_Textures.empty())
    {
        m_Flags |= kProceduralFlagBroken;
        return;
    }
    // A reference that resolves to nothing is cleared.
    if (static_cast<SubstanceArchive*>(m_SubstancePackage) == nullptr)
        m_SubstancePackage = nullptr;
    // A baked material that discards its source shows stored pixels, so it alone may go without a
    // package.
    if (m_SubstancePackage.IsNull() && m_LoadingBehavior != kProceduralBakeAndDiscard)
    {
        m_Flags |= kProceduralFlagBroken;
        return;
    }
    // The k-th image input's texture is slot k's.
    size_t slot = 0;
    for (SubstanceInput& input : m_Inputs)
    {
        if (input.type != kSubstanceTexture)
            continue;
        if (static_cast<Texture*>(input.texture) == nullptr)
            input.texture = nullptr;
        // Slots count image inputs only: for float, image, float, image the two images get slots 0
        // and 1. SetSubstanceTexture counts in the same way, so the two must change together.
        if (m_TextureInputs.size() <= slot)
            m_TextureInputs.emplace_back();
        m_TextureInputs[slot++].textureID = input.texture.GetInstanceID();
    }
    for (ProceduralTextureData& data : m_Textures)
    {
        ProceduralTexture* texture = data.texture;
        if (texture == nullptr)
        {
            data.texture = nullptr;
            m_Flags |= kProceduralFlagBroken;
            return;
        }
        // A texture that already has a material keeps it. A clone awakened while it shares its
        // source's textures therefore does not take them over.
        if (texture->GetProceduralMaterial() == nullptr)
            texture->SetProceduralMaterial(this);
        // A loaded material's records start from their textures' stored outputs; packed records
        // keep their linked UIDs.
        if (data.m_SubstanceTextureUID == 0)
        {
            // A UID of zero marks a record not filled yet, which is how Transfer leaves a texture
            // that is new at its place. Values set in a filled record, such as the format chosen
            // for an export, are thus kept.
            data.m_SubstanceTextureUID = texture->m_SubstanceTextureUID;
            data.m_AlphaSourceUID = texture->m_AlphaSourceUID;
            data.m_AlphaSource = texture->m_AlphaSourceType;
            data.m_AlphaSourceIsGrayscale = texture->m_AlphaSourceIsGrayscale;
            data.m_AlphaSourceIsInverted = texture->m_AlphaSourceIsInverted;
            data.m_UsageMode = texture->GetUsageMode();
            data.m_Format = texture->GetUploadFormat();
            data.m_Mipmaps = texture->m_Mipmaps;
        }
    }
}

void ProceduralMaterial::MainThreadCleanup()
{
    Material::MainThreadCleanup();
    Clean();
    if (SubstanceSystem* system = GetSubstanceSystemPtr(); system && (m_Flags & kProceduralFlagAnimated) != 0)
        system->RemoveFromAnimatedSubstanceList(GetInstanceID());
}

// Drops the device textures of the procedural materials, makes them again, or does both in one
// call, and returns once the system has finished.
void ProceduralMaterial::ReloadAll(bool unload, bool load)
{
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(TypeOf<ProceduralMaterial>(), found);
    SubstanceSystem* system = GetSubstanceSystemPtr();
    if (found.empty() || system == nullptr)
        return;
    // Generations under way end first, so that none is still filling a texture that is unloaded
    // below.
    system->WaitFinished();
    for (Object* object : found)
    {
        ProceduralMaterial* material = static_cast<ProceduralMaterial*>(object);
        // Without unload, load alone decides. With it, a single texture that is neither generated
        // nor baked keeps the whole material from being made again, though its other textures are
        // still unloaded.
        bool regenerate = load;
        if (unload)
            for (const ProceduralTextureData& data : material->m_Textures)
                if (ProceduralTexture* texture = data.texture)
                {
                    if (texture->m_GenerationState == ProceduralTexture::kGenerated ||
                        texture->m_GenerationState == ProceduralTexture::kBaked)
                    {
                        texture->Invalidate();
                        texture->UnloadFromGfxDevice(false);
                    }
                    else
                        regenerate = false;
                }
        // Set for each material found, also for those not made again.
        material->m_Flags |= kProceduralFlagReloaded;
        if (!regenerate)
            continue;
        // A material that discarded its source after baking shows its stored pixels again.
        if (material->m_LoadingBehavior == kProceduralBakeAndDiscard)
        {
            for (const ProceduralTextureData& data : material->m_Textures)
                if (ProceduralTexture* texture = data.texture)
                    texture->UploadToGfxDevice();
            continue;
        }
        // The device lost what the textures showed: every output is made again.
        material->SetAllOutputsDirty();
        material->RebuildTextures();
    }
    system->WaitFinished();
}

void ProceduralMaterial::ThrowOrWarnIfMaterialIsFrozen(const char* call) const
{
    if ((m_Flags & kFrozen) == 0)
        return;
    Scripting::RaiseInvalidOperationException(
        "ProceduralMaterial %s has been frozen with FreezeAndReleaseSourceData() and %s() cannot be used anymore.",
        GetName(), call);
}

// The names are all tried before the labels: if the first input is labelled "b" and the second is
// named "b", asking for "b" gives the second. Among equals the first in the list wins. The pointer
// leads into m_Inputs and is good only until that list is replaced, as SetData does.
const SubstanceInput* ProceduralMaterial::FindSubstanceInput(const std::string& name) const
{
    // By name first; a script may use the label the game shows.
    for (const SubstanceInput& input : m_Inputs)
        if (input.name == name)
            return &input;
    for (const SubstanceInput& input : m_Inputs)
        if (input.label == name)
            return &input;
    return nullptr;
}

// The inputs of a baked material that discards its source are locked only while the world plays;
// elsewhere they can still be set.
bool ProceduralMaterial::CheckIfInputModificationIsAllowedAndWarnIfNot() const
{
    if (!IsWorldPlaying() || m_LoadingBehavior != kProceduralBakeAndDiscard)
        return true;
    WarningStringObject(
        Format("ProceduralMaterial %s is in 'BakeAndDiscard' mode and its inputs cannot be set.", GetName()).c_str(),
        GetInstanceID());
    return false;
}

// Null means either a refused change, which has been logged, or an unknown name, which has not.
// The setters do nothing in both cases.
SubstanceInput* ProceduralMaterial::InputToSet(const std::string& name)
{
    if (!CheckIfInputModificationIsAllowedAndWarnIfNot())
        return nullptr;
    return FindSubstanceInput(name);
}

std::vector<std::string> ProceduralMaterial::GetSubstanceProperties() const
{
    std::vector<std::string> names;
    names.reserve(m_Inputs.size());
    for (const SubstanceInput& input : m_Inputs)
        names.push_back(input.name);
    return names;
}

bool ProceduralMaterial::HasNonVoidImageInput() const
{
    for (const SubstanceInput& input : m_Inputs)
        if (input.type == kSubstanceTexture && static_cast<Texture*>(input.texture) != nullptr)
            return true;
    return false;
}

// Writes the input's value in place, past the queue and without the changed mark, and asks for no
// generation.
void ProceduralMaterial::SetSize(int width, int height)
{
    m_Width = width;
    m_Height = height;
    if (SubstanceInput* input = FindSubstanceInput("$outputsize"))
    {
        input->value.x = float(width);
        input->value.y = float(height);
    }
}

// Anything above 0.5 is true; SetSubstanceBoolean stores 1 or 0. An unknown name reads as false,
// just like an input that is off.
bool ProceduralMaterial::GetSubstanceBoolean(const std::string& name) const
{
    const SubstanceInput* input = FindSubstanceInput(name);
    return input != nullptr && input->value.x > 0.5f;
}

// Zero is also the answer for an unknown name, so it does not show that the input exists.
float ProceduralMaterial::GetSubstanceFloat(const std::string& name) const
{
    const SubstanceInput* input = FindSubstanceInput(name);
    return input != nullptr ? input->value.x : 0.0f;
}

Vector4f ProceduralMaterial::GetSubstanceVector(const std::string& name) const
{
    const SubstanceInput* input = FindSubstanceInput(name);
    return input != nullptr ? input->value : Vector4f(0, 0, 0, 0);
}

ColorRGBAf ProceduralMaterial::GetSubstanceColor(const std::string& name) const
{
    const Vector4f v = GetSubstanceVector(name);
    return ColorRGBAf(v.x, v.y, v.z, v.w);
}

// Returns the item's position, not its value: with items of value 10, 20 and 30, a stored 20 gives
// 1. An unknown name, a value no item has and a NaN all give -1; comparing in floats keeps the NaN
// from being converted.
int ProceduralMaterial::GetSubstanceEnum(const std::string& name) const
{
    const SubstanceInput* input = FindSubstanceInput(name);
    if (input == nullptr)
        return -1;
    const float value = std::trunc(input->value.x);
    for (size_t i = 0; i < input->enumValues.size(); ++i)
        if (float(input->enumValues[i].value) == value)
            return int(i);
    return -1;
}

Texture* ProceduralMaterial::GetSubstanceTexture(const std::string& name) const
{
    const SubstanceInput* input = FindSubstanceInput(name);
    return input != nullptr && input->type == kSubstanceTexture ? static_cast<Texture*>(input->texture) : nullptr;
}

bool ProceduralMaterial::IsProceduralInputVisible(const std::string& name) const
{
    return ::IsProceduralInputVisible(this, name);
}

bool ProceduralMaterial::IsSubstancePropertyCached(const std::string& name) const
{
    const SubstanceInput* input = FindSubstanceInput(name);
    return input != nullptr && input->cached;
}

namespace
{
// The components a kit value kind takes; none for a kind without values.
int KitComponentCount(int internalType)
{
    switch (internalType)
    {
    case kSubstanceInputFloat:
    case kSubstanceInputFloat2:
    case kSubstanceInputFloat3:
    case kSubstanceInputFloat4:
        // Relies on the four float kinds being numbered 0 to 3 in this order: the second one, 1,
        // gives 2 components.
        return internalType + 1;
    case kSubstanceInputInteger:
        return 1;
    case kSubstanceInputInteger2:
    case kSubstanceInputInteger3:
    case kSubstanceInputInteger4:
        // The larger integer kinds are numbered apart from the single one but in a row: the one
        // after kSubstanceInputInteger2 gives 1 + 2 = 3.
        return internalType - kSubstanceInputInteger2 + 2;
    default:
        return 0;
    }
}

// An enumeration keeps a value one of its items has, else takes its first item's; numbers are
// rounded to integers for the integer kinds and held to the input's range when it has one. All in
// floats: a NaN from a script is never converted.
Vector4f NormalisedValue(const SubstanceInput& input, Vector4f value)
{
    if (input.type == kSubstanceEnum && !input.enumValues.empty())
    {
        // With items 1, 2 and 4, a value of 3 becomes 1, the first item's. A 2.7 counts as item 2
        // and stays 2.7, which GetSubstanceEnum truncates in the same way. A NaN equals no item
        // and so takes the first. An enumeration without items is handled as a number below.
        const float wanted = std::trunc(value.x);
        const bool exists = std::any_of(input.enumValues.begin(), input.enumValues.end(),
                                        [&](const SubstanceEnumItem& item) { return float(item.value) == wanted; });
        if (!exists)
            value.x = float(input.enumValues.front().value);
        return value;
    }
    const bool integer = IsSubstanceIntegerInput(uint32_t(input.internalType));
    const bool ranged = (input.flags & SubstanceInput::kHasRange) != 0;
    // Walks the vector as an array, which needs x, y, z and w to lie next to each other in that
    // order. Components past the kind's count stay as given.
    float* components = &value.x;
    for (int k = 0; k < KitComponentCount(input.internalType); ++k)
    {
        float& x = components[k];
        if (integer)
        {
            x = std::trunc(x + 0.5f);
            if (ranged)
            {
                // The limits are truncated too, so the result stays an integer: a range of 0.5 to
                // 7.9 holds values to 0 to 7. A NaN fails both comparisons and passes through.
                const float lo = std::trunc(input.minimum), hi = std::trunc(input.maximum);
                x = x < lo ? lo : std::min(x, hi);
            }
        }
        else if (ranged)
            x = input.minimum > x ? input.minimum : (input.maximum < x ? input.maximum : x);
    }
    return value;
}
} // namespace

void ProceduralMaterial::Clean()
{
    if (m_SubstanceData != nullptr)
    {
        // Data set without a reference belongs to its caller, who may have let it go already.
        SubstanceSystem* system = GetSubstanceSystemPtr();
        // Comes before the reference is dropped: the handle is read from the data, and the release
        // that follows may be the last.
        if (system != nullptr && m_HoldsSubstanceData)
            system->RemoveMaterialWithImageInput(m_SubstanceData->m_Handle, GetInstanceID());
        SetSubstanceData(nullptr);
    }
    SetAllOutputsDirty();
}

// Marks each input as well as the material. SetData later replaces both kinds of mark with what
// the copy it receives carries.
void ProceduralMaterial::SetAllOutputsDirty()
{
    for (SubstanceInput& input : m_Inputs)
        input.flags |= SubstanceInput::kDirty;
    m_Flags |= kProceduralFlagAllOutputsDirty;
}

void ProceduralMaterial::QueueInputValue(SubstanceInput& input, const Vector4f& value, Texture* texture)
{
    // A material that cannot be generated takes no values.
    if (SubstanceSystem* system = GetSubstanceSystemPtr())
        system->QueueInput(this, &input, value, texture);
    else if ((m_Flags & kProceduralFlagBroken) == 0)
        Callback_SetSubstanceInput(&input, value, texture);
}

// Stores one input value, after fitting it to the input, and marks what the next generation has to
// do. It is also the direct way in when there is no system to queue the value.
void ProceduralMaterial::Callback_SetSubstanceInput(SubstanceInput* target, const Vector4f& given, Texture* texture)
{
    if (target == nullptr)
        return;
    SubstanceInput& input = *target;
    const Vector4f value = NormalisedValue(input, given);
    // Stays true for an image input: even the same texture set again counts as a change, since
    // comparing references would not show that its pixels differ.
    bool changed = true;
    if (input.type == kSubstanceTexture)
    {
        if (input.texture != PPtr<Texture>(texture))
            input.texture = texture;
    }
    else
    {
        // Bit for bit: a NaN set twice is no change, -0 after 0 is one.
        changed = memcmp(&input.value, &value, sizeof(Vector4f)) != 0;
        input.value = value;
    }
    if (changed)
    {
        input.flags |= SubstanceInput::kValueChanged;
        if (m_LoadingBehavior == kProceduralCache || m_LoadingBehavior == kProceduralDoNothingAndCache)
        {
            // Files cached for this material were generated with the earlier value, so every
            // output is marked to be made again, not only those this input alters.
            m_Flags |= kProceduralFlagCacheInvalid;
            SetAllOutputsDirty();
        }
    }
    // Setting the size or the seed that packing baked into a shared graph, even to its value, gives
    // the material a graph of its own at its next generation.
    if ((m_Flags & kProceduralFlagConstantSizeAndSeed) != 0 &&
        (input.name == "$outputsize" || input.name == "$randomseed"))
    {
        // Cleared before the graph is dropped, so this happens once: later changes of size or seed
        // keep the material's own graph. The value stored above survives, because Clean touches
        // the graph and the marks, not the values.
        m_Flags &= ~uint32_t(kProceduralFlagConstantSizeAndSeed);
        Clean();
    }
}

void ProceduralMaterial::SetSubstanceBoolean(const std::string& name, bool value)
{
    SetSubstanceVector(name, Vector4f(value ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f));
}

void ProceduralMaterial::SetSubstanceFloat(const std::string& name, float value)
{
    SetSubstanceVector(name, Vector4f(value, 0.0f, 0.0f, 0.0f));
}

// The boolean, float and colour setters all end up here, so the lock on baked materials and the
// queueing apply to them alike. An unknown name is ignored.
void ProceduralMaterial::SetSubstanceVector(const std::string& name, const Vector4f& value)
{
    if (SubstanceInput* input = InputToSet(name))
        QueueInputValue(*input, value, nullptr);
}

void ProceduralMaterial::SetSubstanceColor(const std::string& name, const ColorRGBAf& value)
{
    SetSubstanceVector(name, Vector4f(value.r, value.g, value.b, value.a));
}

// Takes an item's position and queues that item's value: with items 10, 20 and 30, index 1 queues
// 20. An index outside the list is ignored, so an input without items takes none.
void ProceduralMaterial::SetSubstanceEnum(const std::string& name, int index)
{
    SubstanceInput* input = InputToSet(name);
    if (input == nullptr || index < 0 || size_t(index) >= input->enumValues.size())
        return;
    QueueInputValue(*input, Vector4f(float(input->enumValues[size_t(index)].value), 0.0f, 0.0f, 0.0f), nullptr);
}

void ProceduralMaterial::SetSubstanceTexture(const std::string& name, Texture* texture)
{
    SubstanceInput* input = InputToSet(name);
    // Image inputs are found by their name alone.
    if (input != nullptr && input->name != name)
    {
        input = nullptr;
        for (SubstanceInput& candidate : m_Inputs)
            if (candidate.name == name)
                input = &candidate;
    }
    if (input == nullptr || input->type != kSubstanceTexture)
        return;
    // The input's number value is passed along unchanged; for an image input only the texture
    // counts.
    QueueInputValue(*input, input->value, texture);
    // A broken material took nothing.
    if ((m_Flags & kProceduralFlagBroken) != 0)
        return;
    // Counts the image inputs ahead of this one to find its slot: for image, float, image, setting
    // the last one gives slot 1.
    size_t slot = 0;
    for (const SubstanceInput& other : m_Inputs)
    {
        if (&other == input)
            break;
        if (other.type == kSubstanceTexture)
            ++slot;
    }
    // Slots are made by AwakeDependencies, so before it has run there may be none to update; it
    // then takes the reference from the input. An ID of 0 stands for no texture.
    if (slot < m_TextureInputs.size())
        m_TextureInputs[slot].textureID = texture ? texture->GetInstanceID() : 0;
}

// Frees the images but keeps the slots and their texture IDs. The pointers are cleared because the
// slots live on: a second call then deletes null, which does nothing.
void ProceduralMaterial::ReleaseTextureInputs()
{
    for (TextureInput& slot : m_TextureInputs)
    {
        delete slot.image;
        slot.image = nullptr;
    }
}

void ProceduralMaterial::CacheSubstanceProperty(const std::string& name, bool value)
{
    if (SubstanceInput* input = InputToSet(name))
        input->cached = value;
}

// Ends the material's life as a generator while its textures stay as they are. There is no way
// back here: the graph, the package and the image references are all let go. A second call does
// nothing.
void ProceduralMaterial::FreezeAndReleaseSourceData()
{
    if ((m_Flags & kFrozen) != 0)
        return;
    // Has to come first: a generation still running could be using the images and the graph
    // released below.
    if (SubstanceSystem* system = GetSubstanceSystemPtr())
        system->WaitFinished(this);
    m_PendingGenerations = 0;
    ReleaseTextureInputs();
    SetSubstanceData(nullptr);
    // Nothing is generated again: the package and the image inputs' textures may unload.
    m_SubstancePackage = nullptr;
    for (SubstanceInput& input : m_Inputs)
        if (input.type == kSubstanceTexture || input.internalType == kSubstanceInputImage)
            input.texture = nullptr;
    m_Flags |= kFrozen;
}

// Names are compared exactly and the first match is returned. The textures of a clone renamed by
// RebuildClone are found only with " (Clone)" at the end.
ProceduralTexture* ProceduralMaterial::GetGeneratedTexture(const std::string& name) const
{
    for (const ProceduralTextureData& data : m_Textures)
        if (ProceduralTexture* texture = data.GetProceduralTexture(); texture != nullptr && name == texture->GetName())
            return texture;
    return nullptr;
}

// Affects every material, not one. The queue is emptied before the wait, so the wait is not for
// requests that were still queued.
void ProceduralMaterial::StopProcessing(bool wait)
{
    SubstanceSystem* system = GetSubstanceSystemPtr();
    if (system == nullptr)
        return;
    system->ClearProcessingQueue();
    if (wait)
        system->WaitFinished();
}

int ProceduralMaterial::GetProceduralProcessorUsage()
{
    if (const SubstanceSystem* system = GetSubstanceSystemPtr())
        return system->GetProcessorUsage();
    return s_ProcessorUsage;
}

void ProceduralMaterial::SetProceduralProcessorUsage(int usage)
{
    // A script may pass any number: only the usages there are reach the system (an enumeration
    // holding another value is not one).
    if (usage < int(kProcessorUsageUnsupported) || usage > int(kProcessorUsageAll))
    {
        ErrorString(
            Format("Ignored the procedural processor usage %d; it stays %d.", usage, GetProceduralProcessorUsage())
                .c_str());
        return;
    }
    // Kept even when there is no system to pass it to, so that GetProceduralProcessorUsage can
    // still answer with it.
    s_ProcessorUsage = usage;
    if (SubstanceSystem* system = GetSubstanceSystemPtr())
        system->SetProcessorUsage(ProceduralProcessorUsage(usage));
}

void ProceduralMaterial::ClearCache()
{
    // A frozen material has no source to cache for; scripts hear of it through their binding's check.
    if ((m_Flags & kFrozen) != 0)
        return;
    // The inputs lose their cached marks too; CacheSubstanceProperty has to be called again for
    // each one that should be cached from here on.
    for (SubstanceInput& input : m_Inputs)
        input.cached = false;
    if (SubstanceSystem* system = GetSubstanceSystemPtr())
        system->QueryClearCache(this);
}

bool IsSubstanceSupported()
{
    return true;
}

// A format not listed falls back to uncompressed RGBA. The second argument has no effect on the
// result.
int GetSubstanceTextureFormat(int outputFormat, bool)
{
    switch (outputFormat)
    {
    case 0:
        return kTexFormatDXT5;
    case 2:
        return kTexFormatDXT1;
    default:
        return kTexFormatRGBA32;
    }
}

namespace
{
// Strings are stored as the engine's strings are.
template<class TransferFunction>
void TransferString(TransferFunction& transfer, std::string& text, const char* name)
{
    // Goes through an engine string in both directions: filled from the text when writing, copied
    // back when reading. Reading starts from an empty string, so no old text is carried over.
    core::string stored;
    if (!transfer.IsReading())
        stored.assign(text.data(), text.size());
    transfer.Transfer(stored, name);
    if (transfer.IsReading())
        text.assign(stored.data(), stored.size());
}

// An input's value: four scalars and the texture of an image input.
struct SubstanceValueRecord
{
    float scalar[4] = {};
    // Stored as a Texture2D reference although the input holds a Texture one;
    // SubstanceInput::Transfer converts between them by instance ID.
    PPtr<Texture2D> texture;

    static const char* GetTypeString() { return "SubstanceValue"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(scalar[0], "scalar[0]");
        transfer.Transfer(scalar[1], "scalar[1]");
        transfer.Transfer(scalar[2], "scalar[2]");
        transfer.Transfer(scalar[3], "scalar[3]");
        transfer.Transfer(texture, "texture");
    }
};
} // namespace

template<class TransferFunction>
void SubstanceEnumItem::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(value, "value");
    TransferString(transfer, text, "text");
}

// One function both writes and reads an input. Values whose stored type differs from the member's
// go through locals, which are filled before their transfer when writing and copied back at the
// end when reading.
template<class TransferFunction>
void SubstanceInput::Transfer(TransferFunction& transfer)
{
    TransferString(transfer, name, "name");
    TransferString(transfer, label, "label");
    TransferString(transfer, group, "group");
    TransferString(transfer, visibleIf, "visibleIf");
    transfer.Transfer(type, "type");
    SubstanceValueRecord record;
    if (!transfer.IsReading())
    {
        record.scalar[0] = value.x;
        record.scalar[1] = value.y;
        record.scalar[2] = value.z;
        record.scalar[3] = value.w;
        record.texture = PPtr<Texture2D>(texture.GetInstanceID());
    }
    transfer.Transfer(record, "value");
    transfer.Transfer(internalType, "internalType");
    // The stored index is unsigned, so a negative one is written as 0.
    uint32_t index = internalIndex < 0 ? 0u : uint32_t(internalIndex);
    transfer.Transfer(index, "internalIndex");
    transfer.Transfer(internalGraphUID, "internalIdentifier");
    std::vector<core::string> labels;
    if (!transfer.IsReading())
        for (const std::string& component : componentLabels)
            labels.emplace_back(component.data(), component.size());
    transfer.Transfer(labels, "componentLabels");
    transfer.Transfer(minimum, "minimum");
    transfer.Transfer(maximum, "maximum");
    transfer.Transfer(step, "step");
    transfer.Transfer(flags, "flags");
    transfer.Transfer(alteredTexturesUID, "alteredTexturesUID");
    transfer.Transfer(enumValues, "enumValues");
    if (transfer.IsReading())
    {
        value = Vector4f(record.scalar[0], record.scalar[1], record.scalar[2], record.scalar[3]);
        texture = PPtr<Texture>(record.texture.GetInstanceID());
        // An index past what a kit handle holds is refused by the kit when it is used.
        internalIndex = index > uint32_t(INT32_MAX) ? -1 : int(index);
        // The linked UID is not stored; after a load it starts as the graph's own.
        internalLinkedUID = internalGraphUID;
        componentLabels.clear();
        for (const core::string& component : labels)
            componentLabels.emplace_back(component.data(), component.size());
        constexpr uint32_t kCachedAndDirty = 0x4 | 0x8;
        // Whatever was stored, a loaded input starts with 0x4 cleared and 0x8 set: flags of 0x5
        // become 0x9.
        flags = (flags & ~kCachedAndDirty) | 0x8;
        cached = false;
    }
}

template<class TransferFunction>
void ProceduralMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    // Data of version 2 and below held one size for both sides.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(2))
    {
        // A stored 512 gives 512 by 512. The local starts from the present width, which then
        // serves for both sides if the read leaves it alone.
        int32_t size = m_Width;
        transfer.Transfer(size, "m_MaximumSize");
        m_Width = m_Height = size;
    }
    else
    {
        transfer.Transfer(m_Width, "m_Width");
        transfer.Transfer(m_Height, "m_Height");
    }
    transfer.Transfer(m_GenerateMipmaps, "m_GenerateMipmaps");
    // Data from before the setting generated mipmaps.
    if constexpr (requires { transfer.LastFieldWasRead(); })
        if (!transfer.LastFieldWasRead())
            m_GenerateMipmaps = true;
    // The flag before this is smaller than the alignment of what follows, so the stream is padded
    // here; readers and writers must agree on it.
    transfer.Align();
    std::vector<PPtr<ProceduralTexture>> textures;
    if (!transfer.IsReading())
        for (const ProceduralTextureData& data : m_Textures)
            textures.push_back(data.texture);
    transfer.Transfer(textures, "m_Textures");
    transfer.Transfer(m_Flags, "m_Flags");
    if (transfer.IsReading())
    {
        // Older data says whether to generate at load in the flag word alone.
        m_LoadingBehavior = int32_t(m_Flags & kProceduralFlagLegacyGenerateAtLoad);
        m_Flags &= ~uint32_t(0x2 | kProceduralFlagCacheInvalid);
    }
    // Comes after the flag word on purpose: a stored behaviour replaces the one just derived from
    // the flags.
    transfer.Transfer(m_LoadingBehavior, "m_LoadingBehavior");
    transfer.Transfer(m_SubstancePackage, "m_SubstancePackage");
    transfer.Transfer(m_Inputs, "m_Inputs");
    TransferString(transfer, m_PrototypeName, "m_PrototypeName");
    transfer.Transfer(m_AnimationUpdateRate, "m_AnimationUpdateRate");
    Hash128 hash;
    memcpy(hash.hashData.bytes, m_Hash, sizeof(m_Hash));
    transfer.Transfer(hash, "m_Hash");
    if (transfer.IsReading())
    {
        memcpy(m_Hash, hash.hashData.bytes, sizeof(m_Hash));
        // A texture kept at its place keeps its UIDs; the rest start empty until the awake.
        m_Textures.resize(textures.size());
        // With records for A and B and a read list of A, C, D, A keeps its record while C and D
        // get new ones with a zero UID, which tells AwakeDependencies to fill them from their
        // textures.
        for (size_t i = 0; i < textures.size(); ++i)
            if (m_Textures[i].texture != textures[i])
            {
                m_Textures[i] = ProceduralTextureData();
                m_Textures[i].texture = textures[i];
            }
    }
    else
        m_Flags &= ~uint32_t(kProceduralFlagCacheInvalid);
    // A copy made in memory (an instantiation) is a clone: it shares its source's textures until its
    // first rebuild, gets a graph of its own (size and seed not baked in) and keeps it in the package.
    if (transfer.IsReading() && (uint32_t(transfer.GetFlags()) & kTransferCloning) != 0)
        m_Flags = (m_Flags & ~uint32_t(kProceduralFlagConstantSizeAndSeed | kProceduralFlagStoreLinkedData |
                                       kProceduralFlagClone)) |
                  kProceduralFlagClone | kProceduralFlagStoreLinkedData;
    // A material without a prototype name takes its own. Copies made later receive it through this
    // transfer, so they keep it even when they are renamed.
    if (m_PrototypeName.empty())
        m_PrototypeName = GetName();
}

TAVLO_IMPLEMENT_OBJECT_SERIALIZE(ProceduralMaterial)
