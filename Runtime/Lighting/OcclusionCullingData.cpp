/*
 * Moves baked occlusion data between its stored form and a live tome, and keeps the scene table
 * beside it. Reading passes the bytes through SetUmbraTome, which releases the old tome before
 * loading the new one; writing copies the bytes out of the tome again. Both ways of filling the
 * table, a read and SetScenes, end in the same check, so the lookups work on entries without
 * negative values. A tome is released either by Cleanup, which tells the renderer scene first, or
 * by ThreadedCleanup, which does not.
 */
#include "Runtime/Lighting/OcclusionCullingData.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Lighting/IUmbra.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"

TAVLO_IMPLEMENT_CLASS(OcclusionCullingData, "OcclusionCullingData", "", 363, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(OcclusionCullingData)

namespace
{
bool IsSoundSceneTable(const dynamic_array<OcclusionScene>& scenes)
{
    for (const OcclusionScene& entry : scenes)
        if (entry.indexRenderers < 0 || entry.sizeRenderers < 0 || entry.indexPortals < 0 || entry.sizePortals < 0)
            return false;
    return true;
}
} // namespace

template<class TransferFunction>
void OcclusionCullingData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    // Stays empty when there is no tome or no module, so the field is then written as an empty
    // array.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (transfer.IsWriting() && m_UmbraTome != nullptr)
        if (IUmbra* umbra = GetIUmbra())
        {
            const int size = umbra->GetTomeSize(m_UmbraTome);
            if (size > 0 && bytes.resize_uninitialized(size_t(size)))
                std::memcpy(bytes.data(), m_UmbraTome, size_t(size));
        }
    transfer.Transfer(bytes, "m_PVSData");
    // A transfer type without LastFieldWasRead cannot report a missing field, so the field counts
    // as present. A field that is present but empty still reaches SetUmbraTome and releases the
    // current tome.
    bool present = true;
    if constexpr (requires { transfer.LastFieldWasRead(); })
        present = transfer.LastFieldWasRead();
    transfer.Align();
    // A reader without the field (an older layout) keeps the tome it has.
    if (transfer.IsReading() && present)
        SetUmbraTome(bytes.data(), int(bytes.size()));
    TransferScenes(transfer);
}

template<class TransferFunction>
void OcclusionCullingData::TransferScenes(TransferFunction& transfer)
{
    transfer.Transfer(m_Scenes, "m_Scenes");
    // One bad entry drops the whole table: GetScene then returns null for every GUID and
    // GetStaticRendererCount returns 0.
    if (transfer.IsReading() && !IsSoundSceneTable(m_Scenes))
    {
        ErrorStringObject(Format("The occlusion culling data '%s' has a scene table entry with a negative index or "
                                 "size; its scene table is left empty.",
                                 GetName())
                              .c_str(),
                          GetInstanceID());
        m_Scenes.clear();
    }
}

const OcclusionScene* OcclusionCullingData::GetScene(const TavloGUID& guid) const
{
    for (const OcclusionScene& entry : m_Scenes)
        if (entry.scene == guid)
            return &entry;
    return nullptr;
}

uint32_t OcclusionCullingData::GetStaticRendererCount() const
{
    uint32_t count = 0;
    for (const OcclusionScene& entry : m_Scenes)
        count += uint32_t(entry.sizeRenderers);
    return count;
}

void OcclusionCullingData::SetScenes(const dynamic_array<OcclusionScene>& scenes)
{
    // The table is emptied before the copy, so the argument must not be this object's own table.
    m_Scenes.clear();
    for (const OcclusionScene& entry : scenes)
        m_Scenes.push_back(entry);
    if (!IsSoundSceneTable(m_Scenes))
        m_Scenes.clear();
}

void OcclusionCullingData::SetUmbraTome(const uint8_t* bytes, int size)
{
    Cleanup();
    if (size > 0)
        if (IUmbra* umbra = GetIUmbra())
            m_UmbraTome = umbra->LoadUmbraTome(bytes, size_t(size));
}

void OcclusionCullingData::Cleanup()
{
    if (m_UmbraTome == nullptr)
        return;
    // A tome still in the renderer scene's use is only ever the tome of an integrated asset (one
    // being read on the loading thread holds none the scene knows), so this runs on the main thread.
    RendererScene& scene = GetRendererScene();
    // The scene has to let go of the tome before the module frees it below, or it would be left
    // holding a dangling pointer.
    if (scene.GetUmbraTome() == m_UmbraTome)
        scene.CleanupPVSAndRequestRebuild();
    if (IUmbra* umbra = GetIUmbra())
        umbra->CleanupUmbraTomeData(m_UmbraTome);
    // The null pointer makes a second Cleanup, and the ThreadedCleanup run by the destructor, do
    // nothing.
    m_UmbraTome = nullptr;
}

void OcclusionCullingData::MainThreadCleanup()
{
    Cleanup();
    Super::MainThreadCleanup();
}

void OcclusionCullingData::ThreadedCleanup()
{
    if (m_UmbraTome != nullptr)
        if (IUmbra* umbra = GetIUmbra())
            umbra->CleanupUmbraTomeData(m_UmbraTome);
    m_UmbraTome = nullptr;
}
