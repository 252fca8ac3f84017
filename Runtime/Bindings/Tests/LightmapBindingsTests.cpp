// The lightmap settings, light probe and scene-component calls on the real runtime: the lightmaps
// mode checked unsigned and read from a missing record as a new one, the lightmaps array converted
// whole before the settings change, probe coefficients and their interpolation, and the projector's
// planes kept consistent.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/Cameras/Skybox.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Lighting/LensFlare.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/OcclusionArea.h"
#include "Runtime/Lighting/OcclusionPortal.h"
#include "Runtime/Lighting/Projector.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LightProbesWriter.h"

namespace
{
// Calls the lightmap settings, light probe, projector and scene-component members by name through
// the managed runtime and checks both what scripts read back and what the native objects hold.
// Each test gets a new LightmapSettings, placed in the manager context during SetUp, which is the
// object the static settings calls work on. Objects made through Produce belong to the fixture and
// are destroyed in TearDown, after the earlier settings have been put back. A counter at file
// scope records how often the probe update callback runs.
int s_ProbeUpdates = 0;
// The callback list takes the address of a plain function, and the same address removes it again,
// so the count cannot live in the fixture.
void CountProbeUpdate()
{
    ++s_ProbeUpdates;
}

class LightmapBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        if (HasFatalFailure())
            return;
        // The settings are the first object produced, and they have to be in the context before a
        // static call looks for them. The object that was there is remembered for TearDown.
        m_Settings = static_cast<LightmapSettings*>(Produce(TypeOf<LightmapSettings>()));
        m_SavedSettings = GetManagerPtrFromContext(ManagerContext::kLightmapSettings);
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, m_Settings);
    }
    void TearDown() override
    {
        // The context is switched back first, so it does not point at the test's settings while
        // they are being destroyed.
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, m_SavedSettings);
        // Runs from newest to oldest, so the settings made in SetUp go last. An empty slot stands
        // for an object that a test has already destroyed.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (*it != nullptr)
                DestroySingleObject(*it);
    }
    // Makes and resets an object that m_Objects then owns. A test that destroys one early must set
    // its slot to null, or TearDown would destroy it again.
    Object* Produce(const Tavlo::Type* type)
    {
        Object* object = Object::Produce(type, 0, kMemBaseObject, kCreateObjectDefault);
        object->Reset();
        m_Objects.push_back(object);
        return object;
    }
    // Instance members get the wrapper as self and static ones get null. Values are passed by
    // address and objects as references, so a null argument stands for a null object.
    StaticCallResult Call(MonoObject* self, const char* className, const char* method,
                          std::vector<void*> arguments = {})
    {
        return CallEngineMember(m_EngineImage, className, self, method, std::move(arguments));
    }
    StaticCallResult Settings(const char* method, std::vector<void*> arguments = {})
    {
        return Call(nullptr, "LightmapSettings", method, std::move(arguments));
    }
    int Mode() { return UnboxedResult<int>(Settings("get_lightmapsMode")); }
    // A managed LightmapData holding the two textures.
    MonoObject* ManagedLightmap(Texture2D* light, Texture2D* directional)
    {
        MonoObject* exception = nullptr;
        MonoObject* data = scripting_object_new_and_invoke_default_constructor(EngineClass("LightmapData"), &exception);
        EXPECT_EQ(nullptr, exception);
        MonoObject* lightWrapper = light != nullptr ? Scripting::ScriptingWrapperFor(light) : nullptr;
        MonoObject* directionalWrapper = directional != nullptr ? Scripting::ScriptingWrapperFor(directional) : nullptr;
        EXPECT_EQ("", Call(data, "LightmapData", "set_lightmapColor", {lightWrapper}).exception);
        EXPECT_EQ("", Call(data, "LightmapData", "set_lightmapDir", {directionalWrapper}).exception);
        return data;
    }
    // Builds a managed array whose elements are references, hence the pointer size. Elements may
    // be null, which the test with a gap in its array depends on.
    MonoArray* ObjectArray(const char* className, const std::vector<MonoObject*>& elements)
    {
        MonoArray* array = scripting_array_new(EngineClass(className), int(sizeof(void*)), elements.size());
        for (size_t i = 0; i < elements.size(); ++i)
            Scripting::SetScriptingArrayObjectElementImpl(array, int(i), elements[i]);
        return array;
    }
    // A probe asset of one tetrahedron: probe 0 at the origin and one along each axis.
    LightProbes* OneCellProbes()
    {
        auto* probes = static_cast<LightProbes*>(Produce(TypeOf<LightProbes>()));
        LightProbes::LightProbeData data;
        data.positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
        // The cell is worked out from the positions by index, so they have to be filled in before
        // this line. The result is the corner tetrahedron with x, y and z from 0 up and a sum of
        // at most 1.
        data.tetrahedra.push_back(MakeInnerLightProbeCell(data.positions.data(), 0, 1, 2, 3));
        probes->SetData(data);
        return probes;
    }

    // Owned by m_Objects; this is only a typed pointer to the same object.
    LightmapSettings* m_Settings = nullptr;
    // Not owned by the fixture, only kept so that it can be put back.
    Object* m_SavedSettings = nullptr;
    std::vector<Object*> m_Objects;
};

// A lightmap settings object without a shared record made the mode getter read through null; a
// new one has its record from the start.
TEST_F(LightmapBindingsTest, TheModeIsCheckedUnsignedAndAMissingRecordReadsAsANewOne)
{
    ASSERT_NE(nullptr, m_Settings->GetSharedData());
    // 1 is the mode that a new record starts with.
    EXPECT_EQ(1, Mode());

    // Compared as unsigned, -1 becomes 4294967295, so the same upper limit that refuses 3 refuses
    // it as well. The highest mode accepted in this test is 2.
    for (int bad : {3, -1})
        EXPECT_EQ("ArgumentException: Invalid value for lightmaps mode",
                  Settings("set_lightmapsMode", {&bad}).exception)
            << bad;
    // The refused values must not have reached the record.
    EXPECT_EQ(1, Mode());

    int mode = 2;
    EXPECT_EQ("", Settings("set_lightmapsMode", {&mode}).exception);
    EXPECT_EQ(2, Mode());
    // A render holding the record keeps what it took; the next write goes to a private copy.
    const std::shared_ptr<const SharedLightmapSettingsData> held = m_Settings->AcquireSharedData();
    mode = 0;
    Settings("set_lightmapsMode", {&mode});
    EXPECT_EQ(0, Mode());
    // The held record still says 2 although the settings now say 0, and the two pointers differ,
    // so the write did not touch what the render holds.
    EXPECT_EQ(2, held->lightmapsMode);
    EXPECT_NE(held.get(), m_Settings->GetSharedData());

    // The 2 passed to the legacy setter is not what the legacy getter returns: it answers 0.
    int legacy = 2;
    Settings("set_lightmapsModeLegacy", {&legacy});
    EXPECT_EQ(0, UnboxedResult<int>(Settings("get_lightmapsModeLegacy")));
}

TEST_F(LightmapBindingsTest, TheLightmapsArrayIsConvertedWholeBeforeTheSettingsChange)
{
    auto* colour = static_cast<Texture2D*>(Produce(TypeOf<Texture2D>()));
    auto* directional = static_cast<Texture2D*>(Produce(TypeOf<Texture2D>()));
    // The two entries are deliberately uneven: the first has both textures, the second only a
    // directional one. Swapped fields or swapped entries would therefore show up in the checks
    // below.
    MonoArray* two =
        ObjectArray("LightmapData", {ManagedLightmap(colour, directional), ManagedLightmap(nullptr, colour)});
    EXPECT_EQ("", Settings("set_lightmaps", {two}).exception);
    ASSERT_EQ(2u, m_Settings->GetLightmaps().size());
    // Textures are held by instance ID, with 0 for none, so the missing colour texture of the
    // second entry is stored as 0.
    EXPECT_EQ(directional->GetInstanceID(), m_Settings->GetLightmaps()[0].m_DirectionalLightmap);
    EXPECT_EQ(0, m_Settings->GetLightmaps()[1].m_Lightmap);
    ASSERT_NE(nullptr, m_Settings->GetSharedData());
    // The shared record that renders take must receive the new list too, not only the settings
    // object.
    ASSERT_EQ(2u, m_Settings->GetSharedData()->lightmaps.size());
    EXPECT_EQ(colour->GetInstanceID(), m_Settings->GetSharedData()->lightmaps[1].directional);

    MonoArray* read = reinterpret_cast<MonoArray*>(Settings("get_lightmaps").value);
    ASSERT_NE(nullptr, read);
    ASSERT_EQ(2u, scripting_array_length(read));
    MonoObject* first = Scripting::GetScriptingArrayObjectElementNoRefImpl(read, 0);
    // Reading back gives the very same wrapper object for the texture, so a script can compare
    // references.
    EXPECT_EQ(Scripting::ScriptingWrapperFor(colour), Call(first, "LightmapData", "get_lightmapColor").value);
    MonoObject* second = Scripting::GetScriptingArrayObjectElementNoRefImpl(read, 1);
    EXPECT_EQ(nullptr, Call(second, "LightmapData", "get_lightmapColor").value);

    // The gap is at index 2, behind two valid entries. If entries were stored as they were
    // converted, the first two would already be replaced when the null is met.
    MonoArray* holed = ObjectArray("LightmapData", {ManagedLightmap(colour, nullptr), ManagedLightmap(colour, nullptr),
                                                    nullptr, ManagedLightmap(colour, nullptr)});
    EXPECT_EQ("NullReferenceException: Element 2 is null", Settings("set_lightmaps", {holed}).exception);
    ASSERT_EQ(2u, m_Settings->GetLightmaps().size());
    // Entry 0 of the refused array has no directional texture, so finding the old one here shows
    // that nothing was overwritten.
    EXPECT_EQ(directional->GetInstanceID(), m_Settings->GetLightmaps()[0].m_DirectionalLightmap);

    // A null array is not an error: it clears the list, and the getter then returns an array of
    // length 0.
    EXPECT_EQ("", Settings("set_lightmaps", {nullptr}).exception);
    EXPECT_TRUE(m_Settings->GetLightmaps().empty());
    EXPECT_EQ(0u, scripting_array_length(reinterpret_cast<MonoArray*>(Settings("get_lightmaps").value)));
}

TEST_F(LightmapBindingsTest, ProbeCoefficientsMustMatchTheProbesAndInterpolateInsideTheirCell)
{
    LightProbes* probes = OneCellProbes();
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(probes);
    EXPECT_EQ("", Settings("set_lightProbes", {wrapper}).exception);
    // The getter must return the same wrapper that was set, not a second one for the same asset.
    EXPECT_EQ(wrapper, Settings("get_lightProbes").value);
    EXPECT_EQ(4, UnboxedResult<int>(Call(wrapper, "LightProbes", "get_count")));
    EXPECT_EQ(1, UnboxedResult<int>(Call(wrapper, "LightProbes", "get_cellCount")));
    const std::vector<Vector3f> positions = ArrayResult<Vector3f>(Call(wrapper, "LightProbes", "get_positions").value);
    ASSERT_EQ(4u, positions.size());
    EXPECT_EQ(1.0F, positions[3].z);

    // Probe i's first coefficient is i + 1.
    std::vector<SphericalHarmonicsL2> coefficients(4);
    // Each probe gets a different value, 1 to 4, so an interpolated result shows which weights
    // were used. The other coefficients are set to zero.
    for (int i = 0; i < 4; ++i)
    {
        coefficients[i].SetZero();
        coefficients[i].sh[0] = float(i + 1);
    }
    MonoClass* shClass = scripting_class_from_name(m_EngineImage, "TavloEngine.Rendering", "SphericalHarmonicsL2");
    ASSERT_NE(nullptr, shClass);
    // One element fewer than the four probes, to provoke the check on the length.
    const std::vector<SphericalHarmonicsL2> short_(coefficients.begin(), coefficients.begin() + 3);
    // Registered before the refused call, so that the count of 0 after it really means that no
    // update was announced.
    GlobalCallbacks::Get().lightProbesUpdated.Register(&CountProbeUpdate);
    s_ProbeUpdates = 0;
    EXPECT_EQ("ArgumentException: Coefficients array must have the same amount of elements as the probe count.",
              Call(wrapper, "LightProbes", "set_bakedProbes", {ManagedArrayOf(shClass, short_)}).exception);
    EXPECT_EQ(0, s_ProbeUpdates);
    EXPECT_EQ("", Call(wrapper, "LightProbes", "set_bakedProbes", {ManagedArrayOf(shClass, coefficients)}).exception);
    EXPECT_EQ(1, s_ProbeUpdates);
    // The callback list is global, so the function is taken out again to keep later probe changes
    // from reaching it.
    GlobalCallbacks::Get().lightProbesUpdated.Unregister(&CountProbeUpdate);
    const std::vector<SphericalHarmonicsL2> read =
        ArrayResult<SphericalHarmonicsL2>(Call(wrapper, "LightProbes", "get_bakedProbes").value);
    ASSERT_EQ(4u, read.size());
    // Probe 2 was given 2 + 1 = 3, so the order of the array has survived the round trip.
    EXPECT_EQ(3.0F, read[2].sh[0]);

    // Weights (0.4, 0.1, 0.2, 0.3) at (0.1, 0.2, 0.3): 0.4 + 0.2 + 0.6 + 1.2 = 2.4. No renderer: no hint.
    // The lone cell has no outer cells around it, so at (0, 0, 5) the walk ends at its step limit
    // with the cell's own weights (-4, 0, 0, 5): -4 + 20 = 16.
    const struct
    {
        Vector3f position;
        float expected;
    } cases[] = {{Vector3f(0.1F, 0.2F, 0.3F), 2.4F}, {Vector3f(0, 0, 1), 4.0F}, {Vector3f(0, 0, 5), 16.0F}};
    // The middle case lies exactly on probe 3: its weights are (0, 0, 0, 1), which gives that
    // probe's own value, 4.
    for (const auto& c : cases)
    {
        // The call takes the position by a non-const address, and the table is const, so a copy is
        // passed.
        Vector3f position = c.position;
        // The result is written into this variable through its address and is not returned as a
        // value.
        SphericalHarmonicsL2 probe;
        probe.SetZero();
        EXPECT_EQ(
            "",
            Call(nullptr, "LightProbes", "INTERNAL_CALL_GetInterpolatedProbe", {&position, nullptr, &probe}).exception);
        EXPECT_NEAR(c.expected, probe.sh[0], 1e-5F) << c.position.x << " " << c.position.y << " " << c.position.z;
    }

    // Without a probe asset the ambient probe (zero without render settings) answers.
    Settings("set_lightProbes", {nullptr});
    Vector3f position(0.1F, 0.2F, 0.3F);
    SphericalHarmonicsL2 probe;
    probe.SetZero();
    // A value that the call has to overwrite. Without it, a call that wrote nothing would leave
    // the zero from SetZero and pass the check.
    probe.sh[0] = 9.0F;
    Call(nullptr, "LightProbes", "INTERNAL_CALL_GetInterpolatedProbe", {&position, nullptr, &probe});
    EXPECT_EQ(0.0F, probe.sh[0]);
}

// The planes are set and then read back only after all three setters have run, so an adjustment
// made by a later setter would show in the result too.
TEST_F(LightmapBindingsTest, ProjectorPlanesAndExtentsAreKeptUsableAfterEachSetter)
{
    auto* projector = static_cast<Projector*>(Produce(TypeOf<Projector>()));
    MonoObject* self = Scripting::ScriptingWrapperFor(projector);
    // In perspective, a near plane of 0 is raised to 0.01, and a far plane of 0.005 behind a near
    // plane of 0.01 becomes 0.01 + 0.01 = 0.02. A field of view too close to zero is moved out to
    // 1e-8 with its sign kept: 0 gives 1e-8 and -1e-9 gives -1e-8.
    const struct
    {
        // Orthographic planes may be negative or reversed, so -2 and -3 are left alone. Only the
        // gap has a minimum of 0.01, on the side where the far plane already lies: 5 and 5 give
        // 5.01, while 5 and 4.995 give 4.99.
        bool orthographic;
        float nearPlane, farPlane, fieldOfView;
        float expectedNear, expectedFar, expectedFieldOfView;
    } cases[] = {
        {false, 0.0F, 100.0F, 60.0F, 0.01F, 100.0F, 60.0F}, {false, 0.01F, 0.005F, 60.0F, 0.01F, 0.02F, 60.0F},
        {false, 1.0F, 100.0F, 0.0F, 1.0F, 100.0F, 1e-8F},   {false, 1.0F, 100.0F, -1e-9F, 1.0F, 100.0F, -1e-8F},
        {true, 5.0F, 5.0F, 60.0F, 5.0F, 5.01F, 60.0F},      {true, 5.0F, 4.995F, 60.0F, 5.0F, 4.99F, 60.0F},
        {true, -2.0F, -3.0F, 60.0F, -2.0F, -3.0F, 60.0F},
    };
    for (const auto& c : cases)
    {
        // Written straight to the field before the setters run, because the limits on the planes
        // depend on it.
        projector->m_Orthographic = c.orthographic;
        // The same projector serves all rows. A distant far plane keeps the one left by the row
        // before, such as 0.02, from affecting how the new near plane is handled.
        projector->m_FarClipPlane = 1000.0F;
        float nearPlane = c.nearPlane, farPlane = c.farPlane, fieldOfView = c.fieldOfView;
        // Near goes first, as the far plane is then adjusted against the near plane of the same
        // row.
        Call(self, "Projector", "set_nearClipPlane", {&nearPlane});
        Call(self, "Projector", "set_farClipPlane", {&farPlane});
        Call(self, "Projector", "set_fieldOfView", {&fieldOfView});
        // Sums such as 5 + 0.01 are not exact in float, so the comparison allows for the last few
        // bits.
        EXPECT_FLOAT_EQ(c.expectedNear, UnboxedResult<float>(Call(self, "Projector", "get_nearClipPlane")));
        EXPECT_FLOAT_EQ(c.expectedFar, UnboxedResult<float>(Call(self, "Projector", "get_farClipPlane")));
        EXPECT_FLOAT_EQ(c.expectedFieldOfView, UnboxedResult<float>(Call(self, "Projector", "get_fieldOfView")));
    }
    // -8 has every bit set except the lowest three, so reading it back shows that the mask keeps
    // its top bit and returns as a signed int.
    int layers = -8;
    Call(self, "Projector", "set_ignoreLayers", {&layers});
    EXPECT_EQ(-8, UnboxedResult<int>(Call(self, "Projector", "get_ignoreLayers")));
}

TEST_F(LightmapBindingsTest, SceneComponentsStoreWhatScriptsSetAndRefuseADestroyedSelf)
{
    auto* material = static_cast<Material*>(Produce(TypeOf<Material>()));
    MonoObject* materialWrapper = Scripting::ScriptingWrapperFor(material);
    auto* skybox = static_cast<Skybox*>(Produce(TypeOf<Skybox>()));
    MonoObject* sky = Scripting::ScriptingWrapperFor(skybox);
    // A new skybox has no material, and the getter answers null without raising.
    EXPECT_EQ(nullptr, Call(sky, "Skybox", "get_material").value);
    Call(sky, "Skybox", "set_material", {materialWrapper});
    EXPECT_EQ(materialWrapper, Call(sky, "Skybox", "get_material").value);
    // Null is a legal material and clears the slot, which is checked on the native object itself.
    Call(sky, "Skybox", "set_material", {nullptr});
    EXPECT_EQ(nullptr, skybox->GetMaterial());

    auto* flare = static_cast<LensFlare*>(Produce(TypeOf<LensFlare>()));
    MonoObject* lens = Scripting::ScriptingWrapperFor(flare);
    float brightness = 0.25F, fade = 7.0F;
    ColorRGBAf colour(0.1F, 0.2F, 0.3F, 0.4F);
    Call(lens, "LensFlare", "set_brightness", {&brightness});
    Call(lens, "LensFlare", "set_fadeSpeed", {&fade});
    // The colour travels by address in both directions: the setter reads from it and the getter
    // below fills in the caller's variable.
    Call(lens, "LensFlare", "INTERNAL_set_color", {&colour});
    EXPECT_EQ(0.25F, UnboxedResult<float>(Call(lens, "LensFlare", "get_brightness")));
    EXPECT_EQ(7.0F, UnboxedResult<float>(Call(lens, "LensFlare", "get_fadeSpeed")));
    ColorRGBAf read;
    Call(lens, "LensFlare", "INTERNAL_get_color", {&read});
    EXPECT_EQ(0.3F, read.b);

    auto* area = static_cast<OcclusionArea*>(Produce(TypeOf<OcclusionArea>()));
    MonoObject* areaWrapper = Scripting::ScriptingWrapperFor(area);
    Vector3f centre(1, 2, 3), size(4, 5, 6);
    Call(areaWrapper, "OcclusionArea", "INTERNAL_set_center", {&centre});
    Call(areaWrapper, "OcclusionArea", "INTERNAL_set_size", {&size});
    // Read from the native fields, and the six numbers all differ, so a mix-up of centre and size
    // or of the axes would be noticed.
    EXPECT_EQ(2.0F, area->m_Center.y);
    EXPECT_EQ(6.0F, area->m_Size.z);

    auto* portal = static_cast<OcclusionPortal*>(Produce(TypeOf<OcclusionPortal>()));
    MonoObject* portalWrapper = Scripting::ScriptingWrapperFor(portal);
    // A managed bool is one byte wide, so it is passed as the address of a byte and not of an int.
    uint8_t closed = 0;
    Call(portalWrapper, "OcclusionPortal", "set_open", {&closed});
    EXPECT_FALSE(UnboxedResult<bool>(Call(portalWrapper, "OcclusionPortal", "get_open")));

    // The loop takes each slot by reference so that it can empty the one with the flare. TearDown
    // skips empty slots and so does not destroy the flare again.
    for (Object*& held : m_Objects)
        if (held == flare)
            held = nullptr;
    DestroySingleObject(flare);
    // The wrapper is still held after the flare is gone. The same getter returned 0.25 earlier, so
    // the exception comes from the destroyed object alone.
    EXPECT_EQ("NullReferenceException", Call(lens, "LensFlare", "get_brightness").exception);
}
} // namespace
