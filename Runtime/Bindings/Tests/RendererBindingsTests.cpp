// The renderer, mesh-filter and skinned-mesh calls on the real runtime: packed settings kept to
// their bits, the sorting order's sixteen bits, material slots from script arrays, the renderer's own
// material instances, world bounds, the filter's own mesh and blend-shape indices out of range on
// either side.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Bindings/Tests/BindingCallSupport.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Renderers/MeshFilter.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SharedShaderPropertySheet.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Calls the renderer, mesh filter, skinned mesh and property block bindings by class and method
// name, then compares what scripts see with the native objects. SetUp makes one mesh renderer and
// its wrapper, which the Renderer helpers use as the receiver; other receivers go through Call
// directly. Objects made by Produce, and instances that the bindings create, are listed in
// m_Objects and destroyed at the end. A test that needs a dead native object uses Destroy, and
// from then on may use the wrapper but not the native pointer.
class RendererBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Renderer = static_cast<MeshRenderer*>(Produce(TypeOf<MeshRenderer>()));
        m_Wrapper = Scripting::ScriptingWrapperFor(m_Renderer);
        ASSERT_NE(nullptr, m_Wrapper);
    }
    void TearDown() override
    {
        // Runs newest first, so objects made later go before the ones they may refer to. Null
        // entries were already destroyed during the test.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (*it != nullptr)
                DestroySingleObject(*it);
    }
    // Makes a bare native object with no game object around it and resets it to its defaults. The
    // fixture owns the result, so tests must not destroy it directly but through Destroy.
    Object* Produce(const Tavlo::Type* type)
    {
        Object* object = Object::Produce(type, 0, kMemBaseObject, kCreateObjectDefault);
        object->Reset();
        m_Objects.push_back(object);
        return object;
    }
    // Blanks the list entry before destroying, so that TearDown does not destroy the object a
    // second time. The entry is kept as null rather than erased.
    void Destroy(Object* object)
    {
        for (Object*& held : m_Objects)
            if (held == object)
                held = nullptr;
        DestroySingleObject(object);
    }

    // Finds the method by name and argument count and invokes it on the receiver. A managed
    // exception does not leave this function: its condition text is put in the result, and an
    // empty text means that the call went through. A missing class or method fails the test and
    // returns an empty result instead of invoking nothing.
    StaticCallResult Call(MonoObject* self, const char* className, const char* method,
                          std::vector<void*> arguments = {})
    {
        StaticCallResult result;
        MonoClass* klass = EngineClass(className);
        EXPECT_NE(nullptr, klass) << className;
        // The argument count is part of the lookup, so a call with too few or too many arguments
        // finds no method.
        const ScriptingMethodMono found =
            klass != nullptr ? scripting_class_get_method_from_name(klass, method, int(arguments.size()))
                             : ScriptingMethodMono();
        EXPECT_NE(nullptr, found.method) << method;
        if (found.method == nullptr)
            return result;
        MonoObject* exception = nullptr;
        result.value = scripting_method_invoke(found, self, arguments.data(), &exception);
        if (exception != nullptr)
        {
            // The condition is the type name, followed by a colon and the message if there is one,
            // as in "NullReferenceException: material array is null".
            StackTraceInfo info;
            scripting_stack_trace_info_for(exception, info);
            result.exception = info.condition;
        }
        return result;
    }
    // Hides the native class of the same name inside the fixture, so tests that mean the class
    // have to write ::Renderer.
    StaticCallResult Renderer(const char* method, std::vector<void*> arguments = {})
    {
        return Call(m_Wrapper, "Renderer", method, std::move(arguments));
    }
    int RendererInt(const char* method) { return UnboxedResult<int>(Renderer(method)); }

    MeshRenderer* m_Renderer = nullptr;
    // Stays usable after the native renderer is destroyed, which is how the tests reach the null
    // reference paths.
    MonoObject* m_Wrapper = nullptr;
    // Objects to destroy in TearDown. Instances made by get_material or get_mesh have to be added
    // by hand.
    std::vector<Object*> m_Objects;
};

TEST_F(RendererBindingsTest, PackedSettingsKeepTheirLowTwoBits)
{
    struct Case
    {
        const char* property;
        int set;
        int stored;
    };
    // The stored value is the set value's low two bits: 6 is binary 110 and leaves 10, which is 2;
    // 5 is 101 and leaves 1; 7 leaves 3; -4 ends in 00 and leaves 0. Nothing is clamped or
    // refused.
    for (const Case& c :
         {Case{"shadowCastingMode", 6, 2}, Case{"shadowCastingMode", 3, 3}, Case{"lightProbeUsage", 5, 1},
          Case{"reflectionProbeUsage", 7, 3}, Case{"reflectionProbeUsage", -4, 0}})
    {
        int value = c.set;
        EXPECT_EQ("", Renderer((std::string("set_") + c.property).c_str(), {&value}).exception);
        EXPECT_EQ(c.stored, RendererInt((std::string("get_") + c.property).c_str())) << c.property << " " << c.set;
    }
    // Neighbouring fields of the same word are untouched.
    EXPECT_EQ(3, m_Renderer->GetCastShadows());
    // The last values written to the shadow and light probe fields were 3 and 1. The reflection
    // probe writes came after them, with bits beyond their own field, and must not have spilled
    // over.
    EXPECT_EQ(1, m_Renderer->GetLightProbeUsage());
}

TEST_F(RendererBindingsTest, FlagFormsOfPackedSettingsWriteOneOrZero)
{
    // The flag reads true for each mode but 0, so it is a test for non-zero and not for mode 1.
    for (int mode : {0, 1, 2, 3})
    {
        m_Renderer->SetCastShadows(mode);
        EXPECT_EQ(mode != 0, UnboxedResult<bool>(Renderer("get_castShadows"))) << mode;
    }
    // Starting from 2 shows that the whole field is replaced: merely setting the low bit would
    // leave 3 instead of 1.
    m_Renderer->SetCastShadows(2);
    uint8_t on = 1, off = 0;
    Renderer("set_castShadows", {&on});
    EXPECT_EQ(1, m_Renderer->GetCastShadows());
    Renderer("set_castShadows", {&off});
    EXPECT_EQ(0, m_Renderer->GetCastShadows());
    m_Renderer->SetLightProbeUsage(2);
    Renderer("set_useLightProbes", {&on});
    EXPECT_EQ(1, m_Renderer->GetLightProbeUsage());
    // Any non-zero byte has to count as true. With 0x40 the lowest bit is clear, so code that kept
    // that bit alone would store false.
    uint8_t receive = 0x40;
    Renderer("set_receiveShadows", {&receive});
    EXPECT_TRUE(m_Renderer->GetReceiveShadows());
}

TEST_F(RendererBindingsTest, TheSortingOrderIsCutToSixteenBitsAndReadBackSigned)
{
    struct Case
    {
        int set;
        int read;
    };
    // Values wrap around at 65536 and are read back as signed: 40000 - 65536 is -25536, -40000 +
    // 65536 is 25536, and 65543 leaves 7. Values that fit, such as -5, come back unchanged.
    for (const Case& c : {Case{40000, -25536}, Case{-40000, 25536}, Case{-5, -5}, Case{65536 + 7, 7}})
    {
        int value = c.set;
        Renderer("set_sortingOrder", {&value});
        EXPECT_EQ(c.read, RendererInt("get_sortingOrder")) << c.set;
    }
}

TEST_F(RendererBindingsTest, SharedMaterialsComeFromTheScriptsArray)
{
    // A fresh renderer gives null for its shared material and raises nothing.
    EXPECT_EQ(nullptr, Renderer("get_sharedMaterial").value);
    Object* material = Produce(TypeOf<Material>());
    MonoObject* materialWrapper = Scripting::ScriptingWrapperFor(material);
    ASSERT_NE(nullptr, materialWrapper);
    EXPECT_EQ("", Renderer("set_sharedMaterial", {materialWrapper}).exception);
    ASSERT_EQ(1, m_Renderer->GetMaterialCount());
    EXPECT_EQ(material->GetInstanceID(), m_Renderer->GetMaterial(0));
    // The same managed object comes back, not a second wrapper around the same material.
    EXPECT_EQ(materialWrapper, Renderer("get_sharedMaterial").value);

    MonoClass* materialClass = EngineClass("Material");
    // New array elements start as null and just the last is filled, so slots 0 and 1 are set from
    // null references.
    MonoArray* three = scripting_array_new(materialClass, sizeof(void*), 3);
    *Scripting::GetScriptingArrayObjectElementImpl(three, 2) = materialWrapper;
    EXPECT_EQ("", Renderer("set_sharedMaterials", {three}).exception);
    ASSERT_EQ(3, m_Renderer->GetMaterialCount());
    // A null element keeps its slot and is stored as instance ID 0, so the later materials do not
    // move down.
    EXPECT_EQ(0, m_Renderer->GetMaterial(0));
    EXPECT_EQ(material->GetInstanceID(), m_Renderer->GetMaterial(2));
    MonoArray* read = reinterpret_cast<MonoArray*>(Renderer("get_sharedMaterials").value);
    ASSERT_NE(nullptr, read);
    ASSERT_EQ(3u, scripting_array_length(read));
    EXPECT_EQ(materialWrapper, *Scripting::GetScriptingArrayObjectElementImpl(read, 2));

    // An empty array is valid and removes all the slots, unlike a null array, which raises below.
    EXPECT_EQ("", Renderer("set_sharedMaterials", {scripting_array_new(materialClass, sizeof(void*), 0)}).exception);
    EXPECT_EQ(0, m_Renderer->GetMaterialCount());

    // With the renderer gone, a null array still gives the array message, so the argument is
    // checked before the receiver. With a real array the plain exception for the missing renderer
    // appears.
    Destroy(m_Renderer);
    EXPECT_EQ("NullReferenceException: material array is null", Renderer("set_sharedMaterials", {nullptr}).exception);
    EXPECT_EQ("NullReferenceException: material array is null", Renderer("set_materials", {nullptr}).exception);
    EXPECT_EQ("NullReferenceException", Renderer("set_sharedMaterials", {three}).exception);
}

TEST_F(RendererBindingsTest, RendererCallsOnAComponentThatIsNoRendererRaise)
{
    Object* skinned = Produce(TypeOf<SkinnedMeshRenderer>());
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(skinned);
    ASSERT_NE(nullptr, wrapper);
    // The global qualifier is needed because the fixture's own Renderer helper hides the class
    // name. If the cast succeeds the object is a valid receiver and no exception is due, so the
    // test is skipped.
    if (dynamic_pptr_cast<::Renderer>(skinned) != nullptr)
        GTEST_SKIP() << "skinned mesh renderers are renderers";
    EXPECT_EQ("NullReferenceException", Call(wrapper, "Renderer", "get_sortingOrder").exception);
}

// A blend-shape index of -1 passed the "not below the count" test and reached before the weights.
TEST_F(RendererBindingsTest, BlendShapeIndicesOutsideTheWeightsOnEitherSideAreRefused)
{
    Object* skinned = Produce(TypeOf<SkinnedMeshRenderer>());
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(skinned);
    ASSERT_NE(nullptr, wrapper);
    // The renderer has no weights, so even index 0 is out of range; -1 and 1 << 30 lie far to
    // either side of the valid range.
    for (int index : {-1, 0, 1 << 30})
    {
        int given = index;
        float weight = 40.0f;
        // A new capture for each index, so a message from an earlier round cannot satisfy the
        // search.
        LogCapture log;
        // A refused index is reported in the log and not as an exception, so scripts carry on
        // after the call.
        EXPECT_EQ("", Call(wrapper, "SkinnedMeshRenderer", "SetBlendShapeWeight", {&given, &weight}).exception);
        EXPECT_NE(std::string::npos,
                  log.Text().find("Array index (" + std::to_string(index) + ") is out of bounds (size=0)"))
            << log.Text();
        // Reading outside the weights gives 0, not the 40 that was just refused.
        EXPECT_EQ(0.0f, UnboxedResult<float>(Call(wrapper, "SkinnedMeshRenderer", "GetBlendShapeWeight", {&given})));
    }
    // The refused writes must not have grown the weights to make room for the index.
    EXPECT_EQ(0u, static_cast<SkinnedMeshRenderer*>(skinned)->GetBlendShapeWeightCount());
}

// Goes from wrapper to native object by instance ID instead of the cached pointer. The result is
// the base type, so callers cast it to what they expect.
Object* NativeOf(MonoObject* wrapper)
{
    return Object::IDToPointer(Scripting::GetInstanceIDFor(wrapper));
}

TEST_F(RendererBindingsTest, TheRenderersOwnMaterialsAndTheFiltersOwnMeshAreMadeOnce)
{
    // The playing state is global, so it is remembered here and put back at the end of the test.
    const bool wasPlaying = IsWorldPlaying();
    SetIsWorldPlaying(true);
    Object* shared = Produce(TypeOf<Material>());
    shared->SetName("Shared");
    // Both slots share one material, so the checks below can show that each slot gets an instance
    // of its own.
    m_Renderer->SetMaterialCount(2);
    m_Renderer->SetMaterial(PPtr<Material>(shared->GetInstanceID()), 0);
    m_Renderer->SetMaterial(PPtr<Material>(shared->GetInstanceID()), 1);
    LogCapture log;
    const StaticCallResult first = Renderer("get_material");
    ASSERT_EQ("", first.exception);
    Material* own = dynamic_pptr_cast<Material>(NativeOf(first.value));
    ASSERT_NE(nullptr, own);
    // The instance was created by the binding and not by Produce, so it is listed here to be
    // destroyed in TearDown.
    m_Objects.push_back(own);
    EXPECT_STREQ("Shared (Instance)", own->GetName());
    EXPECT_EQ(own->GetInstanceID(), m_Renderer->GetMaterial(0));
    EXPECT_EQ(first.value, Renderer("get_material").value) << "made once";
    // Slot 0 already holds its own instance and keeps it; slot 1 still holds the shared material,
    // so an instance is made for it now.
    MonoArray* all = reinterpret_cast<MonoArray*>(Renderer("get_materials").value);
    ASSERT_NE(nullptr, all);
    ASSERT_EQ(2u, scripting_array_length(all));
    EXPECT_EQ(first.value, *Scripting::GetScriptingArrayObjectElementImpl(all, 0));
    Object* second = NativeOf(*Scripting::GetScriptingArrayObjectElementImpl(all, 1));
    ASSERT_NE(nullptr, second);
    m_Objects.push_back(second);
    EXPECT_NE(own, second);
    EXPECT_EQ(second->GetInstanceID(), m_Renderer->GetMaterial(1));
    // Without a game object the renderer has no bounds.
    AABB bounds(Vector3f(1, 1, 1), Vector3f(1, 1, 1));
    // The box starts as all ones, so a zero result shows that the call wrote to it.
    EXPECT_EQ("", Renderer("INTERNAL_get_bounds", {&bounds}).exception);
    EXPECT_EQ(AABB::zero, bounds);

    // The additional streams are the renderer's; the filter's own mesh is a copy made once.
    Mesh* mesh = static_cast<Mesh*>(Produce(TypeOf<Mesh>()));
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    // The vertices matter: a mesh with geometry is copied by get_mesh, while an empty one would be
    // taken over, and the copy would then be the same object.
    mesh->SetVertices(positions, 3);
    MonoObject* meshWrapper = Scripting::ScriptingWrapperFor(mesh);
    EXPECT_EQ("", Call(m_Wrapper, "MeshRenderer", "set_additionalVertexStreams", {meshWrapper}).exception);
    EXPECT_EQ(meshWrapper, Call(m_Wrapper, "MeshRenderer", "get_additionalVertexStreams").value);
    MeshFilter* filter = static_cast<MeshFilter*>(Produce(TypeOf<MeshFilter>()));
    MonoObject* filterWrapper = Scripting::ScriptingWrapperFor(filter);
    EXPECT_EQ("", Call(filterWrapper, "MeshFilter", "set_sharedMesh", {meshWrapper}).exception);
    MonoObject* copy = Call(filterWrapper, "MeshFilter", "get_mesh").value;
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(meshWrapper, copy);
    m_Objects.push_back(NativeOf(copy));
    // The filter now refers to its copy, so a second request returns that and makes no further
    // one.
    EXPECT_EQ(copy, Call(filterWrapper, "MeshFilter", "get_mesh").value);
    // The setter stores the given mesh itself and makes no copy, so the filter is back on the
    // original.
    EXPECT_EQ("", Call(filterWrapper, "MeshFilter", "set_mesh", {meshWrapper}).exception);
    EXPECT_EQ(mesh->GetInstanceID(), filter->GetSharedMesh().GetInstanceID());
    // The capture was opened before the first get_material, so this covers all the material,
    // bounds and mesh calls above.
    EXPECT_EQ(0u, log.Count()) << log.Text();
    SetIsWorldPlaying(wasPlaying);
}

TEST_F(RendererBindingsTest, SkinnedRenderersTakeBonesRootBoneSettingsAndBoundsFromScripts)
{
    Object* skinned = Produce(TypeOf<SkinnedMeshRenderer>());
    SkinnedMeshRenderer& renderer = *static_cast<SkinnedMeshRenderer*>(skinned);
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(skinned);
    ASSERT_NE(nullptr, wrapper);
    Object* first = Produce(TypeOf<Transform>());
    Object* second = Produce(TypeOf<Transform>());
    // Element 1 is left null, to show that a missing bone keeps its place.
    MonoArray* bones = scripting_array_new(EngineClass("Transform"), sizeof(void*), 3);
    *Scripting::GetScriptingArrayObjectElementImpl(bones, 0) = Scripting::ScriptingWrapperFor(first);
    *Scripting::GetScriptingArrayObjectElementImpl(bones, 2) = Scripting::ScriptingWrapperFor(second);
    EXPECT_EQ("", Call(wrapper, "SkinnedMeshRenderer", "set_bones", {bones}).exception);
    ASSERT_EQ(3u, renderer.GetBones().size());
    EXPECT_EQ(first->GetInstanceID(), renderer.GetBones()[0].GetInstanceID());
    // The gap is stored as instance ID 0. Bones are addressed by position, so dropping it would
    // shift the second transform from 2 to 1.
    EXPECT_EQ(0, renderer.GetBones()[1].GetInstanceID());
    const StaticCallResult read = Call(wrapper, "SkinnedMeshRenderer", "get_bones");
    ASSERT_NE(nullptr, read.value);
    MonoArray* readBones = reinterpret_cast<MonoArray*>(read.value);
    ASSERT_EQ(3u, scripting_array_length(readBones));
    EXPECT_EQ(Scripting::ScriptingWrapperFor(second), *Scripting::GetScriptingArrayObjectElementImpl(readBones, 2));
    // A null array is an error, unlike null elements inside an array.
    EXPECT_EQ("NullReferenceException: bones array is null",
              Call(wrapper, "SkinnedMeshRenderer", "set_bones", {nullptr}).exception);

    EXPECT_EQ("",
              Call(wrapper, "SkinnedMeshRenderer", "set_rootBone", {Scripting::ScriptingWrapperFor(second)}).exception);
    EXPECT_EQ(second, renderer.GetRootBone());
    // The bare transforms have no hierarchy to read bounds in: the renderer's own space is used below.
    EXPECT_EQ("", Call(wrapper, "SkinnedMeshRenderer", "set_rootBone", {nullptr}).exception);
    EXPECT_EQ(nullptr, renderer.GetRootBone());
    int quality = 3;
    EXPECT_EQ("", Call(wrapper, "SkinnedMeshRenderer", "set_quality", {&quality}).exception);
    EXPECT_EQ(3, UnboxedResult<int>(Call(wrapper, "SkinnedMeshRenderer", "get_quality")));
    // Flags are passed as single bytes, the size of a managed bool.
    uint8_t on = 1, off = 0;
    EXPECT_EQ("", Call(wrapper, "SkinnedMeshRenderer", "set_updateWhenOffscreen", {&on}).exception);
    EXPECT_TRUE(renderer.GetUpdateWhenOffscreen());
    EXPECT_EQ("", Call(wrapper, "SkinnedMeshRenderer", "set_updateWhenOffscreen", {&off}).exception);
    // Off is written and read back through the script getter, so both directions of the binding
    // are covered.
    EXPECT_EQ("", Call(wrapper, "SkinnedMeshRenderer", "set_skinnedMotionVectors", {&off}).exception);
    EXPECT_FALSE(UnboxedResult<bool>(Call(wrapper, "SkinnedMeshRenderer", "get_skinnedMotionVectors")));

    AABB bounds(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    EXPECT_EQ("", Call(wrapper, "SkinnedMeshRenderer", "set_localBounds", {&bounds}).exception);
    // Checked on the native side as well as through the getter, so a setter and getter that agreed
    // on a wrong field would still be noticed.
    EXPECT_EQ(bounds, renderer.GetStoredAABB());
    EXPECT_EQ(bounds, UnboxedResult<AABB>(Call(wrapper, "SkinnedMeshRenderer", "get_localBounds")));
    // A null mesh to bake into raises, although the renderer itself is valid.
    EXPECT_EQ("NullReferenceException", Call(wrapper, "SkinnedMeshRenderer", "BakeMesh", {nullptr}).exception);
}

TEST_F(RendererBindingsTest, ACombineInstanceWithoutAMeshGivesNull)
{
    int none = 0;
    // Instance ID 0 refers to no object, so the result is null. The argument array lives in a
    // temporary vector, which lasts until the end of the full expression and so outlasts the call.
    EXPECT_EQ(nullptr, CallEngineStatic(m_EngineImage, "TavloEngine", "CombineInstance", "InternalGetMesh", 1,
                                        std::vector<void*>{&none}.data())
                           .value);
}

// The renderer's own materials: made once from the slot's material, named after it, stored in the
// slot and handed back unchanged on the next request; a renderer without slots gets one.
TEST_F(RendererBindingsTest, OwnMaterialsAreInstancesMadeOnceAndKeptInTheirSlots)
{
    Material* stone = static_cast<Material*>(Produce(TypeOf<Material>()));
    stone->SetName("Stone");
    m_Renderer->SetMaterialCount(2);
    // The same material goes into both slots, so any difference between them later comes from the
    // instances.
    m_Renderer->SetMaterial(PPtr<Material>(stone), 0);
    m_Renderer->SetMaterial(PPtr<Material>(stone), 1);

    MonoObject* own = Renderer("get_material").value;
    ASSERT_NE(nullptr, own);
    Material* instance = dynamic_pptr_cast<Material>(Scripting::GetCachedPtrFromScriptingWrapper(own));
    ASSERT_NE(nullptr, instance);
    // The renderer does not count as the owner in this fixture: the list destroys the instance,
    // whatever becomes of the slot.
    m_Objects.push_back(instance);
    EXPECT_NE(stone, instance);
    EXPECT_STREQ("Stone (Instance)", instance->GetName());
    EXPECT_EQ(instance->GetInstanceID(), m_Renderer->GetMaterial(0));
    EXPECT_EQ(own, Renderer("get_material").value);
    // Making the instance replaced the slot's material, so the shared getter now returns the
    // instance and no longer Stone.
    EXPECT_EQ(own, Renderer("get_sharedMaterial").value);

    MonoArray* all = reinterpret_cast<MonoArray*>(Renderer("get_materials").value);
    ASSERT_NE(nullptr, all);
    ASSERT_EQ(2u, scripting_array_length(all));
    EXPECT_EQ(own, *Scripting::GetScriptingArrayObjectElementImpl(all, 0));
    MonoObject* second = *Scripting::GetScriptingArrayObjectElementImpl(all, 1);
    ASSERT_NE(nullptr, second);
    Material* secondInstance = dynamic_pptr_cast<Material>(Scripting::GetCachedPtrFromScriptingWrapper(second));
    ASSERT_NE(nullptr, secondInstance);
    m_Objects.push_back(secondInstance);
    // Two slots with the same source still get separate instances, so a script that changes one
    // does not alter the other.
    EXPECT_NE(instance, secondInstance);
    EXPECT_EQ(secondInstance->GetInstanceID(), m_Renderer->GetMaterial(1));

    // This renderer was given no slots, so the getter has to add one before it has somewhere to
    // keep a material.
    MeshRenderer* empty = static_cast<MeshRenderer*>(Produce(TypeOf<MeshRenderer>()));
    MonoObject* emptyWrapper = Scripting::ScriptingWrapperFor(empty);
    MonoObject* made = Call(emptyWrapper, "Renderer", "get_material").value;
    EXPECT_EQ(1, empty->GetMaterialCount());
    // The slot count is what this part checks; a null result is tolerated, and an instance, if
    // there is one, is listed for destruction.
    if (made != nullptr)
        m_Objects.push_back(Scripting::GetCachedPtrFromScriptingWrapper(made));

    Destroy(m_Renderer);
    // With the renderer destroyed there is nothing to read the slots from, so the call raises
    // instead of giving an empty array.
    EXPECT_EQ("NullReferenceException", Renderer("get_materials").exception);
}

// The bounds of what the game object draws, in world space; nothing drawn gives all zero.
TEST_F(RendererBindingsTest, BoundsAreTheWorldBoxOfTheGameObjectsRenderersOrAllZero)
{
    Mesh* mesh = static_cast<Mesh*>(Produce(TypeOf<Mesh>()));
    // The corners span -1 to 1, -2 to 2 and -3 to 3, which gives a box centred on the origin with
    // half sizes 1, 2 and 3.
    const Vector3f corners[3] = {Vector3f(-1, -2, -3), Vector3f(1, 2, 3), Vector3f(1, -2, 3)};
    mesh->SetVertices(corners, 3);
    const uint32_t indices[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles));
    // The component names form a variable argument list, and the final null ends it.
    GameObject& drawn = CreateGameObjectWithHideFlags("Drawn", true, 0, "Transform", "MeshFilter", "MeshRenderer", nullptr);
    // Without a mesh filter this object has a renderer but nothing to draw, which is the all-zero
    // case.
    GameObject& bare = CreateGameObjectWithHideFlags("Bare", true, 0, "Transform", "MeshRenderer", nullptr);
    drawn.QueryComponent<MeshFilter>()->SetSharedMesh(mesh);
    drawn.QueryComponent<Transform>()->SetPosition(Vector3f(10, 0, 0));

    // The box is written as six floats, the centre first and then the half sizes. The -1 values
    // would show a call that wrote nothing.
    float bounds[6] = {-1, -1, -1, -1, -1, -1};
    EXPECT_EQ("", Call(Scripting::ScriptingWrapperFor(drawn.QueryComponent<MeshRenderer>()), "Renderer",
                       "INTERNAL_get_bounds", {bounds})
                      .exception);
    // Moving the object by 10 along x moves the centre to (10, 0, 0) and leaves the half sizes at
    // 1, 2 and 3.
    EXPECT_EQ((std::vector<float>{10, 0, 0, 1, 2, 3}), std::vector<float>(bounds, bounds + 6));
    // The array still holds the first object's box, so the zeros below have to be written by this
    // call.
    EXPECT_EQ("", Call(Scripting::ScriptingWrapperFor(bare.QueryComponent<MeshRenderer>()), "Renderer",
                       "INTERNAL_get_bounds", {bounds})
                      .exception);
    EXPECT_EQ(std::vector<float>(6, 0.0f), std::vector<float>(bounds, bounds + 6));
    // Game objects are not in m_Objects, so they are destroyed here together with their
    // components.
    DestroyObjectHighLevel(&drawn);
    DestroyObjectHighLevel(&bare);
}

TEST_F(RendererBindingsTest, TheFilterHandsOutItsOwnMeshAndTheRendererItsExtraStreams)
{
    // A mesh with geometry is copied; an empty one would be taken over in place.
    Mesh* shared = static_cast<Mesh*>(Produce(TypeOf<Mesh>()));
    shared->SetName("Rock");
    const Vector3f corners[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    shared->SetVertices(corners, 3);
    GameObject& go = CreateGameObjectWithHideFlags("Filtered", true, 0, "Transform", "MeshFilter", "MeshRenderer", nullptr);
    MeshFilter& filter = *go.QueryComponent<MeshFilter>();
    MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
    // Set on the native side, so the first script call on the filter is the get_mesh under test.
    filter.SetSharedMesh(shared);
    MonoObject* filterWrapper = Scripting::ScriptingWrapperFor(&filter);

    MonoObject* own = Call(filterWrapper, "MeshFilter", "get_mesh").value;
    ASSERT_NE(nullptr, own);
    Mesh* instance = dynamic_pptr_cast<Mesh>(Scripting::GetCachedPtrFromScriptingWrapper(own));
    ASSERT_NE(nullptr, instance);
    EXPECT_NE(shared, instance);
    EXPECT_STREQ("Rock Instance", instance->GetName());
    // The copy takes the shared mesh's place in the filter, which is what lets the next get_mesh
    // return the same object.
    EXPECT_EQ(instance->GetInstanceID(), filter.GetSharedMesh().GetInstanceID());
    EXPECT_EQ(own, Call(filterWrapper, "MeshFilter", "get_mesh").value);
    // The renderer on the same game object follows the filter and draws the copy, not the shared
    // mesh.
    EXPECT_EQ(instance, renderer.GetCachedMesh());

    EXPECT_EQ("", Call(filterWrapper, "MeshFilter", "set_mesh", {Scripting::ScriptingWrapperFor(shared)}).exception);
    EXPECT_EQ(shared->GetInstanceID(), filter.GetSharedMesh().GetInstanceID());

    MonoObject* rendererWrapper = Scripting::ScriptingWrapperFor(&renderer);
    // A renderer without additional streams gives null, and nothing falls back to the filter's
    // mesh.
    EXPECT_EQ(nullptr, Call(rendererWrapper, "MeshRenderer", "get_additionalVertexStreams").value);
    Call(rendererWrapper, "MeshRenderer", "set_additionalVertexStreams", {Scripting::ScriptingWrapperFor(shared)});
    EXPECT_EQ(Scripting::ScriptingWrapperFor(shared), Call(rendererWrapper, "MeshRenderer", "get_additionalVertexStreams").value);
    Call(rendererWrapper, "MeshRenderer", "set_additionalVertexStreams", {nullptr});
    EXPECT_EQ(nullptr, renderer.GetAdditionalVertexStreams());
    DestroyObjectHighLevel(&go);
    // The filter was pointed back at the shared mesh, so nothing refers to the copy any more. It
    // is neither a component nor in the list, so it is destroyed by itself.
    DestroySingleObject(instance);
}

// A script's block is copied into the renderer (again only when it changed), read back into another
// block, and taken away by a null block. (The renderer's nodes take their own reference to the copy:
// the renderer and mesh node tests show it.)
TEST_F(RendererBindingsTest, PropertyBlocksAreCopiedIntoTheRendererReadBackAndTakenAway)
{
    MonoClass* blockClass = EngineClass("MaterialPropertyBlock");
    MonoObject* exception = nullptr;
    MonoObject* block = scripting_object_new_and_invoke_default_constructor(blockClass, &exception);
    MonoObject* destination = scripting_object_new_and_invoke_default_constructor(blockClass, &exception);
    ASSERT_EQ(nullptr, exception);
    // These refer to the native sheets behind the two blocks, so the test can write and read
    // values without going through scripts.
    ShaderPropertySheet& sheet = *NativeValueOf<ShaderPropertySheet>(block);
    ShaderPropertySheet& read = *NativeValueOf<ShaderPropertySheet>(destination);
    const Lumivex::FastPropertyName tint("_Tint");
    sheet.SetFloat(tint, 0.75f);

    EXPECT_EQ("", Renderer("SetPropertyBlock", {block}).exception);
    // This pointer is used again after the second SetPropertyBlock, so it relies on the renderer
    // refreshing its sheet in place.
    const ShaderPropertySheet* custom = m_Renderer->GetCustomProperties();
    ASSERT_NE(nullptr, custom);
    // FindProperty gives a negative index for a missing property, so this must hold before the
    // index is used to fetch the value.
    ASSERT_LE(0, custom->FindProperty(tint, ShaderPropertySheet::kFloat));
    EXPECT_EQ(0.75f, *custom->GetFloatValue(custom->FindProperty(tint, ShaderPropertySheet::kFloat)));
    // Changing the script's block is not enough: the second call carries 0.5 over to the renderer,
    // and the equal hashes show that the two sheets match again.
    sheet.SetFloat(tint, 0.5f);
    Renderer("SetPropertyBlock", {block});
    EXPECT_EQ(0.5f, *custom->GetFloatValue(custom->FindProperty(tint, ShaderPropertySheet::kFloat)));
    EXPECT_EQ(sheet.GetHash(), custom->GetHash());

    EXPECT_EQ("", Renderer("GetPropertyBlock", {destination}).exception);
    ASSERT_LE(0, read.FindProperty(tint, ShaderPropertySheet::kFloat));
    EXPECT_EQ(0.5f, *read.GetFloatValue(read.FindProperty(tint, ShaderPropertySheet::kFloat)));

    // The renderer's copy outlives a block that is released.
    MonoObject* passing = scripting_object_new_and_invoke_default_constructor(blockClass, &exception);
    ASSERT_EQ(nullptr, exception);
    NativeValueOf<ShaderPropertySheet>(passing)->SetFloat(tint, 0.25f);
    EXPECT_EQ("", Renderer("SetPropertyBlock", {passing}).exception);
    // This releases the native sheet of the block, so the value read below can come from nowhere
    // but the renderer's own copy.
    EXPECT_EQ("", Call(passing, "MaterialPropertyBlock", "DestroyBlock").exception);
    const ShaderPropertySheet* kept = m_Renderer->GetCustomProperties();
    ASSERT_NE(nullptr, kept);
    ASSERT_LE(0, kept->FindProperty(tint, ShaderPropertySheet::kFloat));
    EXPECT_EQ(0.25f, *kept->GetFloatValue(kept->FindProperty(tint, ShaderPropertySheet::kFloat)));

    EXPECT_EQ("", Renderer("SetPropertyBlock", {nullptr}).exception);
    EXPECT_EQ(nullptr, m_Renderer->GetCustomProperties());
    // The destination still held 0.5 from the earlier read. A renderer without properties empties
    // it rather than leaving the old values behind.
    Renderer("GetPropertyBlock", {destination});
    EXPECT_EQ(0, read.GetPropertyCount());

    Destroy(m_Renderer);
    // The null destination is reported even though the renderer is gone, so the argument is
    // checked first. With a valid block, both calls below raise the plain exception for the
    // missing renderer.
    EXPECT_EQ("NullReferenceException: dest property block is null", Renderer("GetPropertyBlock", {nullptr}).exception);
    EXPECT_EQ("NullReferenceException", Renderer("GetPropertyBlock", {destination}).exception);
    EXPECT_EQ("NullReferenceException", Renderer("SetPropertyBlock", {block}).exception);
}
} // namespace
