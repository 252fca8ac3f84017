#pragma once
// OcclusionCullingData (persistent class 363): the baked occlusion data of one bake, a tome of the
// occlusion kit loaded through the occlusion module, and the bake's scene table: for each scene
// baked into it, where its static renderers and portals lie in the bake's combined renderer and
// portal lists. Several scenes baked together share one asset; each names it from its own
// OcclusionCullingSettings.
//
// The stored bytes ("m_PVSData") are no member: reading hands them to the module, which keeps its
// own copy as the tome, and writing copies the tome's bytes back from its handle. A scene table
// with a negative index or size is refused where it is read (logged; the table reads as empty),
// so the renderer scene and the portal set-up can trust it. The tome may be loaded on the loading
// thread; everything else is main thread.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/TavloGUID.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Persistence/Transfer/SerializeTavloGUID.h"

namespace Umbra
{
class Tome;
}

// One scene's part of the bake, 32 bytes stored.
struct OcclusionScene
{
    int32_t indexRenderers = 0;
    int32_t sizeRenderers = 0;
    int32_t indexPortals = 0;
    int32_t sizePortals = 0;
    TavloGUID scene;

    static const char* GetTypeString() { return "OcclusionScene"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(indexRenderers, "indexRenderers");
        transfer.Transfer(sizeRenderers, "sizeRenderers");
        transfer.Transfer(indexPortals, "indexPortals");
        transfer.Transfer(sizePortals, "sizePortals");
        transfer.Transfer(scene, "scene");
    }
};

class OcclusionCullingData : public NamedObject
{
    TAVLO_DECLARE_OBJECT(OcclusionCullingData, NamedObject)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kVersion = 1
    };
    OcclusionCullingData(MemLabelIdentifier label, ObjectCreationMode mode)
        : NamedObject(label, mode), m_Scenes(kMemDynamicArray)
    {
    }
    ~OcclusionCullingData() override { ThreadedCleanup(); }

    // Releases the tome.
    void MainThreadCleanup() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The first entry of the scene, in stored order; null when none.
    const OcclusionScene* GetScene(const TavloGUID& guid) const;
    // The sum of every scene's static renderers.
    uint32_t GetStaticRendererCount() const;
    const dynamic_array<OcclusionScene>& GetScenes() const { return m_Scenes; }
    // A bake's table, as a writer builds it (entries with a negative index or size are dropped as a
    // read would drop them: the table becomes empty).
    void SetScenes(const dynamic_array<OcclusionScene>& scenes);

    const Umbra::Tome* GetUmbraTome() const { return m_UmbraTome; }
    // Releases the current tome, then loads one from the bytes through the occlusion module (none
    // for size 0, for bytes the module refuses, or without the module).
    void SetUmbraTome(const uint8_t* bytes, int size);
    // Releases the tome. A renderer scene built from it drops its static part first and rebuilds
    // it at the next camera render.
    void Cleanup();

protected:
    // Frees a tome still held (without telling the renderer scene: only MainThreadCleanup may).
    void ThreadedCleanup();

private:
    template<class TransferFunction>
    void TransferScenes(TransferFunction& transfer);

    Umbra::Tome* m_UmbraTome = nullptr;
    dynamic_array<OcclusionScene> m_Scenes;
};
