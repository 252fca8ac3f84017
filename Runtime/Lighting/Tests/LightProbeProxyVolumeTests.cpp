// The light probe proxy volume component: its stored form and its order, a cut record, the
// consistency limits, and the settings that mark it for a rebuild only when they change. Then the
// manager: registration, the fitted boxes, the grid, the blended coefficients in the texture, the
// refresh modes and their double buffering, and the sizes a texture refuses.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Lighting/LightProbeProxyVolumeManager.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/SharedRendererScene.h"
#include "Runtime/Lighting/Tests/LightTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Textures/ArrayTextures.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tests/Support/LightProbesWriter.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class LightProbeProxyVolumeTest : public LightFixture
{
protected:
    void TearDown() override
    {
        for (LightProbeProxyVolume* volume : m_Volumes)
            DestroySingleObject(volume);
        LightFixture::TearDown();
    }
    LightProbeProxyVolume& Loose()
    {
        auto* volume = static_cast<LightProbeProxyVolume*>(
            Object::Produce(TypeOf<LightProbeProxyVolume>(), 0, kMemBaseObject, kCreateObjectDefault));
        volume->Reset();
        m_Volumes.push_back(volume);
        return *volume;
    }
    std::vector<LightProbeProxyVolume*> m_Volumes;
};

template<class T>
void PutProxyField(std::vector<uint8_t>& bytes, T value)
{
    uint8_t raw[sizeof(T)];
    memcpy(raw, &value, sizeof(T));
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

// The Behaviour part, then mode, the three resolutions, density, size, origin, resolution mode,
// probe position mode, refresh mode.
std::vector<uint8_t> StoredVolume()
{
    std::vector<uint8_t> b;
    PutProxyField<int32_t>(b, 0);
    PutProxyField<int64_t>(b, 0); // m_GameObject
    PutProxyField<uint8_t>(b, 1);
    b.resize(b.size() + 3); // m_Enabled, padded
    PutProxyField<int32_t>(b, 2);
    for (uint32_t r : {4u, 8u, 16u})
        PutProxyField(b, r);
    PutProxyField(b, 0.5f);
    for (float v : {3.0f, 4.0f, 5.0f, 1.0f, -1.0f, 0.5f})
        PutProxyField(b, v);
    PutProxyField<int32_t>(b, 1);
    PutProxyField<int32_t>(b, 1);
    PutProxyField<int32_t>(b, 2);
    return b;
}

TEST_F(LightProbeProxyVolumeTest, StoredFormReadsInItsOwnOrderAndWritesBackTheSameBytes)
{
    const std::vector<uint8_t> stored = StoredVolume();
    LightProbeProxyVolume& volume = Loose();
    size_t consumed = 0;
    ASSERT_TRUE(TransferTest::Read<false>(volume, stored, kNoTransferInstructionFlags, &consumed));
    EXPECT_EQ(stored.size(), consumed);
    EXPECT_EQ(2, volume.GetBoundingBoxMode());
    EXPECT_EQ(4u, volume.GetResolutionX());
    EXPECT_EQ(16u, volume.GetResolutionZ());
    EXPECT_EQ(0.5f, volume.GetResolutionProbesPerUnit());
    EXPECT_EQ(Vector3f(3.0f, 4.0f, 5.0f), volume.GetBoundingBoxSize());
    EXPECT_EQ(Vector3f(1.0f, -1.0f, 0.5f), volume.GetBoundingBoxOrigin());
    EXPECT_EQ(1, volume.GetResolutionMode());
    EXPECT_EQ(1, volume.GetProbePositionMode());
    EXPECT_EQ(2, volume.GetRefreshMode());
    EXPECT_EQ(stored, TransferTest::Write(volume));
    for (size_t keep : {size_t(0), size_t(20), stored.size() - 1})
    {
        const std::vector<uint8_t> cut(stored.begin(), stored.begin() + std::ptrdiff_t(keep));
        EXPECT_FALSE(TransferTest::Read<false>(Loose(), cut)) << keep;
    }
}

TEST_F(LightProbeProxyVolumeTest, ConsistencyHoldsResolutionsAndDensityToTheirRanges)
{
    struct Case
    {
        uint32_t resolution, expectedResolution;
        float density, expectedDensity;
    };
    for (const Case& c : {Case{0, 1, 0.001f, 0.01f}, Case{7, 7, 3.0f, 1.0f}, Case{40, 32, 0.25f, 0.25f}})
    {
        LightProbeProxyVolume& volume = Loose();
        volume.SetResolutionX(c.resolution);
        volume.SetResolutionZ(c.resolution);
        volume.SetResolutionProbesPerUnit(c.density);
        volume.CheckConsistency();
        EXPECT_EQ(c.expectedResolution, volume.GetResolutionX()) << c.resolution;
        EXPECT_EQ(c.expectedResolution, volume.GetResolutionZ()) << c.resolution;
        EXPECT_EQ(2u, volume.GetResolutionY());
        EXPECT_EQ(c.expectedDensity, volume.GetResolutionProbesPerUnit()) << c.density;
    }
    EXPECT_TRUE(std::isinf(Loose().GetBoundingBoxSize().x)) << "an unset custom box";
}
} // namespace

namespace
{
// One probe cell far around everything, its probes' SH linear in position: channel k holds
// (k + 1) x, (k + 1) y and (k + 1) z in coefficients 3, 1 and 2, and 5 in coefficient 0, so a
// blended texel reads back the point it was sampled at.
class ProxyVolumeManagerTest : public LightFixture
{
protected:
    void SetUp() override
    {
        LightFixture::SetUp();
        m_OwnJobs = !JobQueueCreated();
        if (m_OwnJobs)
            CreateJobSystem();
        m_SavedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.shaderCaps = 40;
        caps.has3DTexture = true;
        caps.supportsTextureFormat[kTexFormatARGBFloat] = true;
        m_Probes =
            static_cast<LightProbes*>(Object::Produce(TypeOf<LightProbes>(), 0, kMemDefault, kCreateObjectDefault));
        LightProbes::LightProbeData data;
        data.positions = {Vector3f(-100, -100, -100), Vector3f(300, -100, -100), Vector3f(-100, 300, -100),
                          Vector3f(-100, -100, 300)};
        data.tetrahedra.push_back(MakeInnerLightProbeCell(data.positions.data(), 0, 1, 2, 3));
        m_Probes->SetData(data);
        SphericalHarmonicsL2 coefficients[4];
        for (int p = 0; p < 4; ++p)
        {
            coefficients[p].SetZero();
            for (int k = 0; k < 3; ++k)
            {
                float* c = coefficients[p].GetPtr(k);
                const float scale = float(k + 1);
                c[0] = 5.0f;
                c[3] = scale * data.positions[size_t(p)].x;
                c[1] = scale * data.positions[size_t(p)].y;
                c[2] = scale * data.positions[size_t(p)].z;
            }
        }
        m_Probes->SetBakedCoefficients(coefficients, 4);
        m_Lightmaps = static_cast<LightmapSettings*>(
            Object::Produce(TypeOf<LightmapSettings>(), 0, kMemDefault, kCreateObjectDefault));
        m_Lightmaps->Reset();
        m_Lightmaps->SetLightProbes(m_Probes);
        m_SavedLightmaps = GetManagerPtrFromContext(ManagerContext::kLightmapSettings);
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, m_Lightmaps);
        ASSERT_NE(nullptr, GetLightProbeProxyVolumeManagerPtr());
    }
    void TearDown() override
    {
        // Latest first: the volumes and renderers, then what they point at.
        for (auto go = m_GameObjects.rbegin(); go != m_GameObjects.rend(); ++go)
            DestroyObjectHighLevel(*go);
        m_GameObjects.clear();
        for (Mesh* mesh : m_Meshes)
            DestroySingleObject(mesh);
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, m_SavedLightmaps);
        DestroySingleObject(m_Lightmaps);
        DestroySingleObject(m_Probes);
        GetGraphicsCaps() = m_SavedCaps;
        LightFixture::TearDown();
        if (m_OwnJobs)
            DestroyJobSystem();
    }

    LightProbeProxyVolumeManager& Manager() { return *GetLightProbeProxyVolumeManagerPtr(); }

    // A volume on a game object of its own at position.
    LightProbeProxyVolume& MakeVolume(const Vector3f& position, const char* name = "Volume")
    {
        GameObject& go = CreateGameObject(name, "Transform", "LightProbeProxyVolume", nullptr);
        m_GameObjects.push_back(&go);
        go.QueryComponentTransform()->SetPosition(position);
        return *go.QueryComponent<LightProbeProxyVolume>();
    }
    // A mesh renderer of the light probe usage whose mesh spans min..max, under parent.
    MeshRenderer& MakeRenderer(Transform* parent, const Vector3f& position, const Vector3f& min, const Vector3f& max,
                               int usage = 2)
    {
        GameObject& go = CreateGameObject("Drawn", "Transform", "MeshRenderer", nullptr);
        if (parent == nullptr)
            m_GameObjects.push_back(&go);
        auto* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Meshes.push_back(mesh);
        const Vector3f positions[2] = {min, max};
        mesh->SetVertices(positions, 2);
        const uint32_t line[2] = {0, 1};
        EXPECT_TRUE(mesh->SetIndices(line, 2, 0, kPrimitiveLines));
        MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
        renderer.SetSharedMesh(mesh);
        renderer.SetLightProbeUsage(usage);
        Transform& transform = *go.QueryComponentTransform();
        if (parent != nullptr)
            transform.SetParent(parent, 0);
        transform.SetPosition(position);
        return renderer;
    }
    static Transform& TransformOf(LightProbeProxyVolume& volume) { return *volume.GetTransform(); }

    bool m_OwnJobs = false;
    GraphicsCaps m_SavedCaps;
    LightProbes* m_Probes = nullptr;
    LightmapSettings* m_Lightmaps = nullptr;
    Object* m_SavedLightmaps = nullptr;
    std::vector<Mesh*> m_Meshes;
};

TEST(ProxyVolumeResolution, TheNearestPowerOfTwoTiesUpAndHeldToOneToThirtyTwo)
{
    struct Case
    {
        float size, density;
        uint32_t expected;
    };
    const float inf = std::numeric_limits<float>::infinity();
    for (const Case& c :
         {Case{10, 0.25f, 4}, Case{10, 0.5f, 4}, Case{10, 0.01f, 1}, Case{6, 1, 8}, Case{5, 1, 4}, Case{1, 1, 1},
          Case{2, 1, 2}, Case{12, 1, 16}, Case{64, 1, 32}, Case{1e30f, 1, 32}, Case{inf, 1, 32}, Case{-5, 1, 1},
          Case{std::nanf(""), 1, 1}, Case{10, 3, 8}, Case{100, 0.001f, 1}})
        EXPECT_EQ(c.expected, CalculateProxyVolumeResolution(c.size, c.density)) << c.size << " at " << c.density;
}

TEST_F(ProxyVolumeManagerTest, AnEnabledVolumeRegistersAndLeavesWhenDisabled)
{
    const int before = Manager().GetVolumeCount();
    LightProbeProxyVolume& volume = MakeVolume(Vector3f(0, 0, 0));
    EXPECT_EQ(before + 1, Manager().GetVolumeCount());
    Manager().Update();
    EXPECT_EQ(before, volume.GetVolumeIndex());
    volume.SetEnabled(false);
    EXPECT_EQ(before, Manager().GetVolumeCount());
    EXPECT_EQ(-1, volume.GetVolumeIndex());
    volume.SetEnabled(true);
    EXPECT_EQ(before + 1, Manager().GetVolumeCount());
}

// A 4 x 4 x 4 custom grid in a custom box under a moved transform: each grid point's three texels
// hold the probes' field at its world position, in the layout the device takes; probes on the cell
// corners span the box exactly.
TEST_F(ProxyVolumeManagerTest, BlendedTexelsHoldTheProbeFieldAtEachGridPointInTheDevicesLayout)
{
    for (const bool argb : {true, false})
    {
        GetGraphicsCaps().supportsTextureFormat[kTexFormatARGBFloat] = argb;
        GetGraphicsCaps().supportsTextureFormat[kTexFormatRGBAFloat] = !argb;
        LightProbeProxyVolume& volume = MakeVolume(Vector3f(10, 0, 0));
        volume.SetBoundingBoxMode(2);
        volume.SetBoundingBoxSize(Vector3f(4, 4, 4));
        volume.SetBoundingBoxOrigin(Vector3f(0, 1, 0));
        volume.SetResolutionMode(1);
        for (auto set : {&LightProbeProxyVolume::SetResolutionX, &LightProbeProxyVolume::SetResolutionY,
                         &LightProbeProxyVolume::SetResolutionZ})
            (volume.*set)(4);
        Manager().Update();
        const Texture3D* texture = volume.GetSHCoefficientsTexture();
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(16, texture->GetDataWidth());
        EXPECT_EQ(4, texture->GetDataHeight());
        EXPECT_EQ(4, texture->GetDepth());
        EXPECT_EQ(kTexFormatARGBFloat, texture->GetFormat());
        EXPECT_STREQ("LPPV_SHCoefficients", texture->GetName());
        EXPECT_EQ(61, texture->GetHideFlags());
        const float* texels = reinterpret_cast<const float*>(texture->GetRawData());
        const float at[4] = {-2.0f, -2.0f / 3.0f, 2.0f / 3.0f, 2.0f};
        for (int z = 0; z < 4; ++z)
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                {
                    const Vector3f world(10.0f + at[x], 1.0f + at[y], at[z]);
                    for (int k = 0; k < 3; ++k)
                    {
                        const float* texel = texels + size_t((z * 4 + y) * 16 + x + k * 4) * 4;
                        const float scale = float(k + 1);
                        const float expected[4] = {scale * world.x, scale * world.y, scale * world.z, 5.0f};
                        const int order[2][4] = {{0, 1, 2, 3}, {3, 0, 1, 2}};
                        for (int f = 0; f < 4; ++f)
                            EXPECT_NEAR(expected[order[argb ? 0 : 1][f]], texel[f], 2e-3f)
                                << "argb " << argb << " point " << x << "," << y << "," << z << " channel " << k;
                    }
                }
        LightProbeProxyVolumeSample sample;
        volume.GetRenderData(sample);
        EXPECT_EQ(int32_t(texture->GetTextureID().m_ID), sample.texture);
        EXPECT_FLOAT_EQ(1.0f / 16.0f, sample.texelSize);
        EXPECT_FLOAT_EQ(8.0f / 3.0f, sample.extent.x);
        EXPECT_TRUE(sample.boundingBoxFlag);
        EXPECT_NEAR(0.0f, sample.worldToVolume.MultiplyPoint3(Vector3f(10, 1, 0)).y, 1e-5f);
        const LightProbeProxyVolumeContext& context = Manager().GetContext();
        EXPECT_TRUE(context.supported);
        ASSERT_LT(size_t(volume.GetVolumeIndex()), context.samples.size());
        EXPECT_EQ(sample.texture, context.samples[size_t(volume.GetVolumeIndex())].texture);
        DestroyObjectHighLevel(&volume.GetGameObject());
        m_GameObjects.pop_back();
    }
}

// A grid of 65 points is two jobs (64 and 1); the cell-centre mode puts a single probe at the
// centre and keeps the extents.
TEST_F(ProxyVolumeManagerTest, UnevenGridsAndCellCentresSampleWhereTheyShould)
{
    LightProbeProxyVolume& volume = MakeVolume(Vector3f(0, 0, 0));
    volume.SetBoundingBoxMode(2);
    volume.SetBoundingBoxSize(Vector3f(32, 2, 2));
    volume.SetResolutionMode(1);
    volume.SetResolutionX(32);
    volume.SetResolutionY(2);
    volume.SetResolutionZ(1);
    volume.SetProbePositionMode(1);
    Manager().Update();
    const Texture3D* texture = volume.GetSHCoefficientsTexture();
    ASSERT_NE(nullptr, texture);
    const float* texels = reinterpret_cast<const float*>(texture->GetRawData());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 32; ++x)
        {
            const float* red = texels + size_t(y * 128 + x) * 4;
            EXPECT_NEAR(-15.5f + float(x), red[0], 2e-3f) << x << "," << y;
            EXPECT_NEAR(-0.5f + float(y), red[1], 2e-3f) << x << "," << y;
            EXPECT_NEAR(0.0f, red[2], 2e-3f);
        }
    LightProbeProxyVolumeSample sample;
    volume.GetRenderData(sample);
    EXPECT_EQ(Vector3f(16, 1, 1), sample.extent);
}

// Refresh mode 0 rebuilds on a change of its world box or of the probes, 1 every frame, 2 only on
// request; each rebuild writes the other texture set and makes it current.
TEST_F(ProxyVolumeManagerTest, RefreshModesRebuildWhenTheyShouldIntoTheOtherTextureSet)
{
    LightProbeProxyVolume& automatic = MakeVolume(Vector3f(0, 0, 0), "Automatic");
    LightProbeProxyVolume& everyFrame = MakeVolume(Vector3f(0, 0, 0), "EveryFrame");
    LightProbeProxyVolume& onRequest = MakeVolume(Vector3f(0, 0, 0), "OnRequest");
    everyFrame.SetRefreshMode(1);
    onRequest.SetRefreshMode(2);
    for (LightProbeProxyVolume* volume : {&automatic, &everyFrame, &onRequest})
        MakeRenderer(&TransformOf(*volume), Vector3f(0, 0, 0), Vector3f(-3, -1, -1), Vector3f(3, 1, 1));
    Manager().Update();
    for (LightProbeProxyVolume* volume : {&automatic, &everyFrame, &onRequest})
    {
        EXPECT_EQ(1u, volume->GetCurrentTextureSet());
        EXPECT_FALSE(volume->IsDirty());
        EXPECT_NE(0, volume->GetVolumeTextureID(0));
        EXPECT_NE(0, volume->GetVolumeTextureID(1));
    }
    const int firstTextures[2] = {automatic.GetVolumeTextureID(0), automatic.GetVolumeTextureID(1)};
    Manager().Update();
    EXPECT_EQ(1u, automatic.GetCurrentTextureSet()) << "nothing changed";
    EXPECT_EQ(0u, everyFrame.GetCurrentTextureSet());
    EXPECT_EQ(1u, onRequest.GetCurrentTextureSet());

    for (LightProbeProxyVolume* volume : {&automatic, &everyFrame, &onRequest})
        TransformOf(*volume).SetPosition(Vector3f(0, 2, 0));
    Manager().Update();
    EXPECT_EQ(0u, automatic.GetCurrentTextureSet()) << "its world box moved";
    EXPECT_EQ(1u, onRequest.GetCurrentTextureSet());
    EXPECT_EQ(firstTextures[0], automatic.GetVolumeTextureID(0)) << "the same size reuses the textures";
    EXPECT_EQ(firstTextures[1], automatic.GetVolumeTextureID(1));

    m_Probes->SetBakedCoefficients(m_Probes->GetBakedCoefficients().data(), 4);
    EXPECT_TRUE(automatic.IsDirty());
    EXPECT_FALSE(onRequest.IsDirty());
    Manager().Update();
    EXPECT_EQ(1u, automatic.GetCurrentTextureSet()) << "the probes changed";

    onRequest.RequestUpdate();
    Manager().Update();
    EXPECT_EQ(0u, onRequest.GetCurrentTextureSet());
    onRequest.SetResolutionProbesPerUnit(0.5f);
    Manager().Update();
    EXPECT_EQ(1u, onRequest.GetCurrentTextureSet()) << "a setter changed a value";
    onRequest.SetResolutionProbesPerUnit(0.5f);
    Manager().Update();
    EXPECT_EQ(1u, onRequest.GetCurrentTextureSet()) << "the same value again";

    // Density 0.5 over the 6-wide renderer: 3.5 -> 3 -> 4 probes along x, 1.5 -> 1 along y and z.
    uint32_t x = 0, y = 0, z = 0;
    onRequest.GetResolution(x, y, z);
    EXPECT_EQ(4u, x);
    EXPECT_EQ(1u, y);
    EXPECT_EQ(1u, z);
    const Texture3D* texture = onRequest.GetSHCoefficientsTexture();
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(16, texture->GetDataWidth());
}

// Without baked probes nothing is built and the volume stays marked, so the first frame with
// probes builds it; its records are the invalid sample meanwhile.
TEST_F(ProxyVolumeManagerTest, WithoutBakedProbesNothingIsBuiltUntilThereAreSome)
{
    LightProbeProxyVolume& volume = MakeVolume(Vector3f(0, 0, 0));
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, nullptr);
    Manager().Update();
    EXPECT_FALSE(Manager().GetContext().supported);
    EXPECT_TRUE(volume.IsDirty());
    EXPECT_EQ(nullptr, volume.GetSHCoefficientsTexture());
    ASSERT_LT(size_t(volume.GetVolumeIndex()), Manager().GetContext().samples.size());
    EXPECT_TRUE(std::isinf(Manager().GetContext().samples[size_t(volume.GetVolumeIndex())].extent.x));
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, m_Lightmaps);
    Manager().Update();
    EXPECT_FALSE(volume.IsDirty());
    EXPECT_NE(nullptr, volume.GetSHCoefficientsTexture());
}

// Regression: an empty branch of the hierarchy used to add the default box around itself, so the
// box grew far past the renderers it was meant to hold.
TEST_F(ProxyVolumeManagerTest, FittedBoxesHoldTheRenderersOnlyAndTheDefaultOnlyWithoutAny)
{
    for (const int mode : {0, 1})
    {
        LightProbeProxyVolume& volume = MakeVolume(Vector3f(1, 0, 0));
        volume.SetBoundingBoxMode(mode);
        Transform& root = TransformOf(volume);
        GameObject& empty = CreateGameObject("Empty", "Transform", nullptr);
        empty.QueryComponentTransform()->SetParent(&root, 0);
        empty.QueryComponentTransform()->SetPosition(Vector3f(-20, 0, 0));
        MakeRenderer(&root, Vector3f(5, 0, 0), Vector3f(-1, -1, -1), Vector3f(1, 1, 1));
        MakeRenderer(&root, Vector3f(50, 0, 0), Vector3f(-1, -1, -1), Vector3f(1, 1, 1), 1); // blends probes only
        Manager().Update();
        EXPECT_NEAR(5.0f, volume.GetGlobalAABB().m_Center.x, 1e-4f) << mode;
        EXPECT_NEAR(1.0f, volume.GetGlobalAABB().m_Extent.x, 1e-4f) << mode;
        DestroyObjectHighLevel(&volume.GetGameObject());
        m_GameObjects.pop_back();
    }
    LightProbeProxyVolume& bare = MakeVolume(Vector3f(3, 4, 5));
    bare.SetBoundingBoxMode(1);
    Manager().Update();
    EXPECT_EQ(Vector3f(3, 4, 5), bare.GetGlobalAABB().m_Center);
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 0.5f), bare.GetGlobalAABB().m_Extent);
    // A custom box left unset takes its size and origin from the renderers at its first check.
    LightProbeProxyVolume& custom = MakeVolume(Vector3f(0, 0, 0));
    MakeRenderer(&TransformOf(custom), Vector3f(2, 0, 0), Vector3f(-1, -2, -3), Vector3f(1, 2, 3));
    custom.SetBoundingBoxMode(2);
    custom.CheckConsistency();
    EXPECT_NEAR(2.0f, custom.GetBoundingBoxOrigin().x, 1e-5f);
    EXPECT_NEAR(6.0f, custom.GetBoundingBoxSize().z, 1e-5f);
}

// Regression: a custom width that is not a power of two made the texture refuse its size and left
// the blend no pixels to write into. The volume now keeps no texture, says so once, and its
// settings stay as they were.
TEST_F(ProxyVolumeManagerTest, ACustomGridTheTextureRefusesLeavesTheVolumeWithoutTexture)
{
    LightProbeProxyVolume& volume = MakeVolume(Vector3f(0, 0, 0));
    volume.SetResolutionMode(1);
    volume.SetResolutionX(7);
    volume.SetRefreshMode(1);
    LogCapture log;
    Manager().Update();
    Manager().Update();
    EXPECT_EQ("Texture3D has non-power of two size (28x2x2)", log.Text().substr(0, 44));
    EXPECT_EQ(1u, log.Count()) << log.Text();
    EXPECT_EQ(7u, volume.GetResolutionX());
    EXPECT_EQ(0, volume.GetVolumeTextureID(0));
    EXPECT_EQ(0, volume.GetVolumeTextureID(1));
    ASSERT_LT(size_t(volume.GetVolumeIndex()), Manager().GetContext().samples.size());
    const LightProbeProxyVolumeSample& sample = Manager().GetContext().samples[size_t(volume.GetVolumeIndex())];
    EXPECT_TRUE(std::isinf(sample.extent.x));
    volume.SetResolutionX(8);
    Manager().Update();
    EXPECT_NE(nullptr, volume.GetSHCoefficientsTexture());
    EXPECT_EQ(1u, log.Count());
}

// The textures belong to the volume: destroying it destroys them.
TEST_F(ProxyVolumeManagerTest, DestroyingAVolumeDestroysItsTextures)
{
    LightProbeProxyVolume& volume = MakeVolume(Vector3f(0, 0, 0));
    Manager().Update();
    const int ids[2] = {volume.GetVolumeTextureID(0), volume.GetVolumeTextureID(1)};
    ASSERT_NE(nullptr, Object::IDToPointer(ids[0]));
    ASSERT_NE(nullptr, Object::IDToPointer(ids[1]));
    const int before = Manager().GetVolumeCount();
    DestroyObjectHighLevel(&volume.GetGameObject());
    m_GameObjects.pop_back();
    EXPECT_EQ(nullptr, Object::IDToPointer(ids[0]));
    EXPECT_EQ(nullptr, Object::IDToPointer(ids[1]));
    EXPECT_EQ(before - 1, Manager().GetVolumeCount());
}

// Regression: volumes past 32767 overflowed the 16-bit handle and wrapped onto other volumes'
// records. They now get -1 and no record, with one warning.
TEST_F(ProxyVolumeManagerTest, VolumesPastTheHandleRangeGetNoRecordAndOneWarning)
{
    std::vector<LightProbeProxyVolume*> volumes;
    for (int i = 0; i < LightProbeProxyVolumeManager::kMaxVolumes + 2; ++i)
    {
        auto* volume = static_cast<LightProbeProxyVolume*>(
            Object::Produce(TypeOf<LightProbeProxyVolume>(), 0, kMemBaseObject, kCreateObjectDefault));
        volume->Reset();
        Manager().AddProxyVolume(*volume);
        volumes.push_back(volume);
    }
    LogCapture log;
    Manager().Update();
    Manager().Update();
    EXPECT_EQ(size_t(LightProbeProxyVolumeManager::kMaxVolumes), Manager().GetContext().samples.size());
    EXPECT_EQ(LightProbeProxyVolumeManager::kMaxVolumes - 1,
              volumes[size_t(LightProbeProxyVolumeManager::kMaxVolumes) - 1]->GetVolumeIndex());
    EXPECT_EQ(-1, volumes[size_t(LightProbeProxyVolumeManager::kMaxVolumes)]->GetVolumeIndex());
    EXPECT_EQ(-1, volumes.back()->GetVolumeIndex());
    EXPECT_EQ("Too many light probe proxy volumes: only the first 32767 are used.", log.Text().substr(0, 66));
    EXPECT_EQ(1u, log.Count());
    for (LightProbeProxyVolume* volume : volumes)
    {
        Manager().RemoveProxyVolume(*volume);
        DestroySingleObject(volume);
    }
}
} // namespace

// A camera's shared scene copies the volumes' context when it is made: volumes that move, or come
// and go, while its render's jobs sample change the manager's context, not the copy they read.
TEST_F(ProxyVolumeManagerTest, ACamerasSharedSceneKeepsTheVolumesAsTheyWereWhenItWasMade)
{
    LightProbeProxyVolume& first = MakeVolume(Vector3f(0, 0, 0));
    Manager().Update();
    const size_t count = Manager().GetContext().samples.size();
    ASSERT_LT(size_t(first.GetVolumeIndex()), count);
    const LightProbeProxyVolumeSample before = Manager().GetContext().samples[size_t(first.GetVolumeIndex())];

    CullResults results;
    const SharedRendererScene& scene = results.GetOrCreateSharedRendererScene();
    const LightProbeProxyVolumeContext& copy = scene.GetLightProbeProxyVolumeContext();
    ASSERT_EQ(count, copy.samples.size());
    EXPECT_EQ(Manager().GetContext().supported, copy.supported);

    TransformOf(first).SetPosition(Vector3f(40, 0, 0));
    MakeVolume(Vector3f(-40, 0, 0));
    Manager().Update();
    ASSERT_EQ(count + 1, Manager().GetContext().samples.size());
    // Field by field (the record has padding).
    const auto same = [](const LightProbeProxyVolumeSample& a, const LightProbeProxyVolumeSample& b)
    {
        return a.texture == b.texture && a.texelSize == b.texelSize && a.center == b.center && a.extent == b.extent &&
               std::memcmp(a.worldToVolume.GetPtr(), b.worldToVolume.GetPtr(), sizeof(float) * 16) == 0 &&
               a.boundingBoxFlag == b.boundingBoxFlag;
    };
    ASSERT_FALSE(same(before, Manager().GetContext().samples[size_t(first.GetVolumeIndex())]));
    ASSERT_EQ(count, copy.samples.size());
    EXPECT_TRUE(same(before, copy.samples[size_t(first.GetVolumeIndex())]));

    // A render reads the scene's copy; one without a shared scene gets the manager's as it is now.
    LightProbeProxyVolumeContext own(kMemTempJobAlloc);
    EXPECT_EQ(&copy, &GetRenderLightProbeProxyVolumeContext(&scene, own));
    EXPECT_EQ(&own, &GetRenderLightProbeProxyVolumeContext(nullptr, own));
    EXPECT_EQ(count + 1, own.samples.size());
    CopyRenderProbeContexts(&scene, nullptr, own);
    EXPECT_EQ(count, own.samples.size());
}
