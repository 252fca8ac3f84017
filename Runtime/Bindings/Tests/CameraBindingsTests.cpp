// The camera calls on the real runtime: the group's table, the checks made on script-given arrays
// before the camera is looked at, flags and matrices as the camera really uses them, and the oblique
// projection a script asks for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Bindings/Tests/BindingCallSupport.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Runs the camera's script calls inside a real managed runtime and compares what a script gets
// back with the native camera behind the same wrapper. SetUp builds one camera with a fixed view
// and projection and fetches its wrapper; Call finds a managed method by name and argument count,
// invokes it and turns a raised exception into text. Tests about the order of checks destroy the
// camera but keep the wrapper: an argument error that still appears must have been found before
// the camera was looked up.
class CameraBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        // A fatal assertion in the base class only returns from its own function, so this check
        // keeps the camera from being made on a runtime that did not start.
        if (HasFatalFailure())
            return;
        // A camera without a game object: its view is set explicitly so nothing asks for a transform.
        m_Camera = static_cast<Camera*>(Object::Produce(TypeOf<Camera>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Camera->Reset();
        Matrix4x4f view;
        view.SetIdentity();
        // Element 14 is row 2 of column 3 in this column-major matrix, so a world point at the
        // origin lands at z = -5 in view space, in front of a camera that looks down negative z.
        view[14] = -5.0f;
        m_Camera->SetWorldToCameraMatrix(view);
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
        m_Camera->SetProjectionMatrix(projection);
        m_Wrapper = Scripting::ScriptingWrapperFor(m_Camera);
        ASSERT_NE(nullptr, m_Wrapper);
    }
    void TearDown() override
    {
        // Null when DestroyedWrapper has already destroyed the camera or SetUp stopped early; the
        // guard prevents a second destruction.
        if (m_Camera != nullptr)
            DestroySingleObject(m_Camera);
    }

    // An instance member of TavloEngine.Camera called on the given wrapper as a script would.
    StaticCallResult Call(MonoObject* self, const char* method, std::vector<void*> arguments = {})
    {
        StaticCallResult result;
        MonoClass* klass = EngineClass("Camera");
        EXPECT_NE(nullptr, klass);
        // The length of the argument list takes part in the lookup: an empty list finds a getter,
        // one element a setter. A wrong number of arguments therefore shows up as a missing
        // method.
        const ScriptingMethodMono found = scripting_class_get_method_from_name(klass, method, int(arguments.size()));
        EXPECT_NE(nullptr, found.method) << method;
        // The expectations above do not leave the function, and a fatal assertion needs a void
        // one, so the missing case returns an empty result by hand.
        if (klass == nullptr || found.method == nullptr)
            return result;
        MonoObject* exception = nullptr;
        // Value types are passed as pointers to their storage and reference types as the object
        // itself, so the callers' locals must stay alive until this returns.
        result.value = scripting_method_invoke(found, self, arguments.data(), &exception);
        if (exception != nullptr)
        {
            StackTraceInfo info;
            scripting_stack_trace_info_for(exception, info);
            // Just the condition text is kept. An empty string in the result means that nothing
            // was raised.
            result.exception = info.condition;
        }
        return result;
    }
    Matrix4x4f MatrixResult(const StaticCallResult& result)
    {
        Matrix4x4f matrix;
        EXPECT_NE(nullptr, result.value);
        // The matrix comes back boxed. Its floats are copied out so that the result does not
        // depend on a managed object the collector may free.
        if (result.value != nullptr)
            memcpy(matrix.m_Data, scripting_object_unbox(result.value), sizeof(matrix.m_Data));
        return matrix;
    }
    // Leaves what a script holds after its camera is gone: a live wrapper with no native object.
    // The member is cleared so that TearDown skips it, and a test must not dereference m_Camera
    // afterwards.
    MonoObject* DestroyedWrapper()
    {
        DestroySingleObject(m_Camera);
        m_Camera = nullptr;
        return m_Wrapper;
    }

    Camera* m_Camera = nullptr;
    MonoObject* m_Wrapper = nullptr;
};

// Reduces the list of registered calls to the camera's own and checks the count and several
// places, so a call added, dropped or moved shows up as a shifted name.
TEST_F(CameraBindingsTest, TheGroupRegistersItsCallsInTableOrderWithoutTheClosingNull)
{
    std::vector<std::string> camera;
    // With position 0, rfind can match only at the start, so a name that holds the text further in
    // is not taken.
    for (const std::string& name : GetRegisteredInternalCallNames())
        if (name.rfind("TavloEngine.Camera::", 0) == 0)
            camera.push_back(name.substr(strlen("TavloEngine.Camera::")));
    // Fatal because the places below index up to 126, the last of 127 names.
    ASSERT_EQ(127u, camera.size());
    struct Place
    {
        size_t index;
        const char* name;
    };
    for (const Place& place :
         {Place{0, "get_fieldOfView"}, Place{26, "get_PreviewCullingLayer"}, Place{38, "SetTargetBuffersMRTImpl"},
          Place{78, "INTERNAL_CALL_CalculateFrustumCornersInternal"},
          Place{103, "INTERNAL_CALL_CalculateObliqueMatrix"}, Place{104, "get_main"},
          Place{126, "INTERNAL_CALL_RaycastTry2D"}})
        EXPECT_EQ(place.name, camera[place.index]) << place.index;
}

TEST_F(CameraBindingsTest, CallsWithoutACameraRaiseButThePreviewLayerNeedsNone)
{
    EXPECT_EQ(31, UnboxedResult<int>(
                      CallEngineStatic(m_EngineImage, "TavloEngine", "Camera", "get_PreviewCullingLayer", 0, nullptr)));
    // One argument is passed and it is a null camera, which differs from passing no arguments at
    // all.
    void* none[] = {nullptr};
    EXPECT_EQ("NullReferenceException",
              CallEngineStatic(m_EngineImage, "TavloEngine", "Camera", "INTERNAL_CALL_ResetAspect", 1, none).exception);
    // The second way to have no camera: the wrapper is real but its native object is destroyed.
    // Both ways give the same exception text.
    EXPECT_EQ("NullReferenceException", Call(DestroyedWrapper(), "get_depth").exception);
}

// A camera takes another's settings; a missing source is logged before the camera itself is looked at
// and changes nothing. Every object passes the filter, even with no camera behind the call.
TEST_F(CameraBindingsTest, CopyFromTakesAnotherCamerasSettingsAndEveryObjectPassesTheFilter)
{
    // This camera does not belong to the fixture, so the test destroys it itself at the end.
    Camera& other = *static_cast<Camera*>(Object::Produce(TypeOf<Camera>(), 0, kMemDefault, kCreateObjectDefault));
    other.Reset();
    // The fixture sets neither the field of view nor the depth of its own camera, so reading 33
    // and 7 back from it means that they were copied.
    other.SetFov(33.0f);
    other.SetDepth(7.0f);
    MonoObject* otherWrapper = Scripting::ScriptingWrapperFor(&other);
    EXPECT_EQ("", Call(m_Wrapper, "CopyFrom", {otherWrapper}).exception);
    EXPECT_EQ(33.0f, UnboxedResult<float>(Call(m_Wrapper, "get_fieldOfView")));
    EXPECT_EQ(7.0f, UnboxedResult<float>(Call(m_Wrapper, "get_depth")));
    {
        LogCapture log;
        EXPECT_EQ("", Call(DestroyedWrapper(), "CopyFrom", {nullptr}).exception);
        // The expected text is 36 characters long; cutting the log there ignores whatever the
        // logger appends.
        EXPECT_EQ("Camera to copy from must not be null", log.Text().substr(0, 36));
    }
    // With a usable source the argument check passes and the destroyed camera is what fails.
    EXPECT_EQ("NullReferenceException", Call(DestroyedWrapper(), "CopyFrom", {otherWrapper}).exception);
    EXPECT_TRUE(UnboxedResult<bool>(Call(DestroyedWrapper(), "IsFiltered", {nullptr})));
    DestroySingleObject(&other);
}

// Rendering into a cubemap was refused as unsupported; a missing target is now the camera's error.
TEST_F(CameraBindingsTest, RenderingIntoNoCubemapLogsAndAnswersFalse)
{
    int mask = 63;
    // Both target kinds must give the same message. The log is captured anew for each, so the
    // second call cannot pass on the text of the first.
    for (const char* call : {"Internal_RenderToCubemapRT", "Internal_RenderToCubemapTexture"})
    {
        LogCapture log;
        const StaticCallResult result = Call(m_Wrapper, call, {nullptr, &mask});
        // A missing target raises nothing: the script learns of it from the false result and the
        // log.
        EXPECT_EQ("", result.exception) << call;
        EXPECT_FALSE(UnboxedResult<bool>(result)) << call;
        EXPECT_NE(std::string::npos, log.Text().find("A valid Cubemap texture or render texture must be provided"))
            << log.Text();
    }
}

TEST_F(CameraBindingsTest, HdrReadsWhatTheCameraReallyUsesAndFlagsStoreOne)
{
    // A managed bool arrives as one byte, and a non-zero byte other than 1 must still switch the
    // flag on.
    uint8_t on = 2;
    EXPECT_EQ("", Call(m_Wrapper, "set_hdr", {&on}).exception);
    EXPECT_TRUE(m_Camera->GetHDR());
    // Deferred shading without mixed bit depth targets rules HDR out.
    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are shared by the whole process, so they are copied here and put back once
    // the HDR checks are done.
    const GraphicsCaps saved = caps;
    caps.hasDeferredShading = true;
    caps.hasMixedBitDepthRenderTargets = false;
    m_Camera->SetRenderingPath(3);
    // Also guards the read of the first warning below, which needs at least one entry.
    ASSERT_FALSE(m_Camera->GetHDRWarnings().empty());
    // The flag was set to true above and not cleared, yet the getter answers false: it reports
    // whether HDR is in use, not what was stored.
    EXPECT_FALSE(UnboxedResult<bool>(Call(m_Wrapper, "get_hdr")));

    MonoArray* warnings = reinterpret_cast<MonoArray*>(Call(m_Wrapper, "GetHDRWarnings").value);
    ASSERT_NE(nullptr, warnings);
    ASSERT_EQ(m_Camera->GetHDRWarnings().size(), scripting_array_length(warnings));
    EXPECT_EQ(m_Camera->GetHDRWarnings()[0], MonoStringToCpp(reinterpret_cast<MonoString*>(
                                                 *Scripting::GetScriptingArrayObjectElementImpl(warnings, 0))));
    // Giving back this one capability turns the answer true without another set_hdr, so the stored
    // flag must have survived.
    caps.hasMixedBitDepthRenderTargets = true;
    EXPECT_TRUE(UnboxedResult<bool>(Call(m_Wrapper, "get_hdr")));
    caps = saved;

    for (const char* property : {"useOcclusionCulling", "layerCullSpherical", "clearStencilAfterLightingPass",
                                 "useJitteredProjectionMatrixForTransparentRendering", "orthographic"})
    {
        // 0x80 is the telling value: stored as it came it would read back as 128, and cut to its
        // lowest bit as 0. The expected result is 1.
        for (uint8_t byte : {uint8_t(0), uint8_t(1), uint8_t(0x80)})
        {
            uint8_t value = byte;
            Call(m_Wrapper, (std::string("set_") + property).c_str(), {&value});
            MonoObject* got = Call(m_Wrapper, (std::string("get_") + property).c_str()).value;
            ASSERT_NE(nullptr, got);
            // The boxed byte is compared as a number, since reading it as a bool would hide a
            // value other than 0 or 1.
            EXPECT_EQ(byte != 0 ? 1 : 0, *static_cast<const uint8_t*>(scripting_object_unbox(got))) << property;
        }
    }
}

TEST_F(CameraBindingsTest, ResettingTheCullingMatrixFollowsWorldToClipAgain)
{
    Matrix4x4f custom;
    custom.SetIdentity();
    // The camera's own matrix has about 1.155 here, the cotangent of 30 degrees divided by the
    // aspect of 1.5, so 3 marks the custom matrix. The last check relies on that difference.
    custom[0] = 3.0f;
    Call(m_Wrapper, "set_cullingMatrix", {custom.m_Data});
    EXPECT_EQ(0, memcmp(custom.m_Data, MatrixResult(Call(m_Wrapper, "get_cullingMatrix")).m_Data, sizeof(custom)));
    Call(m_Wrapper, "ResetCullingMatrix");
    const Matrix4x4f clip = m_Camera->GetWorldToClipMatrix();
    // Bytes are compared, so the getter must return the very same floats as the native matrix and
    // not merely close ones.
    EXPECT_EQ(0, memcmp(clip.m_Data, MatrixResult(Call(m_Wrapper, "get_cullingMatrix")).m_Data, sizeof(clip)));
    EXPECT_NE(custom[0], clip[0]);
}

TEST_F(CameraBindingsTest, AStereoActiveEyeIsMonoWithoutStereo)
{
    ASSERT_FALSE(m_Camera->GetStereoEnabled());
    // The frustum corner test passes this same value as its eye.
    EXPECT_EQ(2, UnboxedResult<int>(Call(m_Wrapper, "get_stereoActiveEye")));
}

TEST_F(CameraBindingsTest, LayerCullDistancesAreJudgedBeforeTheCamera)
{
    MonoClass* single = GetScriptingManager().GetCommonClasses().floatSingle;
    // One element short of the single accepted length of 32.
    MonoArray* wrong = scripting_array_new(single, sizeof(float), 31);
    MonoArray* right = scripting_array_new(single, sizeof(float), 32);
    // Each distance depends on its index, so element 31 must be 310 and a shifted or shortened
    // copy would show.
    for (int i = 0; i < 32; ++i)
        *static_cast<float*>(scripting_array_element_ptr(right, i, sizeof(float))) = float(i) * 10.0f;

    EXPECT_EQ("", Call(m_Wrapper, "set_layerCullDistances", {right}).exception);
    EXPECT_EQ(310.0f, m_Camera->GetLayerCullDistances()[31]);
    MonoArray* read = reinterpret_cast<MonoArray*>(Call(m_Wrapper, "get_layerCullDistances").value);
    ASSERT_NE(nullptr, read);
    ASSERT_EQ(32u, scripting_array_length(read));
    EXPECT_NE(scripting_array_element_ptr(read, 0, 4), scripting_array_element_ptr(right, 0, 4)) << "a copy";
    // 128 bytes are 32 floats of 4 bytes each.
    EXPECT_EQ(0, memcmp(scripting_array_element_ptr(read, 0, 4), scripting_array_element_ptr(right, 0, 4), 128));

    // From here the camera is gone, which shows the order of the checks: the wrong length and the
    // missing array keep their own errors, and the good array gets as far as the missing camera.
    MonoObject* destroyed = DestroyedWrapper();
    EXPECT_EQ("TavloException:  Array needs to contain exactly 32 floats for layerCullDistances.",
              Call(destroyed, "set_layerCullDistances", {wrong}).exception);
    EXPECT_EQ("NullReferenceException: (null)", Call(destroyed, "set_layerCullDistances", {nullptr}).exception);
    EXPECT_EQ("NullReferenceException", Call(destroyed, "set_layerCullDistances", {right}).exception);
}

TEST_F(CameraBindingsTest, AColourBufferCountOutsideOneToEightLogsEvenWithoutACamera)
{
    MonoClass* bufferClass = EngineClass("RenderBuffer");
    ASSERT_NE(nullptr, bufferClass);
    ScriptingRenderBuffer depth;
    const std::string message = "Invalid color buffer count for SetTargetBuffers";
    // The live round has to come first, because DestroyedWrapper destroys the camera that it uses.
    for (bool destroyed : {false, true})
    {
        MonoObject* self = destroyed ? DestroyedWrapper() : m_Wrapper;
        // Here -1 stands for no array at all; 0 and 9 are the lengths just outside the accepted
        // range of 1 to 8.
        for (int count : {-1, 0, 9})
        {
            MonoArray* colors =
                count < 0 ? nullptr : scripting_array_new(bufferClass, sizeof(ScriptingRenderBuffer), count);
            LogCapture log;
            EXPECT_EQ("", Call(self, "SetTargetBuffersMRTImpl", {colors, &depth}).exception) << count;
            EXPECT_NE(std::string::npos, log.Text().find(message)) << count << ": " << log.Text();
        }
        if (!destroyed)
        {
            // The refused calls left the target as it was, with one colour buffer. This is read in
            // the live round because m_Camera is null in the other.
            EXPECT_EQ(1, m_Camera->GetTargetColorBufferCount());
        }
    }
}

// Four frustum corners were written into whatever array the script gave, past the end of a short one.
TEST_F(CameraBindingsTest, FrustumCornersRefuseAnArrayShorterThanFourBeforeWriting)
{
    MonoClass* vector3 = EngineClass("Vector3");
    ASSERT_NE(nullptr, vector3);
    Rectf viewport(0, 0, 1, 1);
    float z = 10.0f;
    int eye = 2;
    for (int length : {0, 3})
    {
        // The array is allocated one element longer than it will claim to be. Its length field is
        // then overwritten, so a write past the claimed end lands in memory that the test owns and
        // can inspect.
        MonoArray* corners = scripting_array_new(vector3, sizeof(Vector3f), length + 1);
        // The extra element stands for memory after a short array.
        Vector3f* last = static_cast<Vector3f*>(scripting_array_element_ptr(corners, length, sizeof(Vector3f)));
        *last = Vector3f(7, 7, 7);
        *reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(corners) + kScriptingArrayLengthOffset) = uint32_t(length);
        EXPECT_EQ("ArgumentException: outCorners minimum size is 4",
                  Call(m_Wrapper, "CalculateFrustumCorners", {&viewport, &z, &eye, corners}).exception);
        // For length 3 this is the slot of the fourth corner, for length 0 that of the first. Any
        // write before the length check would replace the 7.
        EXPECT_EQ(7.0f, last->x) << length;
    }
    MonoArray* corners = scripting_array_new(vector3, sizeof(Vector3f), 4);
    EXPECT_EQ("", Call(m_Wrapper, "CalculateFrustumCorners", {&viewport, &z, &eye, corners}).exception);
    Vector3f expected[4];
    // The expected corners come from the native function with the same viewport, distance and eye,
    // so the test covers how arguments and results are carried, not the geometry.
    m_Camera->CalculateViewportRayVectors(viewport, z, eye, expected);
    EXPECT_EQ(0, memcmp(expected, scripting_array_element_ptr(corners, 0, sizeof(Vector3f)), sizeof(expected)));
}

// Multiplies a column vector by the matrix and keeps w, so a caller that wants a projected
// position divides by w itself.
Vector4f Transform4(const Matrix4x4f& m, const Vector4f& v)
{
    Vector4f r;
    // Writing through this pointer relies on x, y, z and w lying next to each other in memory.
    float* out = &r.x;
    for (int row = 0; row < 4; ++row)
        out[row] = m.Get(row, 0) * v.x + m.Get(row, 1) * v.y + m.Get(row, 2) * v.z + m.Get(row, 3) * v.w;
    return r;
}

TEST_F(CameraBindingsTest, AnObliqueMatrixSendsPointsOfTheClipPlaneToTheNearPlane)
{
    const Matrix4x4f projection = m_Camera->GetProjectionMatrix();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // In rounds 0 and 35 both x and y of the plane are zero. Its z stays at -0.5 or below, which
    // keeps the division by plane.z further down well away from zero.
    for (int round = 0; round < 50; ++round)
    {
        // Axis-aligned planes too: their zero x or y gives a zero sign.
        Vector4f plane(round % 5 == 0 ? 0.0f : unit(random), round % 7 == 0 ? 0.0f : unit(random),
                       -0.5f - std::fabs(unit(random)), -1.0f - std::fabs(unit(random)));
        const Matrix4x4f oblique = MatrixResult(Call(m_Wrapper, "CalculateObliqueMatrix", {&plane}));
        // The indices left out are 2, 6, 10 and 14, the third row in column-major order. That row
        // produces clip z and is the one the oblique matrix may change.
        for (int k : {0, 1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15})
            EXPECT_EQ(projection[k], oblique[k]) << k;
        // Points on the plane, in front of the camera.
        for (int point = 0; point < 4; ++point)
        {
            const float x = unit(random) * 2.0f, y = unit(random) * 2.0f;
            // Solves plane · (x, y, z, 1) = 0 for z. The plane (0, 0, -1, -2) gives z = -2 for any
            // x and y.
            const float z = -(plane.w + plane.x * x + plane.y * y) / plane.z;
            const Vector4f clip = Transform4(oblique, Vector4f(x, y, z, 1.0f));
            // The near plane lies at clip z / w = -1; the tolerance covers float rounding.
            EXPECT_NEAR(-1.0f, clip.z / clip.w, 1e-3f) << round;
        }
    }
    // The call works out a matrix for the script and must leave the camera's own projection alone.
    EXPECT_EQ(0, memcmp(projection.m_Data, m_Camera->GetProjectionMatrix().m_Data, sizeof(projection)));
}

// A clip plane through the far corner made the oblique matrix divide by zero.
TEST_F(CameraBindingsTest, AnObliqueMatrixOfAPlaneThroughTheFarCornerIsTheProjection)
{
    const Matrix4x4f projection = m_Camera->GetProjectionMatrix();
    Matrix4x4f inverse;
    ASSERT_TRUE(InvertMatrix4x4_Full(projection.m_Data, inverse.m_Data));
    // Takes the clip point (0, 0, 1, 1) back to view space. A plane with zero x and y has zero
    // signs, so this point in the middle of the far plane acts as its far corner.
    const Vector4f q = Transform4(inverse, Vector4f(0, 0, 1, 1));
    // The plane contains q by construction: q.w * q.z - q.z * q.w is 0, and that product is the
    // divisor of the oblique calculation.
    Vector4f plane(0.0f, 0.0f, q.w, -q.z);
    const Matrix4x4f oblique = MatrixResult(Call(m_Wrapper, "CalculateObliqueMatrix", {&plane}));
    EXPECT_EQ(0, memcmp(projection.m_Data, oblique.m_Data, sizeof(projection)));
}
} // namespace
