/*
 * Renders terrain albedo and emission through a device that reads back, and checks what reaches
 * the material, the device and the list of objects to draw. The fixture replaces two pieces of
 * global state, the graphics caps and the script mapper, and TearDown puts both back. One test
 * starts from hand-made renderer objects and looks at the base material after drawing; the other
 * starts from a scene mapping and looks at the objects collected for one system.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Modules/Interfaces/ITerrainManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GI/AlbedoRenderer.h"
#include "Runtime/GI/Enlighten/MaterialHashes.h"
#include "Runtime/GI/Enlighten/UpdateAlbedo.h"
#include "Runtime/GI/EnlightenHelpers.h"
#include "Runtime/GI/Tests/ReadbackGfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/EnlightenSceneMapping.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/Tests/TerrainTestSupport.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/SampleSceneAssets.h"

namespace
{
// A terrain whose far patches have a base material, over a device that reads back.
class GITerrainAlbedoTest : public TerrainFixtureWith<ReadbackGfxDevice>
{
protected:
    void SetUp() override
    {
        TerrainFixtureWith<ReadbackGfxDevice>::SetUp();
        // Copied whole before the first change, so TearDown can restore the caps without knowing
        // which fields were touched.
        m_SavedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.maxRenderTextureSize = 4096;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        caps.npotRT = 1;
        m_Mapper = static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, kCreateObjectDefault));
        // The mapper in use is remembered but not owned: it goes back into the context and is not
        // destroyed with m_Own.
        m_SavedMapper = GetManagerPtrFromContext(ManagerContext::kScriptMapper);
        SetManagerPtrInContext(ManagerContext::kScriptMapper, m_Mapper);
        // The stored programs are the null device's: loaded as that, drawn through this one.
        m_Device.SetRendererType(kGfxRendererNull);
        SampleScene::StoredShader litStored = SampleScene::MakeLitTexturedShader();
        SampleScene::StoredShader nearStored = SampleScene::MakeTerrainDiffuseShader();
        Shader* lit = SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(litStored));
        Shader* near = SampleScene::LoadStoredShader(SampleScene::WriteStoredShader(nearStored));
        m_Device.SetRendererType(kGfxRendererOpenGLCore);
        ASSERT_NE(nullptr, lit);
        ASSERT_NE(nullptr, near);
        // The mapper is stored first and the shaders it refers to after it. TearDown destroys from
        // the back, so the mapper goes last.
        m_Own.insert(m_Own.end(), {m_Mapper, lit, near});
        m_Mapper->AddShader(*near);
        m_Mapper->AddBuiltinShader("Diffuse", PPtr<Shader>(lit));
    }
    void TearDown() override
    {
        // The shaders' programs go back to the device that made them, while it is still installed.
        if (m_Mapper != nullptr)
            SetManagerPtrInContext(ManagerContext::kScriptMapper, m_SavedMapper);
        m_Device.SetRendererType(kGfxRendererNull);
        for (auto it = m_Own.rbegin(); it != m_Own.rend(); ++it)
            DestroySingleObject(*it);
        m_Own.clear();
        TerrainFixtureWith<ReadbackGfxDevice>::TearDown();
        if (RenderBufferManager* buffers = GetRenderBufferManagerPtr())
            buffers->Cleanup();
        // Restored last, so the objects and buffers above are torn down under the same caps they
        // were created with.
        GetGraphicsCaps() = m_SavedCaps;
    }

    ScriptMapper* m_Mapper = nullptr;
    Object* m_SavedMapper = nullptr;
    std::vector<Object*> m_Own;
    GraphicsCaps m_SavedCaps;
};
} // namespace

TEST_F(GITerrainAlbedoTest, ATerrainsBaseMaterialIsBackToTheWholeBaseMapAfterARenderWhateverItHeldBefore)
{
    // The chunk's tiling stayed on the terrain's own material after the albedo was drawn.
    TerrainData& data = MakeTerrainData(1, Vector3f(64, 10, 64), Hills);
    GameObject* go = GetITerrainManager()->CreateTerrainGameObject(&data);
    ASSERT_NE(nullptr, go);
    m_GameObjects.push_back(go);
    Terrain& terrain = *go->QueryComponent<Terrain>();
    Material* base = GetITerrainManager()->TryGetSplatBaseMaterial(&terrain);
    ASSERT_NE(nullptr, base);
    const Lumivex::FastPropertyName name = GetITerrainManager()->GetSplatBaseMaterialTextureName();
    // A tiling unlike both the identity and the chunk's. The check after the render can then tell
    // a reset to the whole map from a return to the earlier value or a leftover of the chunk.
    base->SetTextureScaleAndOffset(name, Vector2f(3.0F, 3.0F), Vector2f(0.25F, 0.5F));
    dynamic_array<Material*> materials(kMemTempAlloc);
    // The renderer is given the terrain's own material and not a copy, which is why a tiling set
    // for one chunk could outlast the draw.
    EXPECT_EQ(1, gi::GetMaterials(&terrain, materials));
    EXPECT_EQ(base, materials[0]);

    dynamic_array<AlbedoRendererObject> objects(kMemTempAlloc);
    AlbedoRendererObject chunk;
    chunk.m_InstanceID = terrain.GetInstanceID();
    // Scale in xy and offset in zw: half the size, moved right by a half.
    chunk.m_LightmapST = Vector4f(0.5F, 0.5F, 0.5F, 0.0F);
    chunk.m_ChunkST = Vector4f(0.5F, 0.5F, 0.5F, 0.0F);
    objects.push_back(chunk);
    LogCapture log; // its base material has no meta pass here: named, and left out
    std::vector<ColorRGBA32> out(4);
    ASSERT_TRUE(RenderAlbedo(4, 4, objects, out.data(), 1, 1, kGIRenderAlbedo, true, nullptr));
    // Scale 1 and offset 0, neither the (3, 3, 0.25, 0.5) set above nor the chunk's (0.5, 0.5,
    // 0.5, 0).
    EXPECT_EQ(Vector4f(1.0F, 1.0F, 0.0F, 0.0F), base->GetTextureScaleAndOffset(name));
    EXPECT_EQ(chunk.m_LightmapST, m_Device.GetBuiltinParamValues().GetVectorParam(BuiltinShaderVectorParam(62)))
        << "the terrain is drawn: its proxy mesh is placed by its scale-offset";
    ASSERT_EQ(2u, log.Count()) << log.Text();
    EXPECT_NE(std::string::npos, log.Lines()[0].text.find("Object 'Terrain' will not be affecting GI."));

    // The tiling is disturbed again, otherwise the emission check would pass on what the albedo
    // render left behind.
    base->SetTextureScaleAndOffset(name, Vector2f(2.0F, 2.0F), Vector2f(0.0F, 0.0F));
    std::vector<ColorRGBA32> emission(4);
    ASSERT_TRUE(RenderEmissive(4, 4, objects, emission.data(), 1, 1, kGIRenderRealtimeEmission, true, nullptr));
    EXPECT_EQ(Vector4f(1.0F, 1.0F, 0.0F, 0.0F), base->GetTextureScaleAndOffset(name));
}

TEST_F(GITerrainAlbedoTest, ATerrainChunksSystemDrawsItsPartOfTheBaseMapInsideTheTerrainsRectangle)
{
    TerrainData& data = MakeTerrainData(1, Vector3f(64, 10, 64), Hills);
    GameObject* go = GetITerrainManager()->CreateTerrainGameObject(&data);
    ASSERT_NE(nullptr, go);
    m_GameObjects.push_back(go);
    Terrain& terrain = *go->QueryComponent<Terrain>();
    // The second rectangle is the one that the chunk's placement is combined with below; its four
    // values differ enough that swapped components show up in the result.
    terrain.SetDynamicUVST(Vector4f(1.0F, 1.0F, 0.0F, 0.0F), Vector4f(0.5F, 0.25F, 0.125F, 0.5F));
    GameObject& other = CreateGameObject("Rock", "Transform", "MeshRenderer", nullptr);
    m_GameObjects.push_back(&other);

    // A 2 x 1 terrain in systems 0 and 1, each chunk's record placed in its system, and a rock in
    // system 2.
    std::vector<EnlightenRendererInformation> renderers(3);
    std::vector<EnlightenSystemInformation> systems(3);
    const Vector4f placed[3] = {Vector4f(1, 1, 0, 0), Vector4f(2, 4, 0.25F, 0.75F), Vector4f(0.5F, 0.5F, 0, 0)};
    for (int s = 0; s < 3; ++s)
    {
        // Systems 0 and 1 both point at the one terrain, so the renderer alone does not tell which
        // chunk is meant; that has to follow from the system's number.
        renderers[size_t(s)].renderer =
            PPtr<Object>(s < 2 ? terrain.GetInstanceID() : other.QueryComponent<MeshRenderer>()->GetInstanceID());
        renderers[size_t(s)].dynamicLightmapSTInSystem = placed[s];
        renderers[size_t(s)].systemId = s;
        // Each system owns a run of one record, at its own index.
        systems[size_t(s)].rendererIndex = uint32_t(s);
        systems[size_t(s)].rendererSize = 1;
        // The first word differs by system, which lets a GUID made from the same hash pick one of
        // them.
        systems[size_t(s)].inputSystemHash = Hash128(0x7E0 + s, 1);
    }
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = 8;
    EnlightenSceneMapping mapping;
    // The last argument describes the terrain: its first system is 0 and it has 2 chunks across
    // and 1 down.
    ASSERT_TRUE(mapping.SetData(renderers, systems, {}, {atlas}, {{0, 2, 1}}));

    dynamic_array<AlbedoRendererObject> objects(kMemTempAlloc);
    // 0x7E1 is system 1, the second chunk across. Its part of the base map has scale (1/2, 1/1)
    // and offset (1/2, 0).
    CollectAlbedoRendererObjects(mapping, Hash128ToGuid(Hash128(0x7E1, 1)), objects);
    ASSERT_EQ(1u, objects.size());
    EXPECT_EQ(terrain.GetInstanceID(), objects[0].m_InstanceID);
    EXPECT_EQ(Vector4f(0.5F, 1.0F, 0.5F, 0.0F), objects[0].m_ChunkST) << "the right half of the base map";
    // (2, 4, 0.25, 0.75) inside (0.5, 0.25, 0.125, 0.5): xy scaled, zw moved by the scaled offset.
    EXPECT_EQ(Vector4f(1.0F, 1.0F, 0.5F, 2.75F), objects[0].m_LightmapST);

    // Emptied so that the size check counts the objects of the next call alone.
    objects.clear();
    CollectAlbedoRendererObjects(mapping, Hash128ToGuid(Hash128(0x7E2, 1)), objects);
    ASSERT_EQ(1u, objects.size());
    EXPECT_EQ(Vector4f(1.0F, 1.0F, 0.0F, 0.0F), objects[0].m_ChunkST) << "a renderer keeps the whole texture";
    // Without a terrain there is no inner rectangle to combine with, so the record's placement
    // comes through unchanged.
    EXPECT_EQ(placed[2], objects[0].m_LightmapST);
}
