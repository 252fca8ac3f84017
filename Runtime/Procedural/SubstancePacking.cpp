// Packing: every material of one integration batch is pushed into one kit linker, gets one derived
// output per texture, has its constant inputs baked, and shares the one kit handle of the result.
// Runs on the substance worker.
#include <algorithm>
#include <cstring>

#include "Kits/Substance/Substance.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Procedural/ProceduralCache.h"
#include "Runtime/Procedural/ProceduralMaterialData.h"
#include "Runtime/Procedural/SubstanceArchive.h"
#include "Runtime/Procedural/SubstanceSystem.h"

// The material whose package is being pushed. The kit's collision callback is given no material,
// so ProceduralHandleUIDConflict finds it here; while this is null the callback does nothing.
ProceduralMaterialData* ProceduralMaterial::m_PackedSubstance = nullptr;

SubstanceData::~SubstanceData()
{
    // The handle goes before the bytes it was made from. Both members are null once Release has
    // handed them to the system, and m_OwnedLinkedData also stays null when the linked bytes
    // belong to the archive's data.
    if (m_Handle)
        substanceHandleRelease(m_Handle);
    if (m_OwnedLinkedData)
        TAVLO_FREE(kMemSubstance, m_OwnedLinkedData);
}

void SubstanceData::Release()
{
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // The handle (and the linked bytes it was made from) may be in use on the worker: the system
    // lets them go there when it owns a batch.
    if (SubstanceSystem* system = GetSubstanceSystemPtr())
    {
        // Told while m_Handle is still set, because the system finds its image input entry by that
        // handle.
        system->NotifySubstanceDataDestroyed(this);
        system->ReleaseSubstanceHandle(m_Handle, m_OwnedLinkedData);
        // Cleared so that the destructor does not release them a second time.
        m_Handle = nullptr;
        m_OwnedLinkedData = nullptr;
    }
    TAVLO_DELETE(this, kMemSubstance);
}

namespace
{
const char* const kSizeInput = "$outputsize";
const char* const kSeedInput = "$randomseed";

bool IsSizeOrSeed(const SubstanceInput& input)
{
    return input.name == kSizeInput || input.name == kSeedInput;
}

void MarkBroken(ProceduralMaterialData* data)
{
    data->EnableFlag(kProceduralFlagBroken);
}

// Linker context and handle, released together.
struct Linker
{
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* handle = nullptr;

    bool Open()
    {
        if (substanceLinkerContextInit(&context, kSubstanceLinkerVersion, kSubstanceLinkerFlags) != kSubstanceOk)
            return false;
        // Installed before anything is pushed, so that no renamed UID goes unnoticed.
        substanceLinkerContextSetCallback(context, kSubstanceCallbackUIDCollision,
                                          reinterpret_cast<void*>(&ProceduralMaterial::ProceduralHandleUIDConflict));
        // On failure the context stays set, and Close, run by the destructor, still releases it.
        return substanceLinkerHandleInit(&handle, context) == kSubstanceOk;
    }
    void Close()
    {
        // The handle goes before its context. Both pointers are reset because PackSubstances
        // closes the linker early and the destructor closes it again.
        if (handle)
            substanceLinkerHandleRelease(handle);
        if (context)
            substanceLinkerContextRelease(context);
        handle = nullptr;
        context = nullptr;
    }
    ~Linker() { Close(); }
};

const std::vector<uint8_t>& PackageBytes(const ProceduralMaterialData* data)
{
    // A material without a package reads as an empty one, so callers get a valid reference either
    // way.
    static const std::vector<uint8_t> kNone;
    return data->GetPackage() ? data->GetPackage()->m_PackageData : kNone;
}

// Graph UIDs of inputs never resolved: a temporary link of the package tells the kit's UID of each
// input's kit index.
bool ResolveInputUIDs(ProceduralMaterialData* data, SubstanceContext* context)
{
    // A linker of its own, so this trial link adds nothing to the batch being packed.
    Linker linker;
    const std::vector<uint8_t>& bytes = PackageBytes(data);
    const void* linked = nullptr;
    size_t size = 0;
    if (!linker.Open() || substanceLinkerHandlePushAssemblyMemory(linker.handle, bytes.data(), bytes.size()) != 0 ||
        substanceLinkerHandleLink(linker.handle, &linked, &size) != 0)
        return false;
    SubstanceHandle* handle = nullptr;
    if (substanceHandleInit(&handle, context, linked, size, nullptr) != kSubstanceOk)
        return false;
    for (SubstanceInput& input : data->m_Inputs)
    {
        // An input without a kit index, or whose index the kit refuses, keeps the UID it had. That
        // does not fail the call, which reports only link and handle errors.
        SubstanceInputDesc desc{};
        if (input.internalIndex >= 0 &&
            substanceHandleGetInputDesc(handle, uint32_t(input.internalIndex), &desc) == kSubstanceOk)
            input.internalGraphUID = desc.inputId;
    }
    // Released before the local linker, whose link produced the bytes the handle was made from.
    substanceHandleRelease(handle);
    return true;
}

bool CopyLinkedData(SubstanceData* substance, const void* bytes, size_t size,
                    std::vector<ProceduralMaterialData*>& packed)
{
    // On a failed allocation all materials in packed are marked broken here, so the caller only
    // has to release the substance and reset the packages.
    uint8_t* copy = static_cast<uint8_t*>(TAVLO_MALLOC_ALIGNED(kMemSubstance, size == 0 ? 1 : size, 32));
    if (copy == nullptr)
    {
        ErrorString("Could not allocate memory for Substance linked data");
        std::for_each(packed.rbegin(), packed.rend(), MarkBroken);
        return false;
    }
    memcpy(copy, bytes, size);
    substance->m_OwnedLinkedData = copy;
    substance->m_LinkedData = copy;
    substance->m_LinkedSize = size;
    return true;
}
} // namespace

// A format without a case is produced as RGBA8. That includes format 5, whose alpha-first layout
// comes from the channel order chosen in ProceduralShuffleOutputs, not from the pixel format.
uint32_t KitPixelFormat(int textureFormat)
{
    switch (textureFormat)
    {
    case 10:
        return kSubstancePixelDXT1;
    case 12:
        return kSubstancePixelDXT5;
    case 32:
    case 33:
        return kSubstancePixelPVRTC4;
    case 34:
        return kSubstancePixelETC1;
    default:
        return kSubstancePixelRGBA8;
    }
}

// Creates one derived output per texture and makes it the texture's linked UID. The first kit
// error ends the work and its code is returned; textures handled before it already carry derived
// UIDs, so the caller gives up the whole material.
int ProceduralMaterial::ProceduralShuffleOutputs(SubstanceLinkerHandle* linker,
                                                 std::vector<ProceduralTextureData>& textures,
                                                 std::vector<SubstanceInput>& inputs)
{
    for (ProceduralTextureData& texture : textures)
    {
        // Kept before SetLinkedUID replaces it below. PackSubstances selects outputs by
        // m_SourceUID, while a finished image is matched to its texture by the derived linked UID.
        const uint32_t u = texture.GetLinkedUID();
        texture.m_SourceUID = u;
        SubstanceChannelShuffle shuffle{};
        // A channel names its source output, the channel to read there, and the levels that 0 and
        // 1 map to. Levels 0 to 1 change nothing; levels 1 to 0 invert, so 0.25 becomes 0.75.
        SubstanceShuffleChannel red{u, 0, 0, 1}, green{u, 1, 0, 1}, blue{u, 2, 0, 1}, alpha{u, 3, 0, 1};
        if (texture.m_UsageMode == 3)
        {
            // All three colour channels carry the inverted second source channel, and alpha
            // carries the first one unchanged.
            red = green = blue = {u, 1, 1.0f, 0.0f};
            alpha = {u, 0, 0.0f, 1.0f};
            shuffle.useLevels = 1;
        }
        else if (texture.m_UsageMode == 4)
        {
            green = {u, 1, 1.0f, 0.0f};
            shuffle.useLevels = 1;
        }
        else
        {
            // Alpha comes from another output when one is set and has a linked UID, otherwise from
            // the texture's own output. A grayscale source is read from channel 0, any other from
            // channel 3.
            const uint32_t source =
                texture.m_AlphaSource != 0 && texture.GetAlphaLinkedUID() != 0 ? texture.GetAlphaLinkedUID() : u;
            alpha = {source, texture.m_AlphaSourceIsGrayscale ? 0u : 3u, 0.0f, 1.0f};
            if (texture.m_AlphaSourceIsInverted)
            {
                alpha.levelMin = 1.0f;
                alpha.levelMax = 0.0f;
                shuffle.useLevels = 1;
            }
        }
        // Format 5 keeps its alpha first.
        if (texture.m_Format == 5)
            shuffle.channels[0] = alpha, shuffle.channels[1] = red, shuffle.channels[2] = green,
            shuffle.channels[3] = blue;
        else
            shuffle.channels[0] = red, shuffle.channels[1] = green, shuffle.channels[2] = blue,
            shuffle.channels[3] = alpha;
        uint32_t derived = 0;
        const uint32_t code = substanceLinkerHandleCreateOutput(linker, &derived, KitPixelFormat(texture.m_Format),
                                                                uint32_t(std::max(0, texture.m_Mipmaps)), 2, &shuffle);
        if (code != kSubstanceOk)
            return int(code);
        texture.SetLinkedUID(derived);
        // An input that alters the alpha source alters this texture as well. With alpha source 7
        // and texture 3, an input listing {7} now lists {7, 3}; without this, a change to that
        // input could leave the texture's alpha out of date.
        if (texture.m_AlphaSource != 0)
            for (SubstanceInput& input : inputs)
                if (input.alteredTexturesUID.count(texture.GetAlphaGraphUID()))
                    input.alteredTexturesUID.insert(texture.GetGraphUID());
    }
    return 0;
}

void ProceduralMaterial::ProceduralHandleUIDConflict(SubstanceLinkerHandle*, uint32_t kind, uint32_t previous,
                                                     uint32_t renamed)
{
    ProceduralMaterialData* data = m_PackedSubstance;
    if (data == nullptr)
        return;
    // Matches by graph UID, which this callback leaves alone, and writes only the linked UID. The
    // output loop runs to the end because one UID may be a texture's own output and also the alpha
    // source of others.
    if (kind == kSubstanceCollisionOutput)
    {
        for (ProceduralTextureData& texture : data->m_Textures)
        {
            if (texture.GetGraphUID() == previous)
                texture.SetLinkedUID(renamed);
            if (texture.GetAlphaGraphUID() == previous)
                texture.SetAlphaLinkedUID(renamed);
        }
    }
    else if (kind == kSubstanceCollisionInput)
    {
        for (SubstanceInput& input : data->m_Inputs)
            if (input.internalGraphUID == previous)
            {
                input.internalLinkedUID = renamed;
                break;
            }
    }
}

void ProceduralMaterial::PackSubstances(std::vector<ProceduralMaterialData*>& list, SubstanceContext* context)
{
    if (list.empty())
        return;
    Linker linker;
    if (!linker.Open())
    {
        ErrorString("Failed to initialize substance linker");
        std::for_each(list.rbegin(), list.rend(), MarkBroken);
        return;
    }
    std::vector<ProceduralMaterialData*> packed;
    for (ProceduralMaterialData* data : list)
    {
        // Skipped materials stay in list, and Integrate still posts a message for them.
        if (data->IsFlagged(kProceduralFlagBroken) || data->m_LoadingBehavior == kProceduralBakeAndDiscard)
            continue;
        m_PackedSubstance = data;
        // Linked UIDs start out equal to the graph UIDs. This has to happen before the push,
        // because the collision callback then overwrites the ones the kit renames.
        for (ProceduralTextureData& texture : data->m_Textures)
            texture.SetLinkedUID(texture.GetGraphUID());
        // Only the first input is looked at: a UID of 0 there is taken to mean that none of the
        // inputs has been resolved yet.
        if (!data->m_Inputs.empty() && data->m_Inputs[0].internalGraphUID == 0 && !ResolveInputUIDs(data, context))
        {
            ErrorStringObject("Failed to initialize substance linker", data->m_MaterialInstanceID);
            MarkBroken(data);
            continue;
        }
        for (SubstanceInput& input : data->m_Inputs)
            input.internalLinkedUID = input.internalGraphUID;
        for (ProceduralTextureData& texture : data->m_Textures)
            texture.SetAlphaLinkedUID(texture.GetAlphaGraphUID());
        SubstanceArchiveData* package = data->GetPackage();
        // Materials of one package share a push while their prototype names differ; a repeated
        // name pushes the package again to get its own set of outputs and inputs. For prototypes
        // A, B, A of one package, the first A pushes, B reuses that push, and the second A pushes
        // again.
        const bool push =
            package == nullptr || !package->m_Pushed || package->m_PushedNames.count(data->m_PrototypeName);
        if (push)
        {
            const std::vector<uint8_t>& bytes = PackageBytes(data);
            if (package == nullptr ||
                substanceLinkerHandlePushAssemblyMemory(linker.handle, bytes.data(), bytes.size()) != kSubstanceOk)
            {
                ErrorStringObject("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)",
                                  data->m_MaterialInstanceID);
                MarkBroken(data);
                continue;
            }
            package->m_Pushed = true;
        }
        package->m_PushedNames.insert(data->m_PrototypeName);
        if (const int code = ProceduralShuffleOutputs(linker.handle, data->m_Textures, data->m_Inputs))
        {
            ErrorStringObject(Format("Failed to pack substance (ShuffleOutputs, %d)", code).c_str(),
                              data->m_MaterialInstanceID);
            MarkBroken(data);
            continue;
        }
        // Size and seed become fixed in the linked result. The kit takes four int32 values, so
        // fractions are cut off: 9.7 is baked as 9. A refusal ends the baking but does not break
        // the material.
        if (data->IsFlagged(kProceduralFlagConstantSizeAndSeed))
            for (const SubstanceInput& input : data->m_Inputs)
                if (IsSizeOrSeed(input))
                {
                    const int32_t value[4] = {int32_t(input.value.x), int32_t(input.value.y), int32_t(input.value.z),
                                              int32_t(input.value.w)};
                    if (substanceLinkerConstifyInput(linker.handle, input.internalLinkedUID, value) != kSubstanceOk)
                        break;
                }
        packed.push_back(data);
    }
    m_PackedSubstance = nullptr;
    // The push bookkeeping lives in archive data that outlasts this batch, so each way out after
    // this point has to reset it. A leftover m_Pushed would make the next batch, which has a new
    // and empty linker, skip a push it needs.
    const auto resetPackages = [&list]
    {
        for (ProceduralMaterialData* data : list)
            if (SubstanceArchiveData* package = data->GetPackage())
            {
                package->m_Pushed = false;
                package->m_PushedNames.clear();
            }
    };
    if (packed.empty())
    {
        resetPackages();
        return;
    }
    // Starts from an empty selection, so that only the outputs the textures below ask for are
    // selected.
    if (substanceLinkerHandleSelectOutputs(linker.handle, kSubstanceSelectClear, 0) != kSubstanceOk)
    {
        ErrorString("Failed to pack substances (substanceLinkerHandleSelectOutputs)");
        std::for_each(packed.rbegin(), packed.rend(), MarkBroken);
        resetPackages();
        return;
    }
    // Walks backwards so that erasing entry i leaves the indexes still to be visited unchanged.
    for (size_t i = packed.size(); i-- > 0;)
        for (const ProceduralTextureData& texture : packed[i]->m_Textures)
        {
            const uint32_t code =
                substanceLinkerHandleSelectOutputs(linker.handle, kSubstanceSelectOne, texture.m_SourceUID);
            if (code != kSubstanceOk)
            {
                ErrorStringObject(
                    Format("Failed to pack substance (Substance_Linker_Select_Select, %d)", int(code)).c_str(),
                    packed[i]->m_MaterialInstanceID);
                MarkBroken(packed[i]);
                packed.erase(packed.begin() + std::ptrdiff_t(i));
                break;
            }
        }
    if (packed.empty())
    {
        resetPackages();
        return;
    }
    SubstanceData* substance = TAVLO_NEW(SubstanceData, kMemSubstance)();
    if (substance == nullptr)
    {
        ErrorString("Could not allocate memory for Substance data (PackSubstances)");
        std::for_each(packed.rbegin(), packed.rend(), MarkBroken);
        resetPackages();
        return;
    }
    // Linked data is stored only when a single material was packed: a link result covers the whole
    // batch, while the store is keyed by one prototype name.
    ProceduralMaterialData* single =
        packed.size() == 1 && packed[0]->IsFlagged(kProceduralFlagStoreLinkedData) ? packed[0] : nullptr;
    SubstanceArchiveData* singlePackage = single ? single->GetPackage() : nullptr;
    bool linkedReady = false;
    // A stored result replaces the link. Its bytes are borrowed from the archive's data, not
    // copied, so m_OwnedLinkedData stays null.
    if (singlePackage && singlePackage->IsCloneDataAvailable(single->m_PrototypeName))
    {
        substance->m_LinkedData = singlePackage->GetLinkedBinaryData(single->m_PrototypeName, &substance->m_LinkedSize);
        linkedReady = true;
    }
    if (!linkedReady)
    {
        const void* bytes = nullptr;
        size_t size = 0;
        if (substanceLinkerHandleLink(linker.handle, &bytes, &size) != kSubstanceOk)
        {
            ErrorStringObject("Failed to pack substances (substanceLinkerHandleLink)", packed[0]->m_MaterialInstanceID);
            std::for_each(packed.rbegin(), packed.rend(), MarkBroken);
            substance->Release();
            resetPackages();
            return;
        }
        // Failing to store is only a warning, because the bytes are then copied into the substance
        // itself.
        bool stored = false;
        if (singlePackage)
        {
            stored = singlePackage->SaveLinkedBinaryData(single->m_PrototypeName, bytes, size);
            if (stored)
                substance->m_LinkedData =
                    singlePackage->GetLinkedBinaryData(single->m_PrototypeName, &substance->m_LinkedSize);
            else
                WarningString(
                    Format("Failed to save SBSBIN data for material %s", single->m_PrototypeName.c_str()).c_str());
        }
        if (!stored && !CopyLinkedData(substance, bytes, size, packed))
        {
            substance->Release();
            resetPackages();
            return;
        }
    }
    resetPackages();
    // The handle is made from stored or copied bytes, not from the linker's memory, so the linker
    // can go first.
    linker.Close();
    if (substanceHandleInit(&substance->m_Handle, context, substance->m_LinkedData, substance->m_LinkedSize, nullptr) !=
        kSubstanceOk)
    {
        ErrorStringObject("Failed to pack substances (substanceHandleInit)", packed[0]->m_MaterialInstanceID);
        std::for_each(packed.rbegin(), packed.rend(), MarkBroken);
        substance->Release();
        return;
    }
    for (ProceduralMaterialData* data : packed)
    {
        bool missing = false;
        for (SubstanceInput& input : data->m_Inputs)
        {
            // Positions in the combined result differ from those in a single package, so the index
            // is looked up again by linked UID. The loop ends when the kit refuses an index, which
            // leaves -1 for an input that was not found.
            input.internalIndex = -1;
            SubstanceInputDesc desc{};
            for (uint32_t i = 0; substanceHandleGetInputDesc(substance->m_Handle, i, &desc) == kSubstanceOk; ++i)
                if (desc.inputId == input.internalLinkedUID)
                {
                    input.internalIndex = int(i);
                    break;
                }
            // Baked size and seed inputs may be absent from the result; any other absent input
            // breaks the material.
            if (input.internalIndex < 0 &&
                !(data->IsFlagged(kProceduralFlagConstantSizeAndSeed) && IsSizeOrSeed(input)))
                missing = true;
        }
        if (missing)
        {
            ErrorStringObject("Failed to pack substances (SubstanceInputDesc)", data->m_MaterialInstanceID);
            MarkBroken(data);
            continue;
        }
        data->SetSubstanceData(substance);
        substance->OnMaterialBeginLoading();
        data->EnableFlag(kProceduralFlagLoading);
    }
    // Gives up this method's own reference. If no material took the substance above, it is
    // destroyed here with its handle.
    substance->Release();
}
