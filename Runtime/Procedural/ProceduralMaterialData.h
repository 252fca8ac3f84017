#pragma once
// A copy of a procedural material's state that the substance worker packs and generates from, so
// that the worker never reads material objects. Owned by whoever holds it (a message, a list); it
// holds a reference on its package's archive data and on its SubstanceData.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Utilities/ThreadSharedObject.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/TextureInput.h"

class SubstanceArchiveData;
class SubstanceSystem;

enum ProceduralMaterialDataFlags : uint32_t
{
    // The bits of the stored flag word keep their stored values.
    kProceduralFlagLegacyGenerateAtLoad = 0x1,
    kProceduralFlagAnimated = 0x4,
    kProceduralFlagClone = 0x8,
    kProceduralFlagConstantSizeAndSeed = 0x20,
    kProceduralFlagGenerateRequested = 0x40,
    kProceduralFlagStoreLinkedData = 0x80,
    kProceduralFlagReloaded = 0x200,
    kProceduralFlagBroken = 0x800,
    kProceduralFlagLoading = 0x8000,
    kProceduralFlagCacheWritten = 0x10000,
    kProceduralFlagCacheInvalid = 0x20000,
    kProceduralFlagAllOutputsDirty = 0x80000
};

// One raw output image shared between a material and the copies of its state, across threads. Made
// with one reference around a pixel buffer of the Substance label, which it frees when the last
// reference goes (Release).
class SubstanceRawTextureShared : public ThreadSharedObject
{
public:
    // Takes buffer (null for none), made with the Substance label.
    explicit SubstanceRawTextureShared(void* buffer) : ThreadSharedObject(kMemSubstance), m_Buffer(buffer) {}
    ~SubstanceRawTextureShared() override;
    void* GetBuffer() const { return m_Buffer; }

private:
    void* m_Buffer;
};

class ProceduralMaterialData
{
public:
    ProceduralMaterialData() = default;
    ProceduralMaterialData(const ProceduralMaterialData&) = delete;
    ProceduralMaterialData& operator=(const ProceduralMaterialData&) = delete;
    ~ProceduralMaterialData();

    // Takes a reference on the package (null drops it).
    void SetPackage(SubstanceArchiveData* package);
    SubstanceArchiveData* GetPackage() const { return m_Package; }
    // Takes a reference on the data (null drops the one held).
    void SetSubstanceData(SubstanceData* data);
    SubstanceData* GetSubstanceData() const { return m_SubstanceData; }

    // The material's id, flags, loading behaviour, prototype name, package, inputs, textures and
    // SubstanceData (the last two referenced).
    void CopyFromMaterial(const ProceduralMaterial& material);

    // The raw image of an output (by UID): stored with a reference of its own (the one stored
    // before is released); null when there is none; released and removed (true when there was one).
    // Copies of the data share them.
    void SetTextureRawData(uint32_t uid, SubstanceRawTextureShared* raw);
    SubstanceRawTextureShared* GetTextureRawData(uint32_t uid) const;
    bool RemoveTextureRawData(uint32_t uid);
    // Takes another data's raw images (referenced) in place of its own.
    void CopyRawTextureDataFrom(const ProceduralMaterialData& other);
    // Every input pushed and every output made at the next generation (or, with false, none of
    // them any longer).
    void SetAllOutputsDirty(bool dirty);

    // Worker: answers the kit's request for the pixels of the image input whose kit index is
    // inputIndex, from its texture (copied on the main thread) or transparent black. Failures are
    // reported and leave the request unanswered (null). system: the one generating, else the
    // installed one.
    const SubstanceTextureInput* ApplyTextureInput(int inputIndex, const SubstanceTextureInput& request,
                                                   SubstanceSystem* system = nullptr);

    bool IsFlagged(uint32_t flag) const { return (m_Flags & flag) != 0; }
    void EnableFlag(uint32_t flag) { m_Flags |= flag; }

    // Worker, during a generation: hands the inputs to push to the kit (the value pass, or the hint
    // pass that clears their marks) and adds the outputs they alter to altered. changed becomes true
    // when an input asks for a generation.
    void ApplyInputs(SubstanceHandle* handle, bool& changed, bool hintPass, std::set<uint32_t>& altered,
                     SubstanceSystem& system);
    // Worker: the outputs to generate: those altered (every one whose texture shows no valid output
    // in the value pass), less the cached; system's output map takes them by linked UID. None: altered
    // is emptied and changed false.
    void ApplyOutputs(SubstanceHandle* handle, bool& changed, bool hintPass, std::set<uint32_t>& altered,
                      const std::set<uint32_t>& cached, SubstanceSystem& system);

    int32_t m_MaterialInstanceID = 0;
    uint32_t m_Flags = 0;
    int32_t m_LoadingBehavior = kProceduralGenerate;
    std::string m_PrototypeName;
    uint8_t m_Hash[16] = {};
    std::vector<SubstanceInput> m_Inputs;
    std::vector<ProceduralTextureData> m_Textures;
    // One slot per texture input, in the inputs' order.
    std::vector<TextureInput> m_TextureInputs;

private:
    SubstanceArchiveData* m_Package = nullptr;
    SubstanceData* m_SubstanceData = nullptr;
    std::map<uint32_t, SubstanceRawTextureShared*> m_RawTextureData;
};
