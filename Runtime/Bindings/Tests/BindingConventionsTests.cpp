// The conventions every binding group follows, on the real runtime: resolving the native object
// of an instance call, out values written only after it was found, the two registration forms
// and the audit that each internal call the engine assembly declares has one native function.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptComponentAddition.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
// Checks the binding layer from both ends. Two small native functions, registered in SetUp under
// the names of fixture classes, let scripts show what happens when the native object or value
// behind a call is absent. The other tests compare the registry of internal calls with the engine
// assembly's own method table, read through Mono's metadata functions. ManagedName turns a table
// entry into the text used as the registry key, so both sides can be matched as plain strings. The
// registry is shared with the engine's own registrations, so counts are taken relative to what it
// already holds.
struct ProbeVector
{
    float x, y, z;
};

void BindingProbe_CUSTOM_INTERNAL_get_probe(MonoObject* self, ProbeVector* value)
{
    // Resolving comes before the write because a failure raises and leaves the function here, so
    // the caller's value stays untouched. The last component is the component count plus 2: one
    // component gives the 3 that the test expects.
    GameObject& gameObject = ResolveEngineObjectOrRaise<GameObject>(self);
    *value = ProbeVector{1.0f, 2.0f, float(gameObject.GetComponentCount() + 2)};
}

int NativeBacked_Get_Custom_PropValue(MonoObject* self)
{
    // The managed object holds a pointer to the int, not the int itself. While that pointer is
    // null, the call raises.
    return ResolveNativeValueOrRaise<int>(self);
}

class BindingConventionsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        if (HasFatalFailure())
            return;
        // Mono looks an internal call up by name when a script needs it, so both names have to be
        // registered before a test invokes the fixture classes.
        scripting_add_internal_call("BindingProbe::INTERNAL_get_probe",
                                    reinterpret_cast<const void*>(&BindingProbe_CUSTOM_INTERNAL_get_probe));
        scripting_add_internal_call("NativeBacked::get_value",
                                    reinterpret_cast<const void*>(&NativeBacked_Get_Custom_PropValue));
    }

    std::string Call(const char* method, MonoObject* argument)
    {
        // The argument may be null; it is passed on as a null reference, which is how the test
        // reaches the native function without any object.
        ScriptingInvocation invocation(FixtureClass("BindingProbe"), method);
        invocation.AddObject(argument);
        return MonoStringToCpp(invocation.Invoke<MonoString*>());
    }
};

TEST_F(BindingConventionsTest, AnInstanceCallWithoutItsNativeObjectRaisesAndLeavesTheOutValue)
{
    GameObject* gameObject = MonoCreateGameObject("Probed");
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(gameObject);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ("written 1 2 3", Call("TryProbe", wrapper));
    DestroyObjectHighLevel(gameObject);
    // The wrapper outlives its destroyed GameObject, and a null reference must behave just like
    // it. The 7 8 9 is what the script's variable still holds, since the native function raised
    // before writing.
    EXPECT_EQ("NullReferenceException[] 7 8 9", Call("TryProbe", wrapper));
    EXPECT_EQ("NullReferenceException[] 7 8 9", Call("TryProbe", nullptr));

    // The object is created without running a constructor, so its pointer field is still zero and
    // the first call has to raise.
    MonoObject* backed = scripting_object_new(FixtureClass("NativeBacked"));
    EXPECT_EQ("NullReferenceException[GetRef]", Call("TryNativeValue", backed));
    int value = 42;
    int* address = &value;
    // Copies the address of value, not 42, into the first field after the object header. The local
    // has to outlive the call below, because the native function reads through that address.
    memcpy(reinterpret_cast<char*>(backed) + kScriptingObjectHeaderSize, &address, sizeof(address));
    EXPECT_EQ("value 42", Call("TryNativeValue", backed));
}

// Probe0 and Probe1 serve only as two distinct addresses to register; the test does not call them.
void Probe0()
{
}
void Probe1()
{
}

TEST_F(BindingConventionsTest, AParallelArrayGroupRegistersEveryCallButTheClosingNulls)
{
    // Nineteen names, A to S, and then a null that ends the list. The function array below has the
    // same length and order, because a name and its function are paired by index.
    static const char* const s_Probe_IcallNames[] = {"Probe::A", "Probe::B", "Probe::C", "Probe::D", "Probe::E",
                                                     "Probe::F", "Probe::G", "Probe::H", "Probe::I", "Probe::J",
                                                     "Probe::K", "Probe::L", "Probe::M", "Probe::N", "Probe::O",
                                                     "Probe::P", "Probe::Q", "Probe::R", "Probe::S", nullptr};
    const void* f0 = reinterpret_cast<const void*>(&Probe0);
    const void* f1 = reinterpret_cast<const void*>(&Probe1);
    static const void* const s_Probe_IcallFuncs[] = {f0, f1, f0, f1, f0, f1, f0, f1, f0, f1,
                                                     f0, f1, f0, f1, f0, f1, f0, f1, f0, nullptr};
    // Other calls are already registered, so only the growth can be checked: 19 entries, where
    // counting the closing null would give 20.
    const size_t before = GetRegisteredInternalCallNames().size();
    RegisterInternalCallArrays(s_Probe_IcallNames, s_Probe_IcallFuncs);
    const std::vector<std::string> names = GetRegisteredInternalCallNames();
    ASSERT_EQ(before + 19, names.size());
    // The first and last names also show that the group is appended in array order behind the
    // earlier entries.
    EXPECT_EQ("Probe::A", names[before]);
    EXPECT_EQ("Probe::S", names.back());
}

// The managed name of an internal call: namespace, enclosing classes joined with '/', "::", member.
std::string ManagedName(MonoMethod* method)
{
    auto methodClass = RuntimeEntry<MonoClass* (*)(MonoMethod*)>("mono_method_get_class");
    auto methodName = RuntimeEntry<const char* (*)(MonoMethod*)>("mono_method_get_name");
    auto nesting = RuntimeEntry<MonoClass* (*)(MonoClass*)>("mono_class_get_nesting_type");
    MonoClass* klass = methodClass(method);
    std::string classes = scripting_class_get_name(klass);
    MonoClass* outer = klass;
    // Walks outwards and puts each enclosing class in front, so ShaderVariant inside
    // ShaderVariantCollection becomes ShaderVariantCollection/ShaderVariant.
    while (MonoClass* enclosing = nesting(outer))
    {
        classes = std::string(scripting_class_get_name(enclosing)) + "/" + classes;
        outer = enclosing;
    }
    // Metadata gives a nested class no namespace of its own, so it is read from the outermost
    // class. When that is empty too, the dot is left out.
    const std::string nameSpace = scripting_class_get_namespace(outer);
    return (nameSpace.empty() ? "" : nameSpace + ".") + classes + "::" + methodName(method);
}

bool IsUnregisteredGroupCall(const std::string& name)
{
    // An entry ending in "::" covers a single class, which is why AndroidJNI does not cover
    // AndroidJNIHelper. An entry ending in a dot covers all classes below that namespace.
    for (const char* prefix : {"TavloEngine.Motion::", "TavloEngine.AndroidJNI::", "TavloEngine.AndroidJNIHelper::",
                               "TavloEngine.Windows.Speech.", "TavloEngine.SocialPlatforms.GameCenter."})
        if (name.compare(0, strlen(prefix), prefix) == 0)
            return true;
    return false;
}

TEST_F(BindingConventionsTest, EveryInternalCallOfTheEngineAssemblyIsRegisteredOnce)
{
    const std::vector<std::string> registered = GetRegisteredInternalCallNames();
    // Counted per name because the list can hold a name twice, which a set would hide.
    std::map<std::string, int> times;
    for (const std::string& name : registered)
        ++times[name];

    auto rows = RuntimeEntry<int (*)(MonoImage*, int)>("mono_image_get_table_rows");
    // Two entry points the engine itself never needs, from the runtime library it loaded.
    Dl_info library{};
    // An address known to lie inside the runtime yields the path of the library that contains it.
    ASSERT_NE(0, dladdr(GetMonoFunctionAddress("mono_jit_init"), &library));
    // RTLD_NOLOAD gives a handle to the copy already in the process and fails if there is none. A
    // second copy would have its own state and could not read this image.
    void* handle = dlopen(library.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(nullptr, handle) << library.dli_fname;
    auto getMethod =
        reinterpret_cast<MonoMethod* (*)(MonoImage*, uint32_t, MonoClass*)>(dlsym(handle, "mono_get_method"));
    auto flags = reinterpret_cast<uint32_t (*)(MonoMethod*, uint32_t*)>(dlsym(handle, "mono_method_get_flags"));
    ASSERT_NE(nullptr, getMethod);
    ASSERT_NE(nullptr, flags);
    const int kMethodTable = 6;
    // A metadata token carries its table number in the top byte and the row below it, so row 5 of
    // table 6 is 0x06000005.
    const uint32_t kMethodToken = 0x06000000u;
    const uint32_t kInternalCall = 0x1000u;
    int declared = 0;
    int unregistered = 0;
    // Metadata rows count from 1, so the last row is included and row 0, which means no entry, is
    // left out.
    for (int row = 1; row <= rows(m_EngineImage, kMethodTable); ++row)
    {
        MonoMethod* method = getMethod(m_EngineImage, kMethodToken | uint32_t(row), nullptr);
        ASSERT_NE(nullptr, method) << row;
        uint32_t implementation = 0;
        // The function returns the ordinary method flags, which are not needed here. The
        // implementation flags arrive through the second argument.
        flags(method, &implementation);
        if ((implementation & kInternalCall) == 0)
            continue;
        ++declared;
        const std::string name = ManagedName(method);
        // Registered only when the shell answers it, which this test's shell does not.
        if (name == "TavloEngine.Input::IsJoystickPreconfigured")
            continue;
        // The groups no registration runs in this player: none of their names may be registered.
        if (IsUnregisteredGroupCall(name))
        {
            EXPECT_EQ(0u, times.count(name)) << name << " belongs to a group this player does not register";
            ++unregistered;
            continue;
        }
        // A map's count is 0 or 1 however often the name was registered, so this line finds only
        // missing names. Duplicates are left to the loop at the end.
        EXPECT_EQ(1u, times.count(name)) << name << " has no native function";
    }
    // Drops only the reference taken by dlopen above; the runtime stays loaded for the engine.
    dlclose(handle);
    // Without this, a table with no internal calls would skip the checks in the loop unnoticed.
    EXPECT_GT(declared, 0);
    // Motion 9, the Java bridge 146, speech 21 and the game service 21.
    EXPECT_EQ(9 + 146 + 21 + 21, unregistered);
    for (const auto& entry : times)
        EXPECT_EQ(1, entry.second) << entry.first << " is registered more than once";
}

// The full managed names of the internal calls the engine assembly declares, read from its method table.
std::set<std::string> DeclaredInternalCallNames(MonoImage* image)
{
    // The early exits return an empty set instead of asserting, because gtest's fatal assertions
    // work only in functions that return void. The caller has to refuse an empty result.
    std::set<std::string> names;
    auto rows = RuntimeEntry<int (*)(MonoImage*, int)>("mono_image_get_table_rows");
    Dl_info library{};
    if (dladdr(GetMonoFunctionAddress("mono_jit_init"), &library) == 0)
        return names;
    void* handle = dlopen(library.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr)
        return names;
    auto getMethod =
        reinterpret_cast<MonoMethod* (*)(MonoImage*, uint32_t, MonoClass*)>(dlsym(handle, "mono_get_method"));
    auto flags = reinterpret_cast<uint32_t (*)(MonoMethod*, uint32_t*)>(dlsym(handle, "mono_method_get_flags"));
    const int kMethodTable = 6;
    const uint32_t kMethodToken = 0x06000000u;
    const uint32_t kInternalCall = 0x1000u;
    // The two lookups are tested in the loop condition, so if either is missing no row is read and
    // the handle is still closed below.
    for (int row = 1; getMethod != nullptr && flags != nullptr && row <= rows(image, kMethodTable); ++row)
    {
        MonoMethod* method = getMethod(image, kMethodToken | uint32_t(row), nullptr);
        uint32_t implementation = 0;
        // The comma runs flags first, to fill implementation, and then tests the bit. Overloads
        // share one name and collapse into a single entry of the set.
        if (method != nullptr && (flags(method, &implementation), (implementation & kInternalCall) != 0))
            names.insert(ManagedName(method));
    }
    dlclose(handle);
    return names;
}

// A game's engine assembly ships in its data folder and binds every internal call by its full
// managed name: namespace, class, "::", member. A native function registered under any other name
// is never reached, and the script's call raises instead.
TEST_F(BindingConventionsTest, EveryCallIsRegisteredUnderTheNameTheEngineAssemblyBindsBy)
{
    const std::set<std::string> declared = DeclaredInternalCallNames(m_EngineImage);
    // Stops here if the table could not be read; otherwise each registered engine name would be
    // reported as undeclared.
    ASSERT_FALSE(declared.empty());
    const std::vector<std::string> registeredList = GetRegisteredInternalCallNames();
    const std::set<std::string> registered(registeredList.begin(), registeredList.end());
    for (const std::string& name : registered)
    {
        // Eleven characters are the length of the prefix. With no dot after it,
        // TavloEngineInternal is checked too, while test names such as BindingProbe are passed
        // over.
        if (name.compare(0, 11, "TavloEngine") == 0)
        {
            EXPECT_EQ(1u, declared.count(name))
                << name << " is registered but the engine assembly declares no such call";
        }
    }

    // Names games bind by, a few from each group, written out so that a class moved to another
    // namespace on both sides at once is still caught.
    static const char* const kNames[] = {
        // Navigation lives in its own namespace.
        "TavloEngine.AI.NavMesh::INTERNAL_CALL_CalculatePathInternal",
        "TavloEngine.AI.NavMesh::GetAreaFromName",
        "TavloEngine.AI.NavMesh::GetNavMeshLayerFromName",
        "TavloEngine.AI.NavMesh::SetLayerCost",
        "TavloEngine.AI.NavMeshPath::.ctor",
        "TavloEngine.AI.NavMeshPath::get_status",
        "TavloEngine.AI.NavMeshAgent::INTERNAL_CALL_SetDestination",
        "TavloEngine.AI.NavMeshAgent::get_remainingDistance",
        "TavloEngine.AI.NavMeshAgent::get_walkableMask",
        "TavloEngine.AI.NavMeshAgent::GetLayerCost",
        "TavloEngine.AI.NavMeshObstacle::FitExtents",
        "TavloEngine.AI.NavMeshObstacle::INTERNAL_get_size",
        "TavloEngine.AI.OffMeshLink::get_startTransform",
        "TavloEngine.AI.OffMeshLink::set_navMeshLayer",
        // 2D physics, with the long generated names of the body's point conversions.
        "TavloEngine.Rigidbody2D::INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPoint",
        "TavloEngine.Rigidbody2D::INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePoint",
        "TavloEngine.Rigidbody2D::INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetVector",
        "TavloEngine.Rigidbody2D::INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativeVector",
        "TavloEngine.Rigidbody2D::INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPointVelocity",
        "TavloEngine.Rigidbody2D::INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePointVelocity",
        "TavloEngine.Joint2D::Joint2D_CUSTOM_INTERNAL_GetReactionForce",
        "TavloEngine.Physics2D::INTERNAL_CALL_OverlapPoint",
        "TavloEngine.Physics2D::INTERNAL_get_gravity",
        // Screen and settings: the current resolution is a plain getter.
        "TavloEngine.Screen::get_currentResolution",
        "TavloEngine.Screen::get_width",
        "TavloEngine.RenderSettings::INTERNAL_get_ambientSkyColor",
        // Math.
        "TavloEngine.Vector3::INTERNAL_CALL_RotateTowards",
        "TavloEngine.Quaternion::INTERNAL_CALL_AngleAxis",
        "TavloEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad",
        "TavloEngine.Matrix4x4::get_isIdentity",
        "TavloEngine.Matrix4x4::INTERNAL_CALL_TRS",
        "TavloEngine.Bounds::INTERNAL_CALL_Internal_IntersectRay",
        "TavloEngine.Mathf::FloatToHalf",
        "TavloEngine.AnimationCurve::INTERNAL_CALL_AddKey_Internal",
        // Input.
        "TavloEngine.Gyroscope::INTERNAL_CALL_attitude_Internal",
        "TavloEngine.LocationService::get_lastData",
        "TavloEngine.Compass::INTERNAL_get_rawVector",
        "TavloEngine.Input::GetKeyDownInt",
        "TavloEngine.Input::INTERNAL_CALL_GetAccelerationEvent",
        "TavloEngine.Input::INTERNAL_set_compositionCursorPos",
        // Objects, game objects, behaviours and transforms.
        "TavloEngine.GameObject::GetComponent",
        "TavloEngine.Component::GetComponentsForListInternal",
        "TavloEngine.MonoBehaviour::InvokeRepeating",
        "TavloEngine.Coroutine::ReleaseCoroutine",
        "TavloEngine.Transform::INTERNAL_get_position",
        "TavloEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustPoint",
        // Application, debug, asset bundles, crash reports.
        "TavloEngine.Application::CaptureScreenshot",
        "TavloEngine.Debug::get_isDebugBuild",
        "TavloEngine.AssetBundle::GetAllScenePaths",
        "TavloEngine.AssetBundleManifest::GetAllAssetBundlesWithVariant",
        "TavloEngine.CrashReport::GetReports",
        // Rendering.
        "TavloEngine.Camera::Internal_RenderToCubemapTexture",
        "TavloEngine.Cursor::INTERNAL_CALL_SetCursor",
        "TavloEngine.ShaderVariantCollection/ShaderVariant::Internal_CheckVariant",
        "TavloEngine.Rendering.SplashScreen::Draw",
        "TavloEngineInternal.GIDebugVisualisation::CycleSkipSystems",
        // Animation.
        "TavloEngine.Animator::get_isHuman",
        "TavloEngine.AnimatorUtility::OptimizeTransformHierarchy",
        "TavloEngine.AvatarBuilder::INTERNAL_CALL_BuildHumanAvatarMono",
        "TavloEngine.HumanTrait::get_MuscleCount",
        "TavloEngine.Experimental.Director.AnimationMixerPlayable::InternalCreate",
        // Audio.
        "TavloEngine.Audio.AudioMixer::FindMatchingGroups",
        "TavloEngine.Audio.AudioMixerSnapshot::TransitionTo",
        "TavloEngine.AudioSettings::INTERNAL_CALL_GetConfiguration",
        "TavloEngine.Microphone::GetDeviceCaps",
        // Particles, UI, text and web.
        "TavloEngine.ParticleSystem/EmissionModule::SetEnabled",
        "TavloEngine.CanvasRenderer::CreateUIVertexStreamInternal",
        "TavloEngine.Font::GetCharacterInfo",
        "TavloEngine.TextGenerator::GetCharactersArray",
        "TavloEngine.Networking.TavloWebRequest::InternalBegin",
        "TavloEngine.Networking.UploadHandlerRaw::InternalGetContentType",
        "TavloEngine.WWW::get_assetBundle",
        "TavloEngine.ClusterInput::GetAxis",
    };
    for (const char* name : kNames)
    {
        // Each name is looked up on both sides. If a class moved in the registration and the
        // assembly together, the two sets would still agree, but the old name would be missing
        // from both.
        EXPECT_EQ(1u, registered.count(name)) << name << " is not registered";
        EXPECT_EQ(1u, declared.count(name)) << name << " is not declared by the engine assembly";
    }
}
} // namespace
