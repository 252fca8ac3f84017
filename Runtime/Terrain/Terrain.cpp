/*
 * Holds the settings of a terrain in a scene and the renderers that draw it, one record per
 * camera. GetRenderer finds or makes the record with its terrain renderer; detail and tree
 * renderers join it when first asked for. Setters pass new values on to the records or splat
 * materials that exist, so those made later have to be given the stored values. Changes to the
 * data are collected as flags by OnTerrainChanged and carried out by FlushDirty. The splat
 * materials live from AddToManager to RemoveFromManager, and Flush drops all records, which later
 * calls to GetRenderer build again.
 */
#include "Runtime/Terrain/Terrain.h"

#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "Runtime/Terrain/TreeRenderer.h"

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/Interfaces/ITerrainManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SharedShaderPropertySheet.h"
#include "Runtime/Terrain/SplatMaterials.h"
#include "Runtime/Terrain/TerrainRenderer.h"

TAVLO_IMPLEMENT_CLASS(Terrain, "Terrain", "", 218, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Terrain)

namespace
{
// Without a time manager the frame is 0, so records made and checked then have age 0 and do not
// expire.
int CurrentFrame()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}
} // namespace

Terrain::Terrain(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
}

Terrain::~Terrain()
{
    // Records go before the property sheet, so none of this terrain's renderers is left when the
    // sheet is released. After MainThreadCleanup has run, these two calls find nothing to do.
    Flush();
    CopySplatMaterialCustomProps(nullptr);
    if (m_SplatMaterials != nullptr)
        TAVLO_DELETE(m_SplatMaterials, kMemTerrain);
    m_SplatMaterials = nullptr;
    ThreadedCleanup();
}

void Terrain::DestroyProxyMesh()
{
    if (m_ProxyMesh != nullptr)
        DestroySingleObject(m_ProxyMesh);
    m_ProxyMesh = nullptr;
}

// Made on first use and kept until DestroyProxyMesh; if creation fails, null is returned and the
// next call tries again. The mesh is a flat unit square, not the terrain's relief.
Mesh* Terrain::GetEnlightenProxyMesh()
{
    if (m_ProxyMesh != nullptr)
        return m_ProxyMesh;
    m_ProxyMesh = CreateHiddenTerrainMesh();
    if (m_ProxyMesh == nullptr)
        return nullptr;
    // Texture coordinates equal x and z of each corner. The two triangles, 0 1 2 and 2 1 3, share
    // the diagonal from corner 1 to corner 2.
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1)};
    const Vector2f uv[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1)};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    m_ProxyMesh->ResizeVertices(4, (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0));
    m_ProxyMesh->SetVertices(positions, 4);
    m_ProxyMesh->SetUv(0, uv, 4);
    m_ProxyMesh->SetSubMeshCount(1, false);
    m_ProxyMesh->SetIndices(indices, 6, 0, kPrimitiveTriangles, false);
    m_ProxyMesh->SetChannelsDirty((1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0), false);
    // Drawn raw by the GI's albedo pass, which takes the device buffers as they are: up now, and
    // kept readable for the debug overlay's wireframe.
    m_ProxyMesh->UploadMeshData(false);
    return m_ProxyMesh;
}

// Both resets end here. The terrain data, the neighbours and the custom splat properties are not
// touched.
void Terrain::SetDefaultValues()
{
    DestroyProxyMesh();
    m_HeightmapPixelError = 5.0F;
    m_HeightmapMaximumLOD = 0;
    m_SplatMapDistance = 1000.0F;
    m_TreeDistance = 5000.0F;
    m_TreeBillboardDistance = 50.0F;
    m_TreeCrossFadeLength = 5.0F;
    m_TreeMaximumFullLODCount = 50;
    m_DetailObjectDistance = 80.0F;
    m_DetailObjectDensity = 1.0F;
    m_CastShadows = true;
    m_DrawHeightmap = true;
    m_DrawTreesAndFoliage = true;
    m_ReflectionProbeUsage = 1;
    m_MaterialType = kMaterialStandard;
    m_LegacySpecular = ColorRGBA32(127, 127, 127, 255);
    m_LegacyShininess = 0.078125F;
    m_MaterialTemplate = PPtr<Material>();
    // 0xFFFF is also what SetLightmapIndex stores for -1.
    m_LightmapIndex = 0xFFFF;
    m_LightmapIndexDynamic = 0xFFFF;
    m_LightmapTilingOffset = Vector4f(1, 1, 0, 0);
    m_LightmapTilingOffsetDynamic = Vector4f(1, 1, 0, 0);
    m_BakeLightProbesForTrees = true;
    m_DynamicUVST = Vector4f(1, 1, 0, 0);
    m_ChunkDynamicUVST = Vector4f(1, 1, 0, 0);
    m_EditorRenderFlags = kRenderAll;
}

void Terrain::Reset()
{
    Super::Reset();
    SetDefaultValues();
}

void Terrain::SmartReset()
{
    Super::SmartReset();
    SetDefaultValues();
}

void Terrain::MainThreadCleanup()
{
    Flush();
    DestroyProxyMesh();
    CopySplatMaterialCustomProps(nullptr);
    Super::MainThreadCleanup();
}

// One function serves reading and writing, so the order of calls is the order of the stored
// fields, and Align follows each run of bools to bring the next field back to its boundary.
template<class TransferFunction>
void Terrain::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    // Read into a copy: SetTerrainData compares ids, and with the new one already in the field it
    // would return at once, leaving users and renderers on the old data.
    PPtr<TerrainData> data = m_TerrainData;
    transfer.Transfer(data, "m_TerrainData");
    transfer.Transfer(m_TreeDistance, "m_TreeDistance");
    transfer.Transfer(m_TreeBillboardDistance, "m_TreeBillboardDistance");
    transfer.Transfer(m_TreeCrossFadeLength, "m_TreeCrossFadeLength");
    transfer.Transfer(m_TreeMaximumFullLODCount, "m_TreeMaximumFullLODCount");
    transfer.Transfer(m_DetailObjectDistance, "m_DetailObjectDistance");
    transfer.Transfer(m_DetailObjectDensity, "m_DetailObjectDensity");
    transfer.Transfer(m_HeightmapPixelError, "m_HeightmapPixelError");
    transfer.Transfer(m_SplatMapDistance, "m_SplatMapDistance");
    transfer.Transfer(m_HeightmapMaximumLOD, "m_HeightmapMaximumLOD");
    transfer.Transfer(m_CastShadows, "m_CastShadows");
    transfer.Transfer(m_DrawHeightmap, "m_DrawHeightmap");
    transfer.Transfer(m_DrawTreesAndFoliage, "m_DrawTreesAndFoliage");
    transfer.Align();
    transfer.Transfer(m_ReflectionProbeUsage, "m_ReflectionProbeUsage");
    transfer.Transfer(m_MaterialType, "m_MaterialType");
    transfer.Transfer(m_LegacySpecular, "m_LegacySpecular");
    transfer.Transfer(m_LegacyShininess, "m_LegacyShininess");
    PPtr<Material> materialTemplate = m_MaterialTemplate;
    transfer.Transfer(materialTemplate, "m_MaterialTemplate");
    // For data up to version 2 the type is derived from the template: one that is set means
    // custom, none means diffuse. The template therefore has to be read first, and its id is
    // enough to decide.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(2))
        m_MaterialType = materialTemplate.GetInstanceID() != 0 ? kMaterialCustom : kMaterialDiffuse;
    transfer.Transfer(m_LightmapIndex, "m_LightmapIndex", TransferMetaFlags(0x800001));
    transfer.Transfer(m_LightmapIndexDynamic, "m_LightmapIndexDynamic", TransferMetaFlags(0x800001));
    transfer.Transfer(m_LightmapTilingOffset, "m_LightmapTilingOffset", TransferMetaFlags(0x800001));
    transfer.Transfer(m_LightmapTilingOffsetDynamic, "m_LightmapTilingOffsetDynamic", TransferMetaFlags(0x800001));
    transfer.Transfer(m_BakeLightProbesForTrees, "m_BakeLightProbesForTrees");
    transfer.Align();
    transfer.Transfer(m_DynamicUVST, "m_DynamicUVST", TransferMetaFlags(0x800001));
    transfer.Transfer(m_ChunkDynamicUVST, "m_ChunkDynamicUVST", TransferMetaFlags(0x800001));
    // Read through the setter (users, renderers); the reference remapping rewrites the copies.
    if (transfer.IsReading())
        SetTerrainData(data);
    else
        m_TerrainData = data;
    m_MaterialTemplate = materialTemplate;
}

void Terrain::AddToManager()
{
    if (ITerrainManager* manager = GetITerrainManager())
        manager->AddTerrain(this);
    // From here on SetTerrainData moves the user entry from one data object to another by itself;
    // the entry for the present data is added at the end of this method.
    m_Registered = true;
    if (m_SplatMaterials == nullptr)
        m_SplatMaterials = TAVLO_NEW(SplatMaterials, kMemTerrain)(m_TerrainData, CurrentTemplate(),
                                                                  GetDefaultShaderNames(m_MaterialType),
                                                                  m_LegacySpecular, m_LegacyShininess);
    else
        m_SplatMaterials->SetTemplateMaterial(CurrentTemplate(), GetDefaultShaderNames(m_MaterialType));
    if (TerrainData* data = m_TerrainData)
        data->AddUser(GetGameObjectPtr());
}

void Terrain::RemoveFromManager()
{
    if (ITerrainManager* manager = GetITerrainManager())
        manager->RemoveTerrain(this);
    m_Registered = false;
    // This is the data the user entry was added to, because SetTerrainData moves the entry
    // whenever the data changes while the terrain is registered.
    if (TerrainData* data = m_TerrainData)
        data->RemoveUser(GetGameObjectPtr());
    if (m_SplatMaterials != nullptr)
        TAVLO_DELETE(m_SplatMaterials, kMemTerrain);
    m_SplatMaterials = nullptr;
    Flush();
}

void Terrain::SetTerrainData(PPtr<TerrainData> data)
{
    if (data.GetInstanceID() == m_TerrainData.GetInstanceID())
        return;
    // An unregistered terrain is no user of its data and only stores the reference; AddToManager
    // adds the user later.
    if (m_Registered)
    {
        if (TerrainData* old = m_TerrainData)
            old->RemoveUser(GetGameObjectPtr());
        if (TerrainData* added = data)
            added->AddUser(GetGameObjectPtr());
        if (m_SplatMaterials != nullptr)
            m_SplatMaterials->SetTerrainData(data);
    }
    m_TerrainData = data;
    Flush();
}

// Sets this terrain's side only: the neighbours are not told. Sides count 0 left, 1 top, 2 right,
// 3 bottom; GetNeighbor takes the same numbers and gives null for others.
void Terrain::SetNeighbors(Terrain* left, Terrain* top, Terrain* right, Terrain* bottom)
{
    m_Neighbors[0] = left;
    m_Neighbors[1] = top;
    m_Neighbors[2] = right;
    m_Neighbors[3] = bottom;
}

Terrain* Terrain::GetNeighbor(int side) const
{
    return side >= 0 && side < 4 ? static_cast<Terrain*>(m_Neighbors[side]) : nullptr;
}

void Terrain::DestroyRecord(TerrainCameraRenderers& record)
{
    if (record.terrainRenderer != nullptr)
        TAVLO_DELETE(record.terrainRenderer, kMemTerrain);
    record.terrainRenderer = nullptr;
    if (record.detailRenderer != nullptr)
    {
        record.detailRenderer->Cleanup();
        TAVLO_DELETE(record.detailRenderer, kMemTerrain);
    }
    record.detailRenderer = nullptr;
    RetireTreeRenderer(record);
}

void Terrain::RetireTreeRenderer(TerrainCameraRenderers& record)
{
    // The culling of the camera that drew the trees last may still hold their renderers' nodes
    // (a script may drop the terrain while that camera renders): the manager frees them later.
    if (record.treeRenderer != nullptr)
    {
        if (auto* manager = static_cast<TerrainManager*>(GetITerrainManager()))
            manager->RetireTreeRenderer(record.treeRenderer);
        else
            TAVLO_DELETE(record.treeRenderer, kMemTerrain);
    }
    record.treeRenderer = nullptr;
}

void Terrain::AddTreeInstance(const TreeInstance& instance)
{
    TerrainData* data = m_TerrainData;
    if (data == nullptr)
        return;
    TreeDatabase& trees = data->GetTreeDatabase();
    // Has to be read before AddTree, which fills the list. GetTreeRenderer makes no renderer for
    // an empty list, so the first tree needs one built, while later trees are injected into those
    // that exist.
    const bool hadNone = trees.GetInstances().empty();
    if (!trees.AddTree(instance))
        return;
    for (TerrainCameraRenderers& record : m_Renderers)
    {
        if (!hadNone)
        {
            if (record.treeRenderer != nullptr)
                record.treeRenderer->InjectTree(trees.GetInstances().back());
            continue;
        }
        RetireTreeRenderer(record);
        // The new renderer is built from a database that already holds the new tree, so nothing is
        // injected.
        GetTreeRenderer(record);
    }
}

// Gives the camera's record and marks it as used in this frame. The pointer leads into
// m_Renderers, so it must not be kept over a call that adds or removes records.
TerrainCameraRenderers* Terrain::GetRenderer(const Camera* camera, bool create)
{
    GameObject* go = GetGameObjectPtr();
    // A camera that does not see the terrain's layer gets null before its record is marked as
    // used, so the record ages and is collected. Layer 8, for example, is tested with bit 1 << 8 =
    // 256.
    if (camera == nullptr || go == nullptr || (camera->GetCullingMask() & (1u << (go->GetLayer() & 31u))) == 0)
        return nullptr;
    const int frame = CurrentFrame();
    for (TerrainCameraRenderers& record : m_Renderers)
        if (record.camera == camera)
        {
            record.lastUsedFrame = frame;
            return &record;
        }
    if (!create || static_cast<TerrainData*>(m_TerrainData) == nullptr)
        return nullptr;
    TerrainCameraRenderers record;
    record.camera = camera;
    // The terrain renderer has to exist before PushLightmapsToRenderers, which uses it unchecked.
    // Details and trees wait for their own getters.
    record.terrainRenderer = TAVLO_NEW(TerrainRenderer, kMemTerrain)(GetInstanceID(), m_TerrainData, GetPosition());
    record.terrainRenderer->SetCustomProperties(m_SplatCustomProperties);
    PushLightmapsToRenderers(record);
    record.lastUsedFrame = frame;
    m_Renderers.push_back(record);
    return &m_Renderers.back();
}

Vector4f Terrain::GetLightmapSTConsideringDynamicUVRect(LightmapType type) const
{
    if (type == kStaticLightmap)
        return m_LightmapTilingOffset;
    // The real-time scale-offset within the terrain's part of the real-time lightmap.
    const Vector4f& d = m_LightmapTilingOffsetDynamic;
    const Vector4f& u = m_DynamicUVST;
    // Applies the inner rectangle u first and the terrain's d after it. With d = (0.5, 0.5, 0.25,
    // 0) and u = (0.5, 0.5, 0.5, 0.5) the scale is 0.25 on both axes, and the offsets are 0.5 *
    // 0.5 + 0.25 = 0.5 and 0.5 * 0.5 + 0 = 0.25.
    return Vector4f(d.x * u.x, d.y * u.y, d.x * u.z + d.z, d.y * u.w + d.w);
}

void Terrain::SetDynamicUVST(const Vector4f& uvRect, const Vector4f& chunkUVRect)
{
    m_DynamicUVST = uvRect;
    m_ChunkDynamicUVST = chunkUVRect;
    UpdateTerrainRendererLightmapST(kDynamicLightmap);
}

// The type is ignored: each push sends static and real-time values together.
void Terrain::UpdateTerrainRendererLightmapST(LightmapType)
{
    for (TerrainCameraRenderers& record : m_Renderers)
        PushLightmapsToRenderers(record);
}

void Terrain::OnTreeUpdated(int index)
{
    for (TerrainCameraRenderers& record : m_Renderers)
        if (record.treeRenderer != nullptr)
            record.treeRenderer->TreeUpdated(index);
}

void Terrain::PushLightmapsToRenderers(TerrainCameraRenderers& record) const
{
    const Vector4f dynamicST = GetLightmapSTConsideringDynamicUVRect(kDynamicLightmap);
    record.terrainRenderer->SetLightmapIndex(m_LightmapIndex, m_LightmapIndexDynamic);
    record.terrainRenderer->SetLightmapST(m_LightmapTilingOffset, dynamicST);
    if (record.detailRenderer != nullptr)
    {
        record.detailRenderer->SetLightmapIndices(GetLightmapIndices());
        record.detailRenderer->SetLightmapST(m_LightmapTilingOffset, dynamicST);
    }
}

DetailRenderer* Terrain::GetDetailRenderer(TerrainCameraRenderers& record)
{
    TerrainData* data = m_TerrainData;
    if (record.detailRenderer == nullptr && data != nullptr && data->GetDetailDatabase().GetPatchCount() > 0)
    {
        record.detailRenderer = TAVLO_NEW(DetailRenderer, kMemTerrain)(m_TerrainData, GetPosition());
        // The new detail renderer has missed earlier pushes, so indices and scale-offsets are sent
        // again.
        PushLightmapsToRenderers(record);
    }
    return record.detailRenderer;
}

TreeRenderer* Terrain::GetTreeRenderer(TerrainCameraRenderers& record)
{
    TerrainData* data = m_TerrainData;
    if (record.treeRenderer == nullptr && data != nullptr && !data->GetTreeDatabase().GetInstances().empty())
    {
        record.treeRenderer = TAVLO_NEW(TreeRenderer, kMemTerrain)(data->GetTreeDatabase(), GetPosition());
        // SetTreeLODBiasMultiplier reaches existing renderers only, so a new one is given the
        // stored factor here.
        record.treeRenderer->SetLODBiasMultiplier(m_TreeLODBiasMultiplier);
    }
    return record.treeRenderer;
}

void Terrain::CopySplatMaterialCustomProps(const ShaderPropertySheet* props)
{
    if (props != nullptr)
    {
        // A count of one means that nobody but this terrain holds the sheet, so it can be
        // overwritten in place.
        if (m_SplatCustomProperties != nullptr && m_SplatCustomProperties->GetRefCount() == 1)
            m_SplatCustomProperties->CopyFrom(*props);
        else
        {
            // Patches queued this frame keep reading the old sheet until they let it go.
            SharedShaderPropertySheet* fresh = TAVLO_NEW(SharedShaderPropertySheet, kMemTerrain)(kMemTerrain, *props);
            if (m_SplatCustomProperties != nullptr)
                m_SplatCustomProperties->Release();
            m_SplatCustomProperties = fresh;
        }
        m_SplatCustomProperties->ComputeHash();
    }
    else if (m_SplatCustomProperties != nullptr)
    {
        m_SplatCustomProperties->Release();
        m_SplatCustomProperties = nullptr;
    }
    // Renderers must not go on with a replaced or released sheet, so each gets the current
    // pointer, which may be null.
    for (TerrainCameraRenderers& record : m_Renderers)
        if (record.terrainRenderer != nullptr)
            record.terrainRenderer->SetCustomProperties(m_SplatCustomProperties);
}

void Terrain::GetSplatMaterialCustomProps(ShaderPropertySheet& out) const
{
    if (m_SplatCustomProperties != nullptr)
        out.CopyFrom(*m_SplatCustomProperties);
    else
        out.Clear(false);
}

void Terrain::SetTreeLODBiasMultiplier(float multiplier)
{
    m_TreeLODBiasMultiplier = multiplier;
    for (TerrainCameraRenderers& record : m_Renderers)
        if (record.treeRenderer != nullptr)
            record.treeRenderer->SetLODBiasMultiplier(multiplier);
}

// The custom type falls to the diffuse set, which then supplies names only for shaders the
// template does not provide.
const char* const* Terrain::GetDefaultShaderNames(int materialType)
{
    switch (materialType)
    {
    case kMaterialStandard:
        return SplatMaterials::kStandardShaders;
    case kMaterialSpecular:
        return SplatMaterials::kLegacySpecularShaders;
    default:
        return SplatMaterials::kLegacyDiffuseShaders;
    }
}

// A stored template counts only while the type is custom. It is kept under the other types, so
// switching back brings it into use again.
PPtr<Material> Terrain::CurrentTemplate() const
{
    return m_MaterialType == kMaterialCustom ? m_MaterialTemplate : PPtr<Material>();
}

void Terrain::SetMaterialType(int type)
{
    if (type == m_MaterialType)
        return;
    m_MaterialType = type;
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->SetTemplateMaterial(CurrentTemplate(), GetDefaultShaderNames(m_MaterialType));
}

void Terrain::SetMaterialTemplate(PPtr<Material> material)
{
    if (material == m_MaterialTemplate)
        return;
    m_MaterialTemplate = material;
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->SetTemplateMaterial(CurrentTemplate(), GetDefaultShaderNames(m_MaterialType));
}

void Terrain::SetLegacySpecular(const ColorRGBA32& specular)
{
    m_LegacySpecular = specular;
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->SetSpecular(m_LegacySpecular, m_LegacyShininess);
}

void Terrain::SetLegacyShininess(float shininess)
{
    m_LegacyShininess = shininess;
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->SetSpecular(m_LegacySpecular, m_LegacyShininess);
}

void Terrain::SetDetailObjectDensity(float density)
{
    // Clamped before the comparison, so setting 3 when the density is already 1 reloads nothing.
    // NaN fails the first test and becomes 0.
    density = density > 0.0F ? (density < 1.0F ? density : 1.0F) : 0.0F;
    if (density == m_DetailObjectDensity)
        return;
    m_DetailObjectDensity = density;
    for (TerrainCameraRenderers& record : m_Renderers)
        if (record.detailRenderer != nullptr)
            record.detailRenderer->ReloadAllDetails();
}

void Terrain::SetLightmapIndex(int index, LightmapType type)
{
    // -1 is accepted and stored as 0xFFFF. Values outside -1 ... 65535 log an error and end up the
    // same: 70000 becomes 65535, which is 0xFFFF too.
    if (index < -1 || index > 65535)
    {
        char message[64];
        snprintf(message, sizeof(message), "Lightmap index must be less than %d", 65535);
        ErrorStringObject(message, GetInstanceID());
        index = 65535;
    }
    const uint16_t stored = index < 0 ? uint16_t(0xFFFF) : uint16_t(index);
    uint16_t& slot = type == kStaticLightmap ? m_LightmapIndex : m_LightmapIndexDynamic;
    if (slot == stored)
        return;
    slot = stored;
    for (TerrainCameraRenderers& record : m_Renderers)
        PushLightmapsToRenderers(record);
}

void Terrain::SetLightmapIndices(uint32_t indices)
{
    if (indices == GetLightmapIndices())
        return;
    // The static index is in the low 16 bits and the real-time one in the high 16: 0x00020001
    // gives static 1 and real-time 2.
    m_LightmapIndex = uint16_t(indices & 0xFFFFu);
    m_LightmapIndexDynamic = uint16_t(indices >> 16);
    for (TerrainCameraRenderers& record : m_Renderers)
        PushLightmapsToRenderers(record);
}

void Terrain::SetLightmapST(const Vector4f& scaleOffset, LightmapType type)
{
    Vector4f& stored = type == kStaticLightmap ? m_LightmapTilingOffset : m_LightmapTilingOffsetDynamic;
    const bool same = stored.x == scaleOffset.x && stored.y == scaleOffset.y && stored.z == scaleOffset.z &&
                      stored.w == scaleOffset.w;
    if (same)
        return;
    stored = scaleOffset;
    for (TerrainCameraRenderers& record : m_Renderers)
        PushLightmapsToRenderers(record);
}

void Terrain::GarbageCollectRenderers()
{
    const int frame = CurrentFrame();
    for (size_t i = 0; i < m_Renderers.size();)
    {
        TerrainCameraRenderers& record = m_Renderers[i];
        // Kept through 100 frames without use: last used in frame 150, a record survives frame 250
        // and goes in frame 251. The unsigned subtraction keeps the age right when the frame count
        // wraps.
        if (record.camera == nullptr || int32_t(uint32_t(frame) - uint32_t(record.lastUsedFrame)) > 100)
        {
            DestroyRecord(record);
            // The next record moves into place i, so i is not advanced here.
            m_Renderers.erase(m_Renderers.begin() + i);
        }
        else
            ++i;
    }
}

void Terrain::Flush()
{
    for (TerrainCameraRenderers& record : m_Renderers)
        DestroyRecord(record);
    m_Renderers.clear();
}

void Terrain::OnTerrainChanged(TerrainData::ChangedFlags flags)
{
    // Painted details show at once, not at the next cull.
    if ((flags & TerrainData::kDetailsDirty) != 0)
        for (TerrainCameraRenderers& record : m_Renderers)
            if (record.detailRenderer != nullptr)
                record.detailRenderer->ReloadDirtyDetails();
    // Renderers made after the flush are built from the data as it is then, so these flags need
    // not be recorded.
    if ((flags & TerrainData::kFlushAllRenderers) != 0)
    {
        Flush();
        return;
    }
    // Other changes only gather here until FlushDirty, so many edits between two calls cost one
    // reload.
    m_DirtyFlags |= int(flags);
}

void Terrain::FlushDirty()
{
    // Without data the records go first; the loops below then have nothing to visit, and the
    // materials are still brought up to date.
    if (static_cast<TerrainData*>(m_TerrainData) == nullptr)
        Flush();
    if ((m_DirtyFlags & TerrainData::kHeightsChangedDelayLod) != 0)
        for (TerrainCameraRenderers& record : m_Renderers)
            record.terrainRenderer->ReloadPrecomputedError();
    // Trees stand on the ground: new heights move them too.
    if ((m_DirtyFlags & (TerrainData::kTreesChanged | TerrainData::kHeightsChanged)) != 0)
        for (TerrainCameraRenderers& record : m_Renderers)
            if (record.treeRenderer != nullptr)
                record.treeRenderer->ReloadTrees();
    if ((m_DirtyFlags & TerrainData::kHeightsChanged) != 0)
        for (TerrainCameraRenderers& record : m_Renderers)
        {
            if (record.detailRenderer != nullptr)
                record.detailRenderer->ReloadAllDetails();
            record.terrainRenderer->ReloadAll();
        }
    // Called whatever the flags say, because this is how an edit of the template material is
    // noticed: UpdateMaterials compares its CRC each time.
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->UpdateMaterials();
    m_DirtyFlags = 0;
}

void Terrain::ApplyDelayedHeightmapModification()
{
    TerrainData* data = m_TerrainData;
    if (data == nullptr)
        return;
    dynamic_array<int> recomputed(kMemTempAlloc);
    data->GetHeightmap().RecomputeInvalidPatches(recomputed);
    // When no patch was recomputed, no delayed height change was waiting, and the reloads are
    // spared.
    if (recomputed.empty())
        return;
    data->GetTreeDatabase().RecalculateTreePositions();
    for (TerrainCameraRenderers& record : m_Renderers)
    {
        record.terrainRenderer->ReloadPrecomputedError();
        record.terrainRenderer->ReloadBounds();
        if (record.detailRenderer != nullptr)
            record.detailRenderer->ReloadAllDetails();
    }
}

// Only the position is taken: rotation and scale of the transform play no part here or in the
// bounds and height methods below. Without a game object or transform the origin is used.
Vector3f Terrain::GetPosition() const
{
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
}

AABB Terrain::GetWorldAABB() const
{
    TerrainData* data = m_TerrainData;
    if (data == nullptr)
        return AABB(GetPosition(), Vector3f(0, 0, 0));
    const Heightmap& heightmap = data->GetHeightmap();
    AABB box = heightmap.CalculateBounds(0, 0, heightmap.GetLevels());
    // The bounds come in the terrain's own space, so moving the centre is enough; the extent stays
    // the same.
    box.m_Center += GetPosition();
    return box;
}

float Terrain::SampleHeight(const Vector3f& worldPosition) const
{
    TerrainData* data = m_TerrainData;
    if (data == nullptr)
    {
        ErrorStringObject("Terrain has no valid TerrainData!", GetInstanceID());
        return 0.0F;
    }
    const Heightmap& heightmap = data->GetHeightmap();
    const Vector3f local = worldPosition - GetPosition();
    const Vector3f size = heightmap.GetSize();
    // Turns the position into fractions of the terrain's size: with the terrain at x = 100 and 500
    // wide, world x = 350 gives 250 / 500 = 0.5. The result is the heightmap's height, without the
    // terrain's own y added.
    return heightmap.GetInterpolatedHeight(local.x / size.x, local.z / size.z);
}

void Terrain::GetMaterials(dynamic_array<Material*>& out) const
{
    // Before AddToManager and after RemoveFromManager there are no splat materials, and the list
    // is left as it was.
    if (m_SplatMaterials != nullptr)
        m_SplatMaterials->GetMaterials(out);
}

Material* Terrain::TryGetSplatBaseMaterial() const
{
    return m_SplatMaterials != nullptr ? m_SplatMaterials->GetSplatBaseMaterial() : nullptr;
}
