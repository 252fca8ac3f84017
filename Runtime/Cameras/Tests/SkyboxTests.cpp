// The sky's meshes and how a skybox material is drawn: which passes draw which vertices, and the
// matrices the sky is drawn with. On a recording null device; passes are applied by stand-in services.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Cameras/Skybox.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Cameras/Tests/RecordingShaderServices.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Modules/Interfaces/IVRDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Tests/Support/RecordingTestDevice.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialShaderServices.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShaderUtilities.h"

namespace
{
// "apply <pass index>" and "draw <first vertex> <vertex count> stride <stride>", in order.
std::vector<std::string> s_SkyLog;
ChannelAssigns s_SkyChannels;

// Replaces the step that would apply a real pass with one that only logs the pass name. The test
// materials name their passes by index, so the log shows which passes were used and which were
// skipped.
MaterialShaderServices SkyTestServices()
{
    MaterialShaderServices services = CameraTesting::RecordingShaderServices(
        [](Lumivex::Pass& pass, uint32_t, const ShaderPropertySheet&, ShaderPassContext&, Shader*, int,
           Lumivex::GrabPasses*, MaterialSubPrograms*) -> const ChannelAssigns*
        {
            s_SkyLog.push_back("apply " + std::string(pass.GetName().c_str()));
            return &s_SkyChannels;
        });
    return services;
}

// Writes draws into the same log as the applied passes, so one text shows how the two interleave.
class SkyRecordingDevice : public TestNullDevice
{
public:
    void DrawBuffers(GfxBuffer* indices, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration*, const ChannelAssigns&) override
    {
        // One line per range. No expected text contains "indexed", so a draw that used an index
        // buffer would fail the comparison.
        for (int r = 0; r < rangeCount; ++r)
            s_SkyLog.push_back("draw " + std::to_string(ranges[r].firstVertex) + " " +
                               std::to_string(ranges[r].vertexCount) + " stride " +
                               std::to_string(streamCount > 0 ? streams[0].stride : 0) +
                               (indices != nullptr ? " indexed" : ""));
        // The matrices have to be copied during the draw, since the sky code puts the device's own
        // ones back before it returns.
        drawWorld = GetWorldMatrix();
        drawProjection = GetProjectionMatrix();
    }
    // The matrices the last draw was made with.
    Matrix4x4f drawWorld, drawProjection;
};

class SkyboxTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        m_SavedServices = SetMaterialShaderServices(SkyTestServices());
        m_SavedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);
        // The previous settings object is kept only as a pointer, to be put back in TearDown.
        m_SavedSettings = GetManagerPtrFromContext(ManagerContext::kRenderSettings);
        m_Settings = New<RenderSettings>();
        m_Settings->Reset();
        SetManagerPtrInContext(ManagerContext::kRenderSettings, m_Settings);
        // The log is shared by all tests in the file and must start empty.
        s_SkyLog.clear();
    }
    void TearDown() override
    {
        // A static switch that one test turns on; left on, it would turn the sun black in later
        // tests.
        Skybox::s_DisableSun = 0;
        // The sky's vertex buffers were created through m_Device, so they are released while it is
        // still the current device.
        SkyboxGenerator::ReleaseSkyboxVertexBuffers();
        // The global pointer must leave m_Settings before the loop below destroys that object.
        SetManagerPtrInContext(ManagerContext::kRenderSettings, m_SavedSettings);
        // Destroyed in reverse order of creation, so a material goes before the shader it uses.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        CameraTesting::ReleaseRecordingShaderDefaults();
        SetGfxDevice(m_SavedDevice);
        SetMaterialShaderServices(m_SavedServices);
        CameraFixture::TearDown();
    }
    template<class T>
    T* New()
    {
        // The cast is unchecked; it holds because the object is produced from T's own type.
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemDefault, kCreateObjectDefault));
        m_Objects.push_back(object);
        return object;
    }
    // One sub-shader whose passes have these light modes (null: none), named by their index.
    Material* NewSkyMaterial(const std::vector<const char*>& lightModes)
    {
        Shader* shader = New<Shader>();
        shader->GetParsedForm()->m_Name = "Test/Sky";
        Lumivex::SerializedSubShader subShader;
        for (size_t i = 0; i < lightModes.size(); ++i)
        {
            Lumivex::SerializedPass pass;
            // Bits 1 and 2 correspond to the two program slots filled below, each with a single
            // default sub-program.
            pass.m_ProgramMask = (1u << 1) | (1u << 2);
            pass.m_Programs[1].m_SubPrograms.resize(1);
            pass.m_Programs[2].m_SubPrograms.resize(1);
            pass.m_State.m_Name = std::to_string(i).c_str();
            // With a null light mode the tag is left out entirely, which is what makes a pass
            // unlit for the six-sided check.
            if (lightModes[i] != nullptr)
                pass.m_State.m_Tags.tags[shadertag::GetShaderTagID("LightMode")] =
                    shadertag::GetShaderTagID(lightModes[i]);
            subShader.m_Passes.push_back(pass);
        }
        // The parsed form must be complete before CreateAndPostLoad, which builds the shader from
        // it.
        shader->GetParsedForm()->m_SubShaders.push_back(subShader);
        shader->CreateAndPostLoad();
        Material* material = New<Material>();
        material->SetShader(shader);
        return material;
    }
    // Every entry ends in a line break, the last one too, so the expected texts must as well.
    std::string Log() const
    {
        std::string text;
        for (const std::string& line : s_SkyLog)
            text += line + "\n";
        return text;
    }
    // Reads a built-in vector back from the current device as text. An unknown name gives "?",
    // which no expected value matches.
    static std::string Vector(const char* name)
    {
        int index = -1;
        if (!IsVectorBuiltinParam(name, &index))
            return "?";
        const Vector4f v = GetGfxDevice().GetBuiltinParamValues().GetVectorParam(index);
        char text[96];
        // Rounds to four decimals to hide the noise of the rotation, then adds 0 to turn -0 into
        // 0, which %g would otherwise print as "-0".
        auto r = [](float x) { return std::round(x * 1e4f) / 1e4f + 0.0f; };
        snprintf(text, sizeof(text), "(%g %g %g %g)", r(v.x), r(v.y), r(v.z), r(v.w));
        return text;
    }

    SkyRecordingDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    MaterialShaderServices m_SavedServices;
    RenderSettings* m_Settings = nullptr;
    Object* m_SavedSettings = nullptr;
    // Everything made by New, in order of creation; TearDown owns and destroys it.
    std::vector<Object*> m_Objects;
};

// Pass f draws face f, whose six vertices start at 6 * f: pass 2 gives "draw 12 6". The stride of
// 24 is three position floats, a 32-bit colour and two texture coordinates.
std::string SixFaces()
{
    std::string text;
    for (int f = 0; f < 6; ++f)
        text += "apply " + std::to_string(f) + "\ndraw " + std::to_string(6 * f) + " 6 stride 24\n";
    return text;
}

TEST_F(SkyboxTest, SixUnlitPassesDrawTheCubeFaceByFaceAndAnyOtherShaderTheSphere)
{
    // Across the sphere cases a pass draws if its light mode is missing, Always, ForwardBase or
    // Vertex, and is skipped if it is ForwardAdd or ShadowCaster. Skipped passes show as gaps in
    // the numbers: apply 0, then apply 2. Each pass that draws the sphere draws all 5040 vertices.
    const struct
    {
        const char* name;
        std::vector<const char*> modes;
        std::string expected;
    } cases[] = {
        {"six unlit passes", {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, SixFaces()},
        // A lit pass among six: not six-sided; only the always and forward-base passes draw the sphere.
        {"six with a lit pass",
         {"ForwardBase", nullptr, nullptr, nullptr, nullptr, "ForwardAdd"},
         "apply 0\ndraw 0 5040 stride 28\napply 1\ndraw 0 5040 stride 28\napply 2\ndraw 0 5040 stride 28\n"
         "apply 3\ndraw 0 5040 stride 28\napply 4\ndraw 0 5040 stride 28\n"},
        {"one always pass", {"Always"}, "apply 0\ndraw 0 5040 stride 28\n"},
        {"always, forward add, forward base",
         {"Always", "ForwardAdd", "ForwardBase"},
         "apply 0\ndraw 0 5040 stride 28\napply 2\ndraw 0 5040 stride 28\n"},
        {"vertex and shadow caster", {"Vertex", "ShadowCaster"}, "apply 0\ndraw 0 5040 stride 28\n"},
    };
    for (const auto& c : cases)
    {
        Material* material = NewSkyMaterial(c.modes);
        Camera& camera = MakeCamera();
        // Emptied for each case, so one case's passes can't be counted in the next.
        s_SkyLog.clear();
        Skybox::RenderSkybox(material, camera);
        EXPECT_EQ(c.expected, Log()) << c.name;
    }
    s_SkyLog.clear();
    Skybox::RenderSkybox(nullptr, MakeCamera());
    EXPECT_EQ("", Log()) << "a null material";
}

// The sky's far plane lies at infinity and its mesh is scaled to ten times the far distance around
// the camera; the device's matrices are as they were afterwards.
TEST_F(SkyboxTest, TheSkyIsDrawnAroundTheCameraWithAnInfiniteFarPlane)
{
    Material* material = NewSkyMaterial({"Always"});
    Camera& camera = MakeCamera();
    TransformOf(camera).SetPosition(Vector3f(1, 2, 3));
    camera.SetNear(0.5f);
    camera.SetFar(40.0f);
    camera.SetOrthographic(true);
    Matrix4x4f before;
    // An arbitrary offset, different from both the identity and the camera's position, so a world
    // matrix that isn't restored is noticed.
    before.SetTranslate(Vector3f(7, 8, 9));
    m_Device.SetWorldMatrix(before);
    const Matrix4x4f projectionBefore = m_Device.GetProjectionMatrix();

    s_SkyLog.clear();
    Skybox::RenderSkybox(material, camera);
    ASSERT_EQ("apply 0\ndraw 0 5040 stride 28\n", Log());
    // Orthographic cameras start from the identity.
    Matrix4x4f projection;
    projection.SetIdentity();
    // As the far distance grows without limit, these two depth terms of a perspective matrix
    // approach -1 and -2 * near. The 0.000001 held back keeps z / w just below 1, so the sky isn't
    // clipped at the far plane.
    projection.Get(2, 2) = -0.999999f;
    projection.Get(3, 2) = -1.0f;
    // The near distance used for the sky is 1 % of the camera's: 0.5 * 0.01 = 0.005.
    projection.Get(2, 3) = -1.999999f * (0.5f * 0.01f);
    // Left over from the identity; a perspective projection would have 0 here.
    projection.Get(3, 3) = 1.0f;
    Matrix4x4f world;
    world.SetTranslate(Vector3f(1, 2, 3));
    // Ten times the far distance: 10 * 40 = 400. The translation comes first, so the mesh is
    // scaled about the camera and not about the world origin.
    world.Scale(Vector3f(400.0f, 400.0f, 400.0f));
    for (int i = 0; i < 16; ++i)
    {
        // Compared exactly, without a tolerance, which is why the expected near term is written as
        // the product 0.5f * 0.01f and not as a rounded constant.
        EXPECT_EQ(projection.GetPtr()[i], m_Device.drawProjection.GetPtr()[i]) << "projection element " << i;
        EXPECT_EQ(world.GetPtr()[i], m_Device.drawWorld.GetPtr()[i]) << "world element " << i;
        EXPECT_EQ(projectionBefore.GetPtr()[i], m_Device.GetProjectionMatrix().GetPtr()[i]) << "restored " << i;
        EXPECT_EQ(before.GetPtr()[i], m_Device.GetWorldMatrix().GetPtr()[i]) << "restored world " << i;
    }

    // A perspective camera keeps its projection's first rows; the far plane still goes to infinity.
    camera.SetOrthographic(false);
    Skybox::RenderSkybox(material, camera);
    Matrix4x4f perspective;
    // 0.005 is again 1 % of the near distance. Only the x and y scales are taken from this matrix;
    // the depth terms are checked against the infinite-far values.
    camera.GetSkyboxProjectionMatrix(0.005f, perspective);
    EXPECT_EQ(perspective.Get(0, 0), m_Device.drawProjection.Get(0, 0));
    EXPECT_EQ(perspective.Get(1, 1), m_Device.drawProjection.Get(1, 1));
    EXPECT_EQ(-0.999999f, m_Device.drawProjection.Get(2, 2));
    EXPECT_EQ(-1.0f, m_Device.drawProjection.Get(3, 2));
    EXPECT_FLOAT_EQ(-1.999999f * 0.005f, m_Device.drawProjection.Get(2, 3));

    // Eyes of converging projections: the sky stays inside the far plane and the eye's projection
    // is left alone.
    struct ConvergingEyes : IVRDevice
    {
        bool GetDisableBackBufferMSAA() const override { return false; }
        void ApplyExpensiveQualitySettings() override {}
        // An active device is what makes the camera count as stereo, asserted below before
        // anything is drawn.
        bool GetActive() const override { return true; }
        bool GetIsParallelProjection() const override { return false; }
    } eyes;
    // The eyes object lives on this function's stack, so the previous device has to be put back
    // before the function ends.
    IVRDevice* savedVR = GetIVRDevice();
    SetIVRDevice(&eyes);
    ASSERT_TRUE(camera.GetStereoEnabled());
    Matrix4x4f eyeProjection;
    // Set directly on the device, as an eye's projection would be. The draw must use it unchanged,
    // which the last loop checks.
    eyeProjection.SetPerspective(70.0f, 1.0f, 0.1f, 50.0f);
    m_Device.SetProjectionMatrix(eyeProjection);
    Skybox::RenderSkybox(material, camera);
    SetIVRDevice(savedVR);
    // 0.57735026 is 1 / sqrt(3). A cube corner lies sqrt(3) times as far out as its half edge, so
    // a half edge of about 22.86 puts the corners at 39.6, 99 % of the far distance of 40. This
    // eye projection has a finite far plane, so the tenfold scale can't be used.
    const float inside = 40.0f * 0.99f * 0.57735026f;
    Matrix4x4f stereoWorld;
    stereoWorld.SetTranslate(Vector3f(1, 2, 3));
    stereoWorld.Scale(Vector3f(inside, inside, inside));
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(stereoWorld.GetPtr()[i], m_Device.drawWorld.GetPtr()[i]) << "stereo world element " << i;
        EXPECT_EQ(eyeProjection.GetPtr()[i], m_Device.drawProjection.GetPtr()[i]) << "eye projection " << i;
    }
}

// The sun built-ins: towards the sun with its colour, black while disabled, and the default
// direction without a sun.
TEST_F(SkyboxTest, TheSunGivesItsDirectionAndColourUnlessDisabledOrMissing)
{
    Camera& camera = MakeCamera();
    Skybox::SetupSun(camera, m_Device);
    EXPECT_EQ("(0 0 -1 0)", Vector("_WorldSpaceLightPos0")) << "no sun";
    EXPECT_EQ("(0 0 0 0)", Vector("_LightColor0")) << "no sun";

    GameObject& go = CreateGameObject("Sun", "Transform", "Light", nullptr);
    // Handed to the fixture's list of game objects, separate from the objects made by New.
    m_GameObjects.push_back(&go);
    go.QueryComponentTransform()->SetLocalEulerAngles(Vector3f(0, 90, 0));
    Light& sun = *go.QueryComponent<Light>();
    sun.SetLightType(kLightDirectional);
    sun.SetColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    sun.SetIntensity(1.0f);
    // The sun is found through the render settings by instance ID, so nothing changes until this
    // is set.
    m_Settings->SetSunInstanceID(sun.GetInstanceID());
    Skybox::SetupSun(camera, m_Device);
    // Turned 90 degrees about y, local -z points along world -x.
    EXPECT_EQ("(-1 0 0 0)", Vector("_WorldSpaceLightPos0"));
    EXPECT_EQ("(0.5 0.25 1 1)", Vector("_LightColor0"));
    // Disabling the sun affects only its colour: the direction is still written, and the expected
    // colour is 0 in alpha too.
    Skybox::s_DisableSun = 1;
    Skybox::SetupSun(camera, m_Device);
    EXPECT_EQ("(-1 0 0 0)", Vector("_WorldSpaceLightPos0"));
    EXPECT_EQ("(0 0 0 0)", Vector("_LightColor0")) << "disabled";
}

TEST_F(SkyboxTest, TheMeshesAreAUnitCubeInFaceOrderAndAUnitSphereOf5040Vertices)
{
    // Called with no buffer, the builder only reports how many vertices it needs; the second call
    // fills a buffer of that size.
    const int count = SkyboxGenerator::BuildCubemapSkyboxPositions(nullptr, 0);
    ASSERT_EQ(5040, count);
    std::vector<Vector3f> sphere(static_cast<size_t>(count));
    ASSERT_EQ(count, SkyboxGenerator::BuildCubemapSkyboxPositions(sphere.data(), count));
    int nearHorizon = 0;
    for (const Vector3f& p : sphere)
    {
        ASSERT_NEAR(1.0f, std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 1e-6f);
        // On a unit sphere a band between y = -0.25 and 0.25 covers a quarter of the area, so
        // evenly spread vertices would put about 1260 of 5040 here. The check below asks for more
        // than half.
        nearHorizon += std::fabs(p.y) <= 0.25f ? 1 : 0;
    }
    // The horizon passes make the band around the horizon the densest part.
    EXPECT_GT(nearHorizon, count / 2);
    // Every triangle keeps its outward-facing winding seen from inside (clockwise from outside).
    for (int t = 0; t + 2 < count; t += 3)
    {
        const Vector3f& a = sphere[size_t(t)];
        const Vector3f& b = sphere[size_t(t + 1)];
        const Vector3f& c = sphere[size_t(t + 2)];
        const Vector3f n = Cross(b - a, c - a);
        // a + b + c points outwards from the centre through the triangle, so a negative product
        // means the normal points inwards. Being strict, the test also rejects triangles without
        // area, whose normal is zero.
        ASSERT_LT(Dot(n, a + b + c), 0.0f) << "triangle " << t / 3;
    }

    // Face f's six vertices lie on its plane, in the order +z, -z, +x, -x, +y, -y.
    const SkyboxGenerator::SixFaceVertex* cube = SkyboxGenerator::GetSixFaceSkyboxVertices();
    // The axis is an index into the coordinates: 0 is x, 1 is y and 2 is z.
    const struct
    {
        int axis;
        float value;
    } planes[] = {{2, 1}, {2, -1}, {0, 1}, {0, -1}, {1, 1}, {1, -1}};
    for (int f = 0; f < 6; ++f)
        for (int v = 0; v < 6; ++v)
        {
            // The same 6 * f offset the draw calls use, so the mesh order and the pass order have
            // to agree.
            const SkyboxGenerator::SixFaceVertex& vertex = cube[6 * f + v];
            const float coords[3] = {vertex.x, vertex.y, vertex.z};
            EXPECT_EQ(planes[f].value, coords[planes[f].axis]) << "face " << f << " vertex " << v;
            EXPECT_EQ(0xFFFFFFFFu, vertex.color);
        }
    // The first triangle of face 0 runs (u, v) (0, 1), (1, 1), (1, 0).
    EXPECT_EQ(0.0f, cube[0].u);
    EXPECT_EQ(1.0f, cube[0].v);
    EXPECT_EQ(1.0f, cube[1].u);
    EXPECT_EQ(0.0f, cube[2].v);

    // Drawing uploads the sphere; a release makes the next draw upload it again.
    Material* material = NewSkyMaterial({"Always"});
    Skybox::RenderSkybox(material, MakeCamera());
    // The count is read after a draw, because drawing is what builds and uploads the sphere.
    EXPECT_EQ(5040, SkyboxGenerator::GetCubemapSkyboxVertexCount());
    SkyboxGenerator::ReleaseSkyboxVertexBuffers();
    s_SkyLog.clear();
    Skybox::RenderSkybox(material, MakeCamera());
    EXPECT_EQ("apply 0\ndraw 0 5040 stride 28\n", Log()) << "after a release";
}
} // namespace
