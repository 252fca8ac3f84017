// Drawing from scripts on the real runtime, against a device that keeps its matrices: immediate
// mesh draws and the pass they need, queued draws and their records, instanced counts, render
// buffer surfaces, frustum planes and random-write indices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Bindings/ScriptingShaderState.h"
#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/InstancedMeshIntermediateRenderer.h"
#include "Runtime/Cameras/IntermediateRenderer.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/RenderTextureMap.h"

namespace
{
// Calls the GfxDevice versions of the matrix accessors by name, stepping past whatever
// NullGfxDevice does with them. A matrix that is set can then be read back, which the view matrix
// test depends on: it compares the device's view before and after a draw.
class GraphicsMatrixDevice : public NullGfxDevice
{
public:
    void SetWorldMatrix(const Matrix4x4f& m) override { GfxDevice::SetWorldMatrix(m); }
    void SetViewMatrix(const Matrix4x4f& m) override { GfxDevice::SetViewMatrix(m); }
    const Matrix4x4f& GetWorldMatrix() const override { return GfxDevice::GetWorldMatrix(); }
    const Matrix4x4f& GetViewMatrix() const override { return GfxDevice::GetViewMatrix(); }
};

// Compares the sixteen floats exactly, with no tolerance. That suits a matrix that is saved and
// put back, since no arithmetic touches it; a matrix that had been inverted or multiplied on the
// way could fail here through rounding alone.
bool SameGraphicsMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        if (a.GetPtr()[i] != b.GetPtr()[i])
            return false;
    return true;
}

// Installs a device, raised capabilities and the render texture map in global state for the length
// of one test, and destroys the objects recorded in m_Objects afterwards. A test that creates an
// object by other means than Produce has to push it there itself, as the camera and light tests
// do.
class GraphicsBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function but not from this one, so
        // it is checked for here before anything global is changed.
        if (HasFatalFailure())
            return;
        // A copy taken before the reference below is written through, because the capabilities are
        // global and TearDown assigns this copy back.
        m_SavedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.maxRenderTextureSize = 4096;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        caps.npotRT = 1;
        // The random-write test relies on this value: indices 0 to 3 are in range, 4 is the first
        // one refused, and the number appears in the expected message.
        caps.maxRandomWriteTargets = 4;
        SetGfxDevice(&m_Device);
        // Has to be asked before Initialize, since afterwards the answer would be true either way.
        // TearDown cleans the map up only if this fixture was the one to start it.
        m_StartedMap = !RenderTextureMap::IsInitialized();
        RenderTextureMap::Initialize();
    }
    void TearDown() override
    {
        // The global references go first. The current camera, the queued renderers and the active
        // render texture may refer to objects in m_Objects, and would be left pointing at
        // destroyed ones if the loop below ran before these three calls.
        GetRenderManager().SetCurrentCamera(nullptr);
        GetGlobalIntermediateRenderers().Clear(0);
        RenderTexture::SetActive(nullptr);
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        if (m_StartedMap)
            RenderTextureMap::Cleanup();
        // The device is detached after the objects are destroyed, so a render texture that was
        // created on it is still released with it installed. It must be detached before the
        // fixture ends, because m_Device is a member and the global pointer would outlive it.
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }
    // Makes a native object of the given type, resets it to its defaults and hands its destruction
    // to TearDown. The caller gets a borrowed pointer and must not destroy the object, or it would
    // be destroyed twice.
    template<class T>
    T* Produce()
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        object->Reset();
        m_Objects.push_back(object);
        return object;
    }
    // A material whose shader has one drawable pass, made current as a script's SetPass does.
    MonoObject* MaterialWithCurrentPass()
    {
        // Built without Produce, which would call Reset; the parsed form is filled in by hand
        // below. The shader is recorded at once so that TearDown destroys it whatever happens
        // later in this function.
        Shader* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemShader, kCreateObjectDefault));
        m_Objects.push_back(shader);
        Lumivex::SerializedShader& stored = *shader->GetParsedForm();
        stored.m_Name = "Test/GraphicsBindingsPass";
        Lumivex::SerializedPass pass;
        // Bits 1 and 2 give a mask of 6 and match the two m_Programs entries filled below. Mask
        // and entries have to agree: setting a further bit would announce a program that has no
        // sub-program here.
        pass.m_ProgramMask = (1u << 1) | (1u << 2);
        pass.m_Programs[1].m_SubPrograms.resize(1);
        pass.m_Programs[2].m_SubPrograms.resize(1);
        Lumivex::SerializedSubShader subShader;
        subShader.m_Passes.push_back(pass);
        stored.m_SubShaders.push_back(subShader);
        // These two load steps come after the sub-shader and its pass are stored, so that they
        // work on the finished form. A pass added later would not have gone through them.
        shader->AwakeFromLoadThreaded();
        shader->CreateAndPostLoad();
        Material* material = Material::CreateMaterial(*shader, 0);
        m_Objects.push_back(material);
        MonoObject* wrapper = Scripting::ScriptingWrapperFor(material);
        int first = 0;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a pointer. If SetPass answers false the test is marked as
        // failed, yet the wrapper is still returned.
        EXPECT_TRUE(UnboxedResult<bool>(CallEngineMember(m_EngineImage, "Material", wrapper, "SetPass", {&first})));
        return wrapper;
    }
    // Calls a static member of the Graphics class, hence the null instance. Value types go in by
    // address and managed objects as themselves. The result holds the returned value and the
    // exception text, which is empty when nothing was raised.
    StaticCallResult Graphics(const char* method, std::vector<void*> arguments = {})
    {
        return CallEngineMember(m_EngineImage, "Graphics", nullptr, method, std::move(arguments));
    }
    // The mesh behind the wrapper has no vertices or indices, which is enough for tests that look
    // at argument checks and queueing.
    MonoObject* NewMeshWrapper() { return Scripting::ScriptingWrapperFor(Produce<Mesh>()); }

    GraphicsMatrixDevice m_Device;
    GraphicsCaps m_SavedCaps;
    bool m_StartedMap = false;
    std::vector<Object*> m_Objects;
};

TEST_F(GraphicsBindingsTest, DrawMeshNowNeedsACurrentPass)
{
    Matrix4x4f matrix = Matrix4x4f::identity;
    int subMesh = -1;
    LogCapture log;
    // No pass has been made current in this test, so the draw logs a message and returns without
    // raising, even though the mesh is valid.
    EXPECT_EQ("", Graphics("INTERNAL_CALL_Internal_DrawMeshNow2", {NewMeshWrapper(), &matrix, &subMesh}).exception);
    // A null mesh gives the same log line and no exception, which shows that the pass is checked
    // before the mesh is looked at.
    EXPECT_EQ("", Graphics("INTERNAL_CALL_Internal_DrawMeshNow2", {nullptr, &matrix, &subMesh}).exception);
    // Compares the whole list, so exactly two messages are expected, one for each call; an
    // additional message from either draw would fail as well.
    EXPECT_EQ(std::vector<std::string>(2, "DrawMesh requires material.SetPass before!"), LoggedMessages(log));
}

// A null mesh raised after the current camera's view had replaced the device's, which was never put back.
TEST_F(GraphicsBindingsTest, ANullMeshLeavesTheViewMatrixAsItWas)
{
    // Without a current pass the draw would stop at its log message before it reached the view
    // matrix, and the comparisons below would hold without testing anything. The returned wrapper
    // is not needed here.
    MaterialWithCurrentPass();
    GameObject& holder = CreateGameObjectWithHideFlags("GB Camera", true, 0, "Transform", "Camera", nullptr);
    m_Objects.push_back(&holder);
    Camera* camera = holder.QueryComponent<Camera>();
    ASSERT_NE(nullptr, camera);
    Matrix4x4f cameraView = Matrix4x4f::identity;
    // The camera's translation (0, 0, -25) differs from the (3, 4, 5) put on the device below, so
    // a view left over from the camera cannot be mistaken for the restored one.
    cameraView.SetTranslate(Vector3f(0, 0, -25));
    camera->SetWorldToCameraMatrix(cameraView);
    GetRenderManager().SetCurrentCamera(camera);
    Matrix4x4f before = Matrix4x4f::identity;
    before.SetTranslate(Vector3f(3, 4, 5));
    m_Device.SetViewMatrix(before);

    Matrix4x4f matrix = Matrix4x4f::identity;
    int subMesh = -1;
    // With a pass current, the null mesh does raise, unlike in the test above where the missing
    // pass was noticed first.
    EXPECT_EQ("NullReferenceException",
              Graphics("INTERNAL_CALL_Internal_DrawMeshNow2", {nullptr, &matrix, &subMesh}).exception);
    EXPECT_TRUE(SameGraphicsMatrix(before, m_Device.GetViewMatrix()));
    // A mesh with nothing uploaded draws nothing and still gives the view back.
    EXPECT_EQ("", Graphics("INTERNAL_CALL_Internal_DrawMeshNow2", {NewMeshWrapper(), &matrix, &subMesh}).exception);
    EXPECT_TRUE(SameGraphicsMatrix(before, m_Device.GetViewMatrix()));
}

TEST_F(GraphicsBindingsTest, QueuedDrawsCarryTheScriptsRecord)
{
    Material* material = Produce<Material>();
    Mesh* nativeMesh = Produce<Mesh>();
    // Three sub-meshes make the index 2 used below a valid one, the last.
    nativeMesh->SetSubMeshCount(3, false);
    MonoObject* mesh = Scripting::ScriptingWrapperFor(nativeMesh);
    IntermediateRenderers& queued = GetGlobalIntermediateRenderers();
    // Renderers may already be queued, so the checks work from this count: the first draw is
    // expected at index before and the second at before + 1.
    const size_t before = queued.GetRendererCount();
    // Through the managed call, which lays the record out: every field must land where it is read.
    Matrix4x4f matrix = Matrix4x4f::identity;
    matrix.SetTranslate(Vector3f(7, 8, 9));
    // The layer and sub-mesh differ from each other and from those of the second draw (3 and 1),
    // so a field read from the wrong offset shows up as a wrong number.
    int layer = 9, subMesh = 2, castShadows = 1;
    bool receive = true, lightProbes = true;
    EXPECT_EQ("", Graphics("DrawMesh", {mesh, &matrix, Scripting::ScriptingWrapperFor(material), &layer, nullptr,
                                        &subMesh, nullptr, &castShadows, &receive, nullptr, &lightProbes})
                      .exception);
    // The record as the managed side sends it with a probe anchor.
    struct Record
    {
        int32_t layer, subMesh;
        float matrix[16];
        int32_t castShadows, receiveShadows, anchor;
        // In order: layer 3, sub-mesh 1, the identity matrix, no shadows cast or received, probe
        // anchor 12345, light probes off and three padding bytes. The anchor is a bare instance
        // ID, and no object with that ID is created here.
        uint8_t useLightProbes, padding[3];
    } record = {3, 1, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0, 0, 12345, 0, {0, 0, 0}};
    // Two ints, sixteen floats, three ints, one byte and three padding bytes: 8 + 64 + 12 + 1 + 3
    // = 88. The assertion catches a changed size but not two swapped fields of the same size; the
    // distinct values checked below are there for that.
    static_assert(sizeof(Record) == 88, "the managed record's size");
    // Calls the internal method directly with a hand-made record and a null material, and the draw
    // is still queued.
    EXPECT_EQ("", Graphics("Internal_DrawMeshMatrix", {&record, nullptr, nullptr, mesh, nullptr}).exception);
    // An ASSERT, because the two lines below index the nodes at before and before + 1 and would
    // read past the end if a draw had been dropped.
    ASSERT_EQ(before + 2, queued.GetRendererCount());
    const auto* drawn = static_cast<const MeshIntermediateRenderer*>(queued.GetSceneNodes()[before].renderer);
    const auto* anchored = static_cast<const MeshIntermediateRenderer*>(queued.GetSceneNodes()[before + 1].renderer);
    EXPECT_EQ(9, drawn->GetLayer());
    EXPECT_EQ(2, drawn->GetSubsetIndex(0));
    EXPECT_EQ(material->GetInstanceID(), drawn->GetMaterial(0));
    // The managed call took a bool, and true arrives in the renderer as usage 1.
    EXPECT_EQ(1, drawn->GetLightProbeUsage());
    // The non-zero anchor changes the reflection probe usage to 3, although the record has no
    // field for that usage. The first draw passed a null anchor, so its ID stays 0.
    EXPECT_EQ(3, anchored->GetReflectionProbeUsage());
    EXPECT_EQ(12345, anchored->GetProbeAnchorInstanceID());
    EXPECT_EQ(0, drawn->GetProbeAnchorInstanceID());
    EXPECT_EQ(3, anchored->GetLayer());
    EXPECT_EQ(1, anchored->GetSubsetIndex(0));
    // Without an anchor or light probes the renderer keeps the usages it was made with.
    const MeshIntermediateRenderer* fresh =
        AddMeshIntermediateRenderer(Matrix4x4f::identity, nullptr, 0, 0, 0, false, 0, nullptr);
    // Compared with a newly made renderer instead of fixed numbers, so the test does not depend on
    // what the defaults are. Each draw is checked on the feature it left out: the first had no
    // anchor, the second no light probes. The new renderer is added after the count was checked
    // and so cannot upset it.
    EXPECT_EQ(fresh->GetReflectionProbeUsage(), drawn->GetReflectionProbeUsage());
    EXPECT_EQ(fresh->GetLightProbeUsage(), anchored->GetLightProbeUsage());
}

// A script's instance count was passed on without a look at the matrices it claims to cover.
TEST_F(GraphicsBindingsTest, InstancedCountsBeyondTheMatricesOrTheLimitAreRefusedFirst)
{
    MonoObject* mesh = NewMeshWrapper();
    MonoObject* material = Scripting::ScriptingWrapperFor(Produce<Material>());
    MonoArray* matrices = ManagedArrayOf(EngineClass("Matrix4x4"), std::vector<Matrix4x4f>(4, Matrix4x4f::identity));
    // Long enough that a count of 1024 fits the array, leaving the limit of 1023 as the sole
    // reason to refuse it.
    MonoArray* many = ManagedArrayOf(EngineClass("Matrix4x4"), std::vector<Matrix4x4f>(1100, Matrix4x4f::identity));
    const size_t before = GetGlobalIntermediateRenderers().GetRendererCount();
    struct Case
    {
        MonoArray* matrices;
        int count;
    };
    // In turn: one more than the four matrices, a negative count, one over the limit with enough
    // matrices, and a count whose size in bytes overflows 32 bits. At 64 bytes a matrix, 2^30 of
    // them take 2^36 bytes, which would wrap to 0 in a 32-bit product.
    for (const Case& c : {Case{matrices, 5}, Case{matrices, -1}, Case{many, 1024}, Case{matrices, 1 << 30}})
    {
        int subMesh = 0, count = c.count, castShadows = 0, layer = 0;
        bool receive = false;
        const std::string raised =
            Graphics("Internal_DrawMeshInstanced",
                     {mesh, &subMesh, material, c.matrices, &count, nullptr, &castShadows, &receive, &layer, nullptr})
                .exception;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. It leaves the rest of the message open, and the full text is printed on failure.
        EXPECT_EQ(0u, raised.rfind("ArgumentException: Count must be in the range of 0 to 1023", 0)) << raised;
    }
    // None of the four refused calls may have queued a renderer before it raised.
    EXPECT_EQ(before, GetGlobalIntermediateRenderers().GetRendererCount());
    int subMesh = 0, count = 4, castShadows = 0, layer = 0;
    bool receive = false;
    // The count of 4 is valid this time, so the refusal comes from the null mesh.
    EXPECT_EQ("NullReferenceException",
              Graphics("Internal_DrawMeshInstanced", {nullptr, &subMesh, material, matrices, &count, nullptr,
                                                      &castShadows, &receive, &layer, nullptr})
                  .exception);
    // One instanced renderer carries all four matrices and the block's values as they were.
    MonoObject* exception = nullptr;
    MonoObject* block =
        scripting_object_new_and_invoke_default_constructor(EngineClass("MaterialPropertyBlock"), &exception);
    ASSERT_NE(nullptr, block);
    // The native sheet behind the managed block. Writing to it directly sets the value without a
    // further managed call.
    ShaderPropertySheet* blockSheet = NativeValueOf<ShaderPropertySheet>(block);
    ASSERT_NE(nullptr, blockSheet);
    const Lumivex::FastPropertyName tint("_InstancedTint");
    blockSheet->SetFloat(tint, 0.75F);
    EXPECT_EQ("", Graphics("Internal_DrawMeshInstanced", {mesh, &subMesh, material, matrices, &count, block,
                                                          &castShadows, &receive, &layer, nullptr})
                      .exception);
    // The block is changed after the draw. The renderer must still hold 0.75 further down, which
    // proves that the draw copied the values and did not keep a reference to the block's sheet.
    blockSheet->SetFloat(tint, 0.25F);
    // Four matrices add one renderer, not four. The count also shows that the call with the null
    // mesh queued nothing.
    ASSERT_EQ(before + 1, GetGlobalIntermediateRenderers().GetRendererCount());
    auto* instanced = dynamic_cast<InstancedMeshIntermediateRenderer*>(
        GetGlobalIntermediateRenderers().GetSceneNodes()[before].renderer);
    // The dynamic cast gives null if the draw was queued as an ordinary mesh renderer, so this
    // checks the renderer's type as well as guarding the uses below.
    ASSERT_NE(nullptr, instanced);
    const ShaderPropertySheet& sheet = instanced->GetInstanceData().sheet;
    const int world =
        sheet.FindProperty(Lumivex::FastPropertyName("tavlo_ObjectToWorldArray"), ShaderPropertySheet::kMatrix);
    // The lookup result is used as an index in the next line, so a negative one has to stop the
    // test here.
    ASSERT_GE(world, 0);
    EXPECT_EQ(4, sheet.GetMatrixArray(world).size);
    const int copied = sheet.FindProperty(tint, ShaderPropertySheet::kFloat);
    ASSERT_GE(copied, 0);
    EXPECT_EQ(0.75F, *sheet.GetFloatValue(copied));
    // Scripts are told the same limit that the refusals above enforce, so a script that splits its
    // draws by this number stays within it.
    EXPECT_EQ(1023, UnboxedResult<int>(Graphics("Internal_GetMaxDrawMeshInstanceCount")));
}

// The load and store actions were read and written through whatever surface pointer the script's buffer held.
TEST_F(GraphicsBindingsTest, RenderBufferSurfacesMustBelongToTheirTexture)
{
    RenderTexture* texture = Produce<RenderTexture>();
    texture->SetWidth(16);
    texture->SetHeight(16);
    // The surfaces compared below are those of a created texture, so the test stops here if
    // creation fails.
    ASSERT_TRUE(texture->Create());
    RenderTexture* other = Produce<RenderTexture>();
    other->SetWidth(16);
    other->SetHeight(16);
    ASSERT_TRUE(other->Create());
    RenderSurfaceBase stray;
    struct Case
    {
        int instanceID;
        RenderSurfaceBase* surface;
    };
    // In turn: a surface that belongs to no texture, the surface of a different texture, a real
    // texture surface under ID 0, and a null surface. The second and third pointers are valid in
    // themselves, so a check that merely looks for a known surface would let them through; ID and
    // pointer have to match.
    const Case refused[] = {{texture->GetInstanceID(), &stray},
                            {texture->GetInstanceID(), other->GetColorSurfaceHandle().object},
                            {0, texture->GetColorSurfaceHandle().object},
                            {texture->GetInstanceID(), nullptr}};
    for (const Case& c : refused)
    {
        ScriptingRenderBuffer buffer;
        buffer.m_RenderTextureInstanceID = c.instanceID;
        buffer.m_BufferPtr = c.surface;
        // Differs from the 0 that the stray surface is expected to keep, so a write that slipped
        // through would be visible.
        int action = 2;
        EXPECT_EQ("ArgumentException: RenderBuffer does not name a surface of its render texture or the screen.",
                  CallEngineMember(m_EngineImage, "RenderBufferHelper", nullptr, "SetLoadAction", {&buffer, &action})
                      .exception);
        intptr_t pointer = 0;
        EXPECT_EQ("ArgumentException: RenderBuffer does not name a surface of its render texture or the screen.",
                  CallEngineMember(m_EngineImage, "RenderBufferHelper", nullptr,
                                   "INTERNAL_CALL_GetNativeRenderBufferPtr", {&buffer, &pointer})
                      .exception);
    }
    // The exception alone would not show when the check ran. The untouched 0 shows that the
    // surface was refused before the action was written to it.
    EXPECT_EQ(0, stray.loadAction);
    ScriptingRenderBuffer genuine;
    genuine.m_RenderTextureInstanceID = texture->GetInstanceID();
    genuine.m_BufferPtr = texture->GetColorSurfaceHandle().object;
    int action = 2;
    EXPECT_EQ("", CallEngineMember(m_EngineImage, "RenderBufferHelper", nullptr, "SetStoreAction", {&genuine, &action})
                      .exception);
    // Read once straight from the native surface and once through the script getter, so a setter
    // and getter that agreed on the wrong field would still be caught.
    EXPECT_EQ(2, genuine.m_BufferPtr->storeAction);
    EXPECT_EQ(2, UnboxedResult<int>(
                     CallEngineMember(m_EngineImage, "RenderBufferHelper", nullptr, "GetStoreAction", {&genuine})));
    // The texture ID is left as constructed. Paired with the device's own back buffer surface this
    // names the screen, which is accepted without a render texture.
    ScriptingRenderBuffer screen;
    screen.m_BufferPtr = m_Device.GetBackBufferColorSurface().object;
    EXPECT_EQ("", CallEngineMember(m_EngineImage, "RenderBufferHelper", nullptr, "GetLoadAction", {&screen}).exception);
}

// Six planes were written into whatever array the script passed.
TEST_F(GraphicsBindingsTest, GeometryArraysAreCheckedBeforeUse)
{
    Matrix4x4f projection;
    // An orthographic box two units wide and high, with near 0.5 and far 10. The view looks down
    // negative z, so it covers z from -0.5 to -10: the box at z = -2 lies inside and the one at z
    // = 50 is behind the viewer.
    projection.SetOrtho(-1, 1, -1, 1, 0.5f, 10);
    // An empty array and one that is a single plane short; both must be refused, whatever the
    // projection.
    for (int length : {0, 5})
    {
        MonoArray* planes = ManagedArrayOf(EngineClass("Plane"), std::vector<Plane>(size_t(length)));
        EXPECT_EQ("ArgumentException: Planes array must be of length 6.",
                  CallEngineMember(m_EngineImage, "GeometryUtility", nullptr, "INTERNAL_CALL_Internal_ExtractPlanes",
                                   {planes, &projection})
                      .exception);
    }
    MonoObject* planes =
        CallEngineMember(m_EngineImage, "GeometryUtility", nullptr, "CalculateFrustumPlanes", {&projection}).value;
    // Stops the test if the array is not six planes long, because the same array is handed to the
    // box tests below.
    ASSERT_EQ(6u, ArrayResult<Plane>(planes).size());
    AABB inside(Vector3f(0, 0, -2), Vector3f(0.1f, 0.1f, 0.1f));
    AABB outside(Vector3f(0, 0, 50), Vector3f(0.1f, 0.1f, 0.1f));
    EXPECT_TRUE(UnboxedResult<bool>(CallEngineMember(m_EngineImage, "GeometryUtility", nullptr,
                                                     "INTERNAL_CALL_TestPlanesAABB", {planes, &inside})));
    EXPECT_FALSE(UnboxedResult<bool>(CallEngineMember(m_EngineImage, "GeometryUtility", nullptr,
                                                      "INTERNAL_CALL_TestPlanesAABB", {planes, &outside})));
    Matrix4x4f identity = Matrix4x4f::identity;
    AABB bounds;
    // The expected text holds a line break, since the message names the parameter on a second
    // line.
    EXPECT_EQ("ArgumentNullException: Value cannot be null.\nParameter name: positions",
              CallEngineMember(m_EngineImage, "GeometryUtility", nullptr, "INTERNAL_CALL_CalculateBounds",
                               {nullptr, &identity, &bounds})
                  .exception);
    // An empty array has no point to build bounds from and gets an error of its own, distinct from
    // the one for null.
    EXPECT_EQ("ArgumentException: Zero-sized array is not allowed.",
              CallEngineMember(m_EngineImage, "GeometryUtility", nullptr, "INTERNAL_CALL_CalculateBounds",
                               {ManagedArrayOf(EngineClass("Vector3"), std::vector<Vector3f>()), &identity, &bounds})
                  .exception);
}

TEST_F(GraphicsBindingsTest, RandomWriteIndicesAndCombinedIndices)
{
    MonoObject* texture = Scripting::ScriptingWrapperFor(Produce<RenderTexture>());
    // One index below the range and two above it. With four targets, 4 is the first index past the
    // end, and a comparison that was off by one would accept it.
    for (int index : {-1, 4, 9})
    {
        const std::string expected = index < 0 ? "IndexOutOfRangeException: index must be positive"
                                               : "IndexOutOfRangeException: index (" + std::to_string(index) +
                                                     ") must be less than the number of random write targets (4)";
        EXPECT_EQ(expected, Graphics("Internal_SetRandomWriteTargetRT", {&index, texture}).exception);
    }
    // Index 1 is within range, so the null buffer is what the call objects to.
    int index = 1;
    bool preserve = false;
    EXPECT_EQ("NullReferenceException: GetRef",
              Graphics("Internal_SetRandomWriteTargetBuffer", {&index, nullptr, &preserve}).exception);

    Mesh* combined = Produce<Mesh>();
    // Made readable first, so that finding it unreadable at the end shows a change made by the
    // call.
    combined->SetIsReadable(true);
    MonoArray* noSubMeshes = scripting_array_new(GetScriptingManager().GetCommonClasses().int32, 4, 0);
    // Here the index array is given and the mesh is null; the next call turns this round. A null
    // mesh is an error, while a null array is accepted.
    const std::string refused = CallEngineMember(m_EngineImage, "StaticBatchingUtility", nullptr,
                                                 "InternalCombineIndices", {noSubMeshes, nullptr})
                                    .exception;
    EXPECT_EQ(0u, refused.rfind("ArgumentNullException", 0)) << refused;
    EXPECT_EQ("", CallEngineMember(m_EngineImage, "StaticBatchingUtility", nullptr, "InternalCombineIndices",
                                   {nullptr, Scripting::ScriptingWrapperFor(combined)})
                      .exception);
    // Even with no indices to combine, the call takes script access away from the mesh and marks
    // its indices to be kept.
    EXPECT_FALSE(combined->CanAccessFromScript());
    EXPECT_TRUE(combined->GetKeepIndices());
}

// Blits through a material dropped the material, its pass and the multi-tap offsets and copied
// the source as a plain blit does.
TEST_F(GraphicsBindingsTest, MaterialBlitsDrawThroughTheMaterialAndItsPass)
{
    // The shader has a single pass, so 0 is the one valid pass number for this material.
    MonoObject* material = MaterialWithCurrentPass();
    Material* native = static_cast<Material*>(Scripting::GetCachedPtrFromScriptingWrapper(material));
    // The name is set because the expected log message quotes it.
    native->SetName("Blitter");
    RenderTexture* source = Produce<RenderTexture>();
    source->SetWidth(8);
    source->SetHeight(8);
    MonoObject* from = Scripting::ScriptingWrapperFor(source);
    {
        LogCapture log;
        int pass = 5;
        // A pass number out of range is logged and does not raise, in contrast to the null
        // material further down.
        EXPECT_EQ("", Graphics("Blit", {from, nullptr, material, &pass}).exception);
        EXPECT_EQ(std::vector<std::string>{"Invalid pass number (5) for Graphics.Blit (Material \"Blitter\" with 1 "
                                           "passes)"},
                  LoggedMessages(log));
    }
    MonoArray* offsets = ManagedArrayOf(EngineClass("Vector2"), std::vector<Vector2f>{Vector2f(2, -4), Vector2f(1, 1)});
    EXPECT_EQ("", Graphics("BlitMultiTap", {from, nullptr, material, offsets}).exception);
    // The first offset, (2, -4), arrives in the red and green channels as it was given, not scaled
    // by the size of the 8 by 8 source. This also shows that the offsets were set on the material
    // itself.
    const ColorRGBAf blur = native->GetColor(Lumivex::FastPropertyName("_BlurOffsets"));
    EXPECT_EQ(2.0f, blur.r);
    EXPECT_EQ(-4.0f, blur.g);
    // Pass 0 would be valid for the material above, so the null material is the reason for the
    // exception.
    int pass = 0;
    EXPECT_EQ("ArgumentException: material is null", Graphics("Blit", {from, nullptr, nullptr, &pass}).exception);
    EXPECT_EQ("ArgumentException: offsets is null",
              Graphics("Internal_BlitMultiTap", {from, nullptr, material, nullptr}).exception);
}

// The script's vertex lights were dropped: nothing reached the pass context.
TEST_F(GraphicsBindingsTest, VertexLightsFromScriptsSkipNullElements)
{
    GameObject& holder = CreateGameObjectWithHideFlags("GB Light", true, 0, "Transform", "Light", nullptr);
    m_Objects.push_back(&holder);
    Light* light = holder.QueryComponent<Light>();
    ASSERT_NE(nullptr, light);
    light->SetLightType(kLightPoint);
    light->SetColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    light->SetIntensity(1.0f);
    // Two elements, of which the first is left null, as a new managed array starts out zeroed. The
    // light goes into element 1.
    MonoArray* lights = scripting_array_new(EngineClass("Light"), sizeof(void*), 2);
    Scripting::SetScriptingArrayObjectElementImpl(lights, 1, Scripting::ScriptingWrapperFor(light));
    EXPECT_EQ("", Graphics("SetupVertexLights", {lights}).exception);
    // Looks the parameter up by name and reads its current value from the device. If the name is
    // unknown, the result is a vector of -9s, which matches none of the expected values, so no
    // negative index reaches the device.
    const auto builtin = [](const char* name)
    {
        int index = -1;
        EXPECT_TRUE(IsVectorBuiltinParam(name, &index)) << name;
        return index >= 0 ? GetGfxDevice().GetBuiltinParamValues().GetVectorParam(index) : Vector4f(-9, -9, -9, -9);
    };
    // Counts the lights that were set up, 1, and not the array's length, 2.
    EXPECT_EQ(1.0f, builtin("tavlo_VertexLightParams").x);
    // Taken from the light's own data instead of the colour set above, so whatever the light does
    // to its colour and intensity is contained in the expected value too.
    const ColorRGBAf expected = light->GetLightData().m_VertexLight.color;
    // The light was element 1 of the array but lands in slot 0: the null is skipped and leaves no
    // gap. Slot 1 is then black.
    EXPECT_EQ(Vector4f(expected.r, expected.g, expected.b, 1.0f), builtin("tavlo_LightColor0"));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), builtin("tavlo_LightColor1"));
    // A null array counts as no lights and does not raise; the count returns to 0 instead of
    // keeping the 1 from the previous call.
    EXPECT_EQ("", Graphics("SetupVertexLights", {nullptr}).exception);
    EXPECT_EQ(0.0f, builtin("tavlo_VertexLightParams").x);
}
} // namespace
