// The VR classes' calls through the managed runtime, as a script makes them: without a device every
// getter answers its neutral value and every setter does nothing; over the simulated headset they
// answer the device's values.
#include <cstring>
#include <string>
#include <vector>

#include "Kits/VRHeadset/VRHeadset.h"
#include "Runtime/Bindings/Tests/BindingCallSupport.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/VR/Tests/VRTestFixture.h"
#include "Runtime/VR/VRBindings.h"
#include "Runtime/VR/VRDevice.h"
#include "Runtime/VR/VRDeviceRegistry.h"
#include "Runtime/VR/VRInput.h"
#include "Runtime/VR/VRModule.h"

namespace
{
// Each test runs with a fresh VRModule put in the place of the global one. The helpers call static
// members of the managed VR classes and unbox what comes back, while StartHeadset gives the module
// a simulated device. A test that does not call StartHeadset therefore sees the answers for no
// device.
class VRBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        // Eye textures over the null device and a 1920 x 1080 screen, so the headset can render.
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.maxRenderTextureSize = 16384;
        // The loop variable is a reference, so the flags in the caps themselves are set.
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        caps.npotRT = 1;
        SetGfxDevice(&m_Device);
        // The map is set up if no earlier test did it. TearDown leaves it in place, which is why
        // the check is needed.
        if (!RenderTextureMap::IsInitialized())
            RenderTextureMap::Initialize();
        // A screen manager from before is let go first, then the factory is set, so that the one
        // made by InitScreenManager is the 1920 x 1080 screen.
        ReleaseScreenManager();
        SetScreenManagerFactory(&Screen1920x1080::Make);
        InitScreenManager();
        // The global module is kept aside and put back in TearDown. The tests change device and
        // reload state, and that must not stay behind in the module other tests use.
        m_SavedModule = VRModule::s_Instance;
        VRModule::s_Instance = new VRModule();
    }
    void TearDown() override
    {
        // The device is taken down while its module still exists; after the delete there would be
        // nothing left to ask.
        VRModule::s_Instance->TearDownDevice();
        delete VRModule::s_Instance;
        VRModule::s_Instance = m_SavedModule;
        // Registered devices are global too. Without this the headset of one test would still be
        // registered in the next, which may expect no device.
        ClearRegisteredVRDevices();
        ReleaseScreenManager();
        // The graphics device is a member of the fixture, so the global pointer to it must be
        // cleared before the fixture goes.
        SetGfxDevice(nullptr);
    }
    // Brings the headset up in the order the module needs: register the definition, create the
    // device by name, start rendering, then update once. Returns null, with a failure recorded,
    // when no device was made, so callers assert on the result before using it.
    VRDevice* StartHeadset()
    {
        RegisterVRDevice(VRHeadset::GetDefinition(), {core::string("VRHeadset")});
        VRModule::s_Instance->CreateVRModule({"VRHeadset"}, true);
        VRDevice* device = VRModule::s_Instance->GetDevice();
        EXPECT_NE(nullptr, device);
        // The expectation above does not end the function, so this return keeps the calls below
        // from going through a null pointer.
        if (device == nullptr)
            return nullptr;
        device->StartRenderingToDevice();
        EXPECT_TRUE(device->GetActive());
        device->Update();
        return device;
    }
    // The arguments are a bare pointer array, so count must equal its length. An exception from
    // the script side fails the test here, with the class and method named, and callers need no
    // check of their own.
    StaticCallResult Call(const char* className, const char* method, int count = 0, void** arguments = nullptr)
    {
        StaticCallResult result =
            CallEngineStatic(m_EngineImage, "TavloEngine.VR", className, method, count, arguments);
        EXPECT_EQ("", result.exception) << className << "::" << method;
        return result;
    }
    std::string Text(const char* className, const char* method)
    {
        MonoObject* value = Call(className, method).value;
        // A null string becomes <null>, so a test that expects the empty text fails on null
        // instead of taking the two for the same.
        return value != nullptr ? MonoStringToCpp(reinterpret_cast<MonoString*>(value)) : std::string("<null>");
    }
    std::vector<std::string> Texts(const char* className, const char* method)
    {
        MonoArray* array = reinterpret_cast<MonoArray*>(Call(className, method).value);
        std::vector<std::string> texts;
        for (uint32_t i = 0; i < scripting_array_length_safe(array); ++i)
            texts.push_back(MonoStringToCpp(Scripting::GetScriptingArrayStringElementNoRefImpl(array, int(i))));
        return texts;
    }
    // Calls GetLocalPosition, the method a script uses, and not the INTERNAL_CALL_ name that is
    // registered for the native side. The managed wrapper is thus part of what is tested.
    Vector3f Position(int node)
    {
        void* arguments[] = {&node};
        return UnboxedResult<Vector3f>(Call("InputTracking", "GetLocalPosition", 1, arguments));
    }
    Quaternionf Rotation(int node)
    {
        void* arguments[] = {&node};
        return UnboxedResult<Quaternionf>(Call("InputTracking", "GetLocalRotation", 1, arguments));
    }
    void SetFloat(const char* method, float value)
    {
        // A float goes as the address of the local copy, which lives until the call returns.
        void* arguments[] = {&value};
        Call("VRSettings", method, 1, arguments);
    }
    void SetBool(const char* method, bool value)
    {
        void* arguments[] = {&value};
        Call("VRSettings", method, 1, arguments);
    }
    // Builds a managed string array from the names and passes the array object itself. Unlike the
    // numbers above, it is already a reference, so no address is taken.
    void LoadDeviceByName(const std::vector<std::string>& names)
    {
        // The runtime's function is looked up by name and called at once through the pointer type
        // given here.
        MonoClass* stringClass = RuntimeEntry<MonoClass* (*)()>("mono_get_string_class")();
        MonoArray* array = scripting_array_new(stringClass, sizeof(void*), names.size());
        for (size_t i = 0; i < names.size(); ++i)
            Scripting::SetScriptingArrayStringElementImpl(array, int(i), MonoStringNew(names[i]));
        void* arguments[] = {array};
        Call("VRSettings", "LoadDeviceByName", 1, arguments);
    }

    VRModule* m_SavedModule = nullptr;
    // Set as the global graphics device by address during a test, so it has to live as long as the
    // fixture.
    NullGfxDevice m_Device;
};

TEST_F(VRBindingsTest, TheVRModuleRegistersEveryCallUnderItsManagedName)
{
    const std::vector<std::string> registered = GetRegisteredInternalCallNames();
    const char* const names[] = {"TavloEngine.VR.VRSettings::get_enabled",
                                 "TavloEngine.VR.VRSettings::set_enabled",
                                 "TavloEngine.VR.VRSettings::get_isDeviceActive",
                                 "TavloEngine.VR.VRSettings::get_showDeviceView",
                                 "TavloEngine.VR.VRSettings::set_showDeviceView",
                                 "TavloEngine.VR.VRSettings::get_renderScale",
                                 "TavloEngine.VR.VRSettings::set_renderScale",
                                 "TavloEngine.VR.VRSettings::get_eyeTextureWidth",
                                 "TavloEngine.VR.VRSettings::get_eyeTextureHeight",
                                 "TavloEngine.VR.VRSettings::get_renderViewportScaleInternal",
                                 "TavloEngine.VR.VRSettings::set_renderViewportScaleInternal",
                                 "TavloEngine.VR.VRSettings::get_loadedDeviceName",
                                 "TavloEngine.VR.VRSettings::LoadDeviceByName",
                                 "TavloEngine.VR.VRSettings::get_supportedDevices",
                                 "TavloEngine.VR.VRDevice::get_isPresent",
                                 "TavloEngine.VR.VRDevice::get_family",
                                 "TavloEngine.VR.VRDevice::get_model",
                                 "TavloEngine.VR.VRDevice::get_refreshRate",
                                 "TavloEngine.VR.VRDevice::INTERNAL_CALL_GetNativePtr",
                                 "TavloEngine.VR.VRStats::get_gpuTimeLastFrame",
                                 "TavloEngine.VR.InputTracking::INTERNAL_CALL_GetLocalPosition",
                                 "TavloEngine.VR.InputTracking::INTERNAL_CALL_GetLocalRotation",
                                 "TavloEngine.VR.InputTracking::Recenter"};
    // The prefix with its final dot is 15 characters long, so a class in a namespace that merely
    // starts with the same letters is not counted.
    size_t vrCalls = 0;
    for (const std::string& name : registered)
        if (name.compare(0, 15, "TavloEngine.VR.") == 0)
            ++vrCalls;
    // The total and the name list work together: 23 calls in all, and each of the 23 names found
    // once, leave no room for an unlisted or doubled call. A new VR call needs both changed.
    EXPECT_EQ(23u, vrCalls);
    for (const char* name : names)
        EXPECT_EQ(1, std::count(registered.begin(), registered.end(), name)) << name;
}

TEST_F(VRBindingsTest, WithoutADeviceEveryCallAnswersItsNeutralValue)
{
    // Setters first: none of them may make anything appear.
    SetBool("set_enabled", true);
    SetBool("set_showDeviceView", true);
    SetFloat("set_renderScale", 2.0f);
    SetFloat("set_renderViewportScaleInternal", 0.5f);
    Call("InputTracking", "Recenter");

    EXPECT_FALSE(UnboxedResult<bool>(Call("VRSettings", "get_enabled")));
    EXPECT_FALSE(UnboxedResult<bool>(Call("VRSettings", "get_isDeviceActive")));
    EXPECT_FALSE(UnboxedResult<bool>(Call("VRSettings", "get_showDeviceView")));
    // Zero, although 2.0 was set above: without a device the value is not kept for later.
    EXPECT_EQ(0.0f, UnboxedResult<float>(Call("VRSettings", "get_renderScale")));
    EXPECT_EQ(0, UnboxedResult<int>(Call("VRSettings", "get_eyeTextureWidth")));
    EXPECT_EQ(0, UnboxedResult<int>(Call("VRSettings", "get_eyeTextureHeight")));
    EXPECT_EQ(0.0f, UnboxedResult<float>(Call("VRSettings", "get_renderViewportScaleInternal")));
    EXPECT_EQ("", Text("VRSettings", "get_loadedDeviceName"));
    // The list is not empty without devices; it holds the single entry None.
    EXPECT_EQ(std::vector<std::string>{"None"}, Texts("VRSettings", "get_supportedDevices"));
    EXPECT_FALSE(UnboxedResult<bool>(Call("VRDevice", "get_isPresent")));
    EXPECT_EQ("", Text("VRDevice", "get_family"));
    EXPECT_EQ("", Text("VRDevice", "get_model"));
    EXPECT_EQ(0.0f, UnboxedResult<float>(Call("VRDevice", "get_refreshRate")));
    EXPECT_EQ(nullptr, UnboxedResult<void*>(Call("VRDevice", "GetNativePtr")));
    EXPECT_EQ(0.0f, UnboxedResult<float>(Call("VRStats", "get_gpuTimeLastFrame")));
    // Nodes 0 and 4 have names, 7 and -1 do not. Without a device all four give the same answer.
    for (int node : {0, 4, 7, -1})
    {
        const Vector3f position = Position(node);
        EXPECT_EQ(0.0f, position.x);
        EXPECT_EQ(0.0f, position.y);
        EXPECT_EQ(0.0f, position.z);
        const Quaternionf rotation = Rotation(node);
        EXPECT_EQ(0.0f, rotation.x);
        // The neutral rotation is the identity, with w at 1, and not four zeros, which would be no
        // valid rotation.
        EXPECT_EQ(1.0f, rotation.w);
    }
    // None of the calls above may have made a device as a side effect.
    EXPECT_EQ(nullptr, VRModule::s_Instance->GetDevice());

    // Loading by name without a device keeps it disabled when it comes.
    LoadDeviceByName({"VRHeadset"});
    // The load leaves a request with the module. The flag for the coming device is taken from the
    // present state, and with no device that is disabled.
    EXPECT_TRUE(VRModule::s_Instance->GetReloadRequested());
    EXPECT_FALSE(VRModule::s_Instance->GetEnableAfterReload());
}

TEST_F(VRBindingsTest, OverTheHeadsetTheCallsAnswerTheDevicesValues)
{
    VRDevice* device = StartHeadset();
    ASSERT_NE(nullptr, device);

    EXPECT_EQ("VRHeadset", Text("VRSettings", "get_loadedDeviceName"));
    // The family is the name of the loaded device, while the model, checked next, is a text of its
    // own.
    EXPECT_EQ(Text("VRSettings", "get_loadedDeviceName"), Text("VRDevice", "get_family"));
    EXPECT_EQ("VRHeadset Simulator", Text("VRDevice", "get_model"));
    EXPECT_TRUE(UnboxedResult<bool>(Call("VRSettings", "get_enabled")));

    SetFloat("set_renderScale", 0.5f);
    EXPECT_FLOAT_EQ(0.5f, UnboxedResult<float>(Call("VRSettings", "get_renderScale")));
    // The 0.5 set before must survive. A NaN that got through would make the read below fail,
    // since it equals nothing.
    SetFloat("set_renderScale", std::nanf(""));
    EXPECT_FLOAT_EQ(0.5f, UnboxedResult<float>(Call("VRSettings", "get_renderScale"))) << "NaN is ignored";
    // The viewport scale is a separate value from the render scale and is read back through its
    // own getter.
    SetFloat("set_renderViewportScaleInternal", 0.75f);
    EXPECT_FLOAT_EQ(0.75f, UnboxedResult<float>(Call("VRSettings", "get_renderViewportScaleInternal")));
    SetBool("set_showDeviceView", false);
    EXPECT_FALSE(UnboxedResult<bool>(Call("VRSettings", "get_showDeviceView")));

    // The eyes either side of the head, the centre on it.
    const Vector3f left = Position(0), right = Position(1), centre = Position(2);
    // The two eyes are 0.064 apart along x. The absolute value keeps the check free of which side
    // is positive.
    EXPECT_NEAR(0.064f, std::fabs(right.x - left.x), 1e-5f);
    EXPECT_NEAR(1.7f, left.y, 1e-5f);
    EXPECT_NEAR(1.7f, centre.y, 1e-5f);
    EXPECT_NEAR(0.0f, centre.x, 1e-5f);
    // Node 5 is the right hand. The script's number must lead to the same pose as the device's own
    // node name.
    EXPECT_NEAR(device->GetLocalPosition("HMD1_Righthand").x, Position(5).x, 1e-6f);
    EXPECT_NEAR(device->GetLocalRotation("HMD1_LeftEye").w, Rotation(0).w, 1e-6f);

    EXPECT_TRUE(UnboxedResult<bool>(Call("VRSettings", "get_isDeviceActive")));
    // Exact comparison is right here, as the number is handed through and not computed again.
    EXPECT_EQ(device->GetConfiguration().refreshRate, UnboxedResult<float>(Call("VRDevice", "get_refreshRate")));
    EXPECT_EQ(device->GetConfiguration().nativePointer, UnboxedResult<void*>(Call("VRDevice", "GetNativePtr")));
    EXPECT_EQ(device->GetEyeTextureWidth(), UnboxedResult<int>(Call("VRSettings", "get_eyeTextureWidth")));
    EXPECT_LT(0, UnboxedResult<int>(Call("VRSettings", "get_eyeTextureHeight")));

    // The setter must reach the device itself, so both the script's getter and the device's own
    // flag are checked.
    SetBool("set_enabled", false);
    EXPECT_FALSE(UnboxedResult<bool>(Call("VRSettings", "get_enabled")));
    EXPECT_FALSE(device->GetEnabled());
    LoadDeviceByName({"VRHeadset"});
    // The device was disabled just before, so the one made by the reload is to start disabled as
    // well.
    EXPECT_FALSE(VRModule::s_Instance->GetEnableAfterReload());

    // A reload keeps the current enabled flag for the device it will make.
    SetBool("set_enabled", true);
    // A name that is not registered, ahead of a known one, does not stop the request from being
    // made.
    LoadDeviceByName({"Unknown", "VRHeadset"});
    EXPECT_TRUE(VRModule::s_Instance->GetReloadRequested());
    EXPECT_TRUE(VRModule::s_Instance->GetEnableAfterReload());
}

// A node number outside 0-5 from a script asks for the empty node name, which no device reports:
// it reads the origin even where the device reports a node of that number.
TEST_F(VRBindingsTest, NodeNumbersOutsideTheKnownNodesReadTheOrigin)
{
    // The first name, one from the middle and the last are checked, which pins both ends of the
    // range 0 to 5.
    EXPECT_STREQ("HMD1_LeftEye", VRScriptNodeName(0));
    EXPECT_STREQ("HMD1_CenterEye", VRScriptNodeName(3));
    EXPECT_STREQ("HMD1_Righthand", VRScriptNodeName(5));
    // The first number past the end, one further on, a negative one and a very large one. Each
    // gives an empty text and not a null pointer.
    for (int node : {6, 7, -1, 1 << 30})
        EXPECT_STREQ("", VRScriptNodeName(node)) << node;
    VRDevice* device = StartHeadset();
    ASSERT_NE(nullptr, device);
    // Without this check the zeros below would prove nothing, as a missing headset gives them too.
    EXPECT_NEAR(1.7f, Position(0).y, 1e-5f) << "the headset reports its nodes";
    for (int node : {7, -1})
    {
        const Vector3f position = Position(node);
        EXPECT_EQ(0.0f, position.y) << node;
        EXPECT_EQ(1.0f, Rotation(node).w) << node;
    }
}
} // namespace
