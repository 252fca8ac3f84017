#pragma once
// Procedural materials (persistent class 185): materials whose textures a procedural-material
// system generates from named inputs. A rebuild (or an animation step) queues a generation with the
// procedural system; the material keeps its inputs, flags, loading behaviour and generated-texture
// records as loaded or set, and freezing drops the source data. Main thread.
#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Procedural/TextureInput.h"
#include "Runtime/Shaders/Material.h"

class ProceduralMaterialData;
class ProceduralTexture;
class SubstanceArchive;
class Texture;
struct SubstanceContext;
struct SubstanceLinkerHandle;

// The loading behaviours; DoNothing and DoNothingAndCache generate nothing at load, the baked ones
// keep their stored texture parameters.
enum ProceduralLoadingBehavior
{
    kProceduralDoNothing = 0,
    kProceduralGenerate = 1,
    kProceduralBakeAndKeep = 2,
    kProceduralBakeAndDiscard = 3,
    kProceduralCache = 4,
    kProceduralDoNothingAndCache = 5
};

enum SubstanceInputType
{
    kSubstanceBoolean = 0,
    kSubstanceFloat = 1,
    kSubstanceVector2 = 2,
    kSubstanceVector3 = 3,
    kSubstanceVector4 = 4,
    kSubstanceColor3 = 5,
    kSubstanceColor4 = 6,
    kSubstanceEnum = 7,
    kSubstanceTexture = 8
};

struct SubstanceEnumItem
{
    int value = 0;
    std::string text;

    static const char* GetTypeString() { return "SubstanceEnumItem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SubstanceInput
{
    enum
    {
        kNoHint = 1 << 0,       // never pushed to the kit as a hint
        kValueChanged = 1 << 1, // set since its last push
        kCached = 1 << 2,       // marked cached by a script: pushed as a hint
        kDirty = 1 << 3,        // pushed at the next generation whatever its value
        kHasRange = 1 << 4
    };
    std::string name, label, group;
    int type = kSubstanceFloat;
    // A new input is pushed at its first generation.
    uint32_t flags = kDirty;
    float minimum = 0.0f, maximum = 0.0f, step = 0.0f;
    std::vector<SubstanceEnumItem> enumValues;
    std::vector<std::string> componentLabels;
    bool visible = true;
    bool cached = false;
    std::string visibleIf; // the condition under which the input is shown; empty for always
    Vector4f value;
    PPtr<Texture> texture;
    // The input's index in its kit handle (-1 when it has none), its graph's UID and its linked UID.
    int internalIndex = -1;
    // The kit's value kind (SubstanceInputKind) of the input.
    int internalType = 0;
    uint32_t internalGraphUID = 0;
    uint32_t internalLinkedUID = 0;
    // Graph UIDs of the outputs a change of this input regenerates.
    std::set<uint32_t> alteredTexturesUID;

    std::vector<std::string> GetEnumOptions() const;
    const std::vector<std::string>& GetComponentLabels() const { return componentLabels; }

    // The stored record; a read leaves the input dirty and not cached, its linked UID its graph's.
    static const char* GetTypeString() { return "SubstanceInput"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct SubstanceHandle;

// The linked kit data of one packing run and its kit handle, shared by the materials packed together
// (each holds a reference). Retain and Release from any thread; the last Release frees the handle and
// the linked bytes it owns.
struct SubstanceData
{
    SubstanceData() = default;
    SubstanceData(const SubstanceData&) = delete;
    SubstanceData& operator=(const SubstanceData&) = delete;
    ~SubstanceData();

    // The configured cache size (ProceduralCacheSize) and the working level of a generation, one
    // step above it (none and unlimited stay), raised further when the kit runs out of memory.
    int m_MemoryBudget = 4;
    int m_WorkingLevel = -1;
    void SetProceduralMemoryBudget(int budget)
    {
        m_MemoryBudget = budget;
        m_WorkingLevel = -1;
    }
    int GetWorkingLevel()
    {
        if (m_WorkingLevel < 0)
            m_WorkingLevel = m_MemoryBudget >= 3 ? m_MemoryBudget : m_MemoryBudget + 1;
        return m_WorkingLevel;
    }

    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int GetReferenceCount() const { return m_References.load(std::memory_order_acquire); }
    void OnMaterialBeginLoading() { ++m_LoadingCount; }
    void OnMaterialFinishedLoading() { --m_LoadingCount; }

    SubstanceHandle* m_Handle = nullptr;
    const uint8_t* m_LinkedData = nullptr;
    size_t m_LinkedSize = 0;
    uint8_t* m_OwnedLinkedData = nullptr; // null when the package owns the bytes
    int m_LoadingCount = 0;

private:
    std::atomic<int> m_References{1};
};

struct ProceduralTextureData
{
    PPtr<ProceduralTexture> texture;
    ProceduralTexture* GetProceduralTexture() const;

    // The UID of the kit output the texture takes; linked UIDs (low halves) start as the graph's
    // (high halves) and are renamed when a packing run links a second copy of the graph.
    uint32_t m_SourceUID = 0;
    uint64_t m_SubstanceTextureUID = 0;
    uint64_t m_AlphaSourceUID = 0;
    int m_AlphaSource = 0;
    bool m_AlphaSourceIsGrayscale = false;
    bool m_AlphaSourceIsInverted = false;
    int m_UsageMode = 0;
    int m_Format = 0; // the texture format
    int m_Mipmaps = 1;
    // The texture is alive and shows a generated image (set from it when the material is copied for
    // a generation, and as the generation's state comes back): a generation regenerates the
    // outputs whose texture has none although no input changed.
    bool m_HasValidOutput = false;

    uint32_t GetLinkedUID() const { return uint32_t(m_SubstanceTextureUID); }
    uint32_t GetGraphUID() const { return uint32_t(m_SubstanceTextureUID >> 32); }
    void SetLinkedUID(uint32_t uid) { m_SubstanceTextureUID = (m_SubstanceTextureUID & ~0xffffffffull) | uid; }
    uint32_t GetAlphaLinkedUID() const { return uint32_t(m_AlphaSourceUID); }
    uint32_t GetAlphaGraphUID() const { return uint32_t(m_AlphaSourceUID >> 32); }
    void SetAlphaLinkedUID(uint32_t uid) { m_AlphaSourceUID = (m_AlphaSourceUID & ~0xffffffffull) | uid; }
};

class ProceduralMaterial : public Material
{
    TAVLO_DECLARE_OBJECT(ProceduralMaterial, Material)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum Flags
    {
        kGenerateAtLoad = 1 << 2,
        kReadable = 1 << 12,
        kFrozen = 1 << 18
    };

    // A new material takes the system's count of load operations started so far.
    ProceduralMaterial(MemLabelIdentifier label, ObjectCreationMode mode);

    // The stored form after the material's: output size, mipmaps, textures, flags, loading
    // behaviour, package, inputs, prototype name (the object's name when empty), animation rate and
    // hash.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    ~ProceduralMaterial() override;

    // After the textures were reloaded: drop the device textures (unload) and/or regenerate (load)
    // the procedural textures of every procedural material, once the system is idle; a material
    // with a texture not generated yet is not regenerated by an unload and load.
    static void ReloadAll(bool unload, bool load);
    // The class's hooks: the procedural-material system exists from the classes' initialisation
    // to their clean-up.
    static void PostInitializeClass();
    static void CleanupClass();

    // Raises System.InvalidOperationException naming the material and the call when frozen.
    void ThrowOrWarnIfMaterialIsFrozen(const char* call) const;

    // The first input of that name, else the first of that label (exact comparisons); null when none.
    const SubstanceInput* FindSubstanceInput(const std::string& name) const;
    SubstanceInput* FindSubstanceInput(const std::string& name)
    {
        return const_cast<SubstanceInput*>(static_cast<const ProceduralMaterial*>(this)->FindSubstanceInput(name));
    }
    bool HasSubstanceProperty(const std::string& name) const { return FindSubstanceInput(name) != nullptr; }
    // The names of the inputs, in their order.
    std::vector<std::string> GetSubstanceProperties() const;
    // Whether an image input references a texture that exists or can be loaded.
    bool HasNonVoidImageInput() const;
    // False, after a warning with the material, while the world plays a BakeAndDiscard material
    // (its inputs cannot be set); true otherwise.
    bool CheckIfInputModificationIsAllowedAndWarnIfNot() const;
    bool GetSubstanceBoolean(const std::string& name) const;
    float GetSubstanceFloat(const std::string& name) const;
    Vector4f GetSubstanceVector(const std::string& name) const;
    ColorRGBAf GetSubstanceColor(const std::string& name) const;
    int GetSubstanceEnum(const std::string& name) const;
    Texture* GetSubstanceTexture(const std::string& name) const;
    bool IsProceduralInputVisible(const std::string& name) const;
    bool IsSubstancePropertyCached(const std::string& name) const;
    void SetSubstanceBoolean(const std::string& name, bool value);
    void SetSubstanceFloat(const std::string& name, float value);
    void SetSubstanceVector(const std::string& name, const Vector4f& value);
    void SetSubstanceColor(const std::string& name, const ColorRGBAf& value);
    // The item at index (its value is stored); nothing for an index out of the items.
    void SetSubstanceEnum(const std::string& name, int index);
    void SetSubstanceTexture(const std::string& name, Texture* texture);
    void CacheSubstanceProperty(const std::string& name, bool value);

    // Clears every input's cached mark and asks the system to return the package's handle to its
    // configured budget.
    void ClearCache();
    // Counts a generation and queues it with the procedural system (nothing for a broken material,
    // nor for a BakeAndDiscard one while playing); the immediate form waits for it.
    // A clone still sharing its source's textures (see Clone) gets its own at its first rebuild.
    void RebuildTextures();
    void RebuildTexturesImmediately();
    // A runtime copy through the stored form, as instantiation makes one: it shares this material's
    // textures (their properties keep showing them) and generates nothing until its first rebuild,
    // which runs RebuildClone. Null when the copy could not be made.
    ProceduralMaterial* Clone();
    // A renderer's own copy stays procedural: a clone, which gets its own textures at its first
    // rebuild.
    Material* NewInstanceForOwner() override { return Clone(); }
    // Gives a clone textures of its own (named "<name> (Clone)" with renameTextures), marks every
    // output dirty and queues its packing and generation; nothing while playing for BakeAndDiscard.
    void RebuildClone(bool renameTextures);
    // A readable clone whose outputs are generated in 32-bit RGBA (alpha from their own outputs unless
    // keepAlphaSources), waited for; the caller destroys it.
    ProceduralMaterial* CloneMaterialForExport(bool keepAlphaSources, bool renameTextures);
    // Main thread, for animated materials while playing: a step (input "$time" set to time, then a
    // rebuild) when m_AnimationUpdateRate milliseconds passed since the last one or time went back.
    void UpdateAnimation(float time);
    // Resolves its package and textures (broken without textures, or without a package unless
    // BakeAndDiscard), queues its generation when its loading behaviour generates at load, and an
    // animated material joins the system's animation list (it leaves it at its clean-up).
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeDependencies();
    // Older data names an output's alpha source by its output type only: the graph UID of the first
    // output of that type is taken into the high half of its alpha-source UID.
    void FixAlphaSourcesUIDs();
    void MainThreadCleanup() override;
    // Waits for the pending generation (none runs in this player), drops the source data and sets
    // the frozen flag; nothing when already frozen.
    void FreezeAndReleaseSourceData();
    // The inputs' values as preset text, and back: matching inputs are set through the setters and
    // the textures rebuilt; false, changing nothing, for a text that is no version 1.0 preset.
    std::string GetPreset() const;
    bool SetPreset(const std::string& preset);
    ProceduralTexture* GetGeneratedTexture(const std::string& name) const;
    // Stores the output size (powers of two) and puts it into the input "$outputsize" (found by
    // name, then label) as it is, without marking it or queueing anything.
    void SetSize(int width, int height);
    // The grayscale mark of an output (by graph UID), added as false when it has none.
    bool& GetOutputGrayscale(uint32_t outputUID) { return m_OutputGrayscale[outputUID]; }
    const std::vector<ProceduralTextureData>& GetGeneratedTextureData() const { return m_Textures; }
    bool IsProcessing() const { return m_PendingGenerations != 0; }

    // Drops every queued generation (their counts given back); with wait, until the system is idle.
    static void StopProcessing(bool wait);

    // Substance worker: links every material of one integration batch into one kit handle over
    // context (see SubstancePacking.cpp). Data that fail are flagged broken, with the reason logged.
    static void PackSubstances(std::vector<ProceduralMaterialData*>& list, SubstanceContext* context);
    static int ProceduralShuffleOutputs(SubstanceLinkerHandle* linker, std::vector<ProceduralTextureData>& textures,
                                        std::vector<SubstanceInput>& inputs);
    static void ProceduralHandleUIDConflict(SubstanceLinkerHandle* linker, uint32_t kind, uint32_t previous,
                                            uint32_t renamed);
    // The data being pushed: the collision callback renames its UIDs.
    static ProceduralMaterialData* m_PackedSubstance;
    static int GetProceduralProcessorUsage();
    static void SetProceduralProcessorUsage(int usage);

    // One slot per image input, in the inputs' order, holding the instance id of its texture (filled
    // by AwakeDependencies, changed by SetSubstanceTexture).
    std::vector<TextureInput>& GetTextureInputs() { return m_TextureInputs; }
    // Frees the converted CPU image of every image-input slot (their buffers stay), so that the next
    // generation converts its textures again.
    void ReleaseTextureInputs();

    std::vector<SubstanceInput>& GetInputs() { return m_Inputs; }
    std::vector<ProceduralTextureData>& GetTextures() { return m_Textures; }
    const std::vector<SubstanceInput>& GetInputs() const { return m_Inputs; }
    const std::vector<ProceduralTextureData>& GetTextures() const { return m_Textures; }
    SubstanceData* GetSubstanceData() const { return m_SubstanceData; }
    // The kit handle of its graph; null before packing.
    SubstanceHandle* GetSubstanceHandle() const { return m_SubstanceData ? m_SubstanceData->m_Handle : nullptr; }
    // Points at data the caller keeps alive (the material takes no reference).
    void SetSubstanceData(SubstanceData* data);
    // Main thread: each texture record says again whether its texture shows a generated image (after
    // the uploads that follow the state a generation brought back).
    void RefreshValidOutputs();
    // Main thread: takes a packed or generated copy's state (its SubstanceData, referenced, its
    // inputs' kit indices and UIDs, its textures' UIDs and its broken and loading flags).
    void SetData(const ProceduralMaterialData& data);
    // Whether the download cache holds a valid file for every generated texture (see
    // ProceduralCache.h); false without a current cache or a listed file.
    bool IsCachedDataAvailable() const;

    uint32_t m_Flags = 0;
    int32_t m_LoadingBehavior = kProceduralGenerate;
    int32_t m_AnimationUpdateRate = 42;
    int32_t m_PendingGenerations = 0;
    float m_LastAnimationTime = 0.0f;
    int32_t m_Width = 9, m_Height = 9; // powers of two
    bool m_GenerateMipmaps = true;
    // The system's count of load operations when the material was made.
    int32_t m_LoadOperationCounter = 0;

    // Main thread, from the system's QueueInput: normalises a new value of one of its inputs
    // (enumeration items, integer rounding, its range) and stores it, marked changed when its
    // components differ bit for bit; an image input takes texture and always counts as changed.
    // Under a cached loading behaviour every output and input is marked dirty and the cache invalid.
    // Nothing for a null input.
    void Callback_SetSubstanceInput(SubstanceInput* input, const Vector4f& value, Texture* texture = nullptr);

private:
    // Hands a new value to the system (which drops it for a broken material), or stores it when there
    // is no system.
    void QueueInputValue(SubstanceInput& input, const Vector4f& value, Texture* texture);
    // Lets go of the shared graph (its handle no longer takes this material's image inputs) and marks
    // every input and output dirty: the next generation packs a graph again.
    void Clean();
    // Every input pushed and every output made at the next generation.
    void SetAllOutputsDirty();
    // The input, or null (logged) when the loading behaviour forbids setting inputs or none has the
    // name.
    SubstanceInput* InputToSet(const std::string& name);

    SubstanceData* m_SubstanceData = nullptr;
    bool m_HoldsSubstanceData = false;

public:
    PPtr<SubstanceArchive> m_SubstancePackage;
    std::string m_PrototypeName;
    uint8_t m_Hash[16] = {}; // names the material's folder of cached images

private:
    std::vector<SubstanceInput> m_Inputs;
    std::vector<ProceduralTextureData> m_Textures;
    std::vector<TextureInput> m_TextureInputs;
    // Per output (graph UID): whether it is a grayscale output.
    std::map<uint32_t, bool> m_OutputGrayscale;
};

// Whether procedural textures are generated in this player: they are.
bool IsSubstanceSupported();
// The texture format an output format (0 to 3) is generated in: DXT5 for 0, DXT1 for 2, RGBA32 for
// any other value. The second argument is not used.
int GetSubstanceTextureFormat(int outputFormat, bool unused = false);
