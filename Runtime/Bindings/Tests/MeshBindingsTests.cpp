// Meshes from scripts on the real runtime: vertex channels through managed arrays and their
// element types, script-given counts and arrays that lie about their size, index lists and
// sub-meshes, and blend-shape frames.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingList.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Drives the Mesh bindings as a script would and checks both what the script gets back and what
// the native mesh holds. A test starts from a wrapper made by NewMesh or Triangle, calls its
// methods through On and the helpers built on it, and reaches the native object through NativeOf.
// Refusals come in two forms: some calls raise, which shows in the result's exception string, and
// others only log, which a LogCapture in scope picks up. Tests of refused calls mostly go on to
// check that the mesh or the target array is unchanged.
class MeshBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    // Allocates the managed object without a constructor, then has Internal_Create attach a native
    // mesh to it. The cached pointer is checked because NativeOf dereferences it.
    MonoObject* NewMesh()
    {
        MonoObject* wrapper = scripting_object_new(EngineClass("Mesh"));
        EXPECT_EQ("", CallEngineMember(m_EngineImage, "Mesh", nullptr, "Internal_Create", {wrapper}).exception);
        EXPECT_NE(nullptr, Scripting::GetCachedPtrFromScriptingWrapper(wrapper));
        return wrapper;
    }
    // The wrapper must still have its native mesh: after DestroySingleObject the cached pointer is
    // null and must not be dereferenced here.
    static Mesh& NativeOf(MonoObject* wrapper)
    {
        return *static_cast<Mesh*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper));
    }
    StaticCallResult On(MonoObject* mesh, const char* method, std::vector<void*> arguments = {})
    {
        return CallEngineMember(m_EngineImage, "Mesh", mesh, method, std::move(arguments));
    }
    // T must have the layout and size of the named managed class's elements, such as Vector3f for
    // "Vector3".
    template<class T>
    MonoArray* Values(const char* className, const std::vector<T>& values)
    {
        return ManagedArrayOf(EngineClass(className), values);
    }
    // The count travels apart from the array, so a test can make the two disagree. The parameters
    // are taken by value because the call needs their addresses, and they live until it returns.
    StaticCallResult SetChannel(MonoObject* mesh, int channel, int type, int dimension, MonoArray* values, int count)
    {
        return On(mesh, "SetArrayForChannelImpl", {&channel, &type, &dimension, values, &count});
    }
    // Gives null when the binding returns no array. It passes on only the value, so an exception
    // would go unnoticed here.
    MonoObject* GetChannel(MonoObject* mesh, int channel, int type, int dimension)
    {
        return On(mesh, "GetAllocArrayFromChannelImpl", {&channel, &type, &dimension}).value;
    }
    // Fills channel 0 with three positions. The vertex count of 3 set here is what the array sizes
    // in the tests are measured against.
    MonoObject* Triangle(MonoObject* mesh = nullptr)
    {
        if (mesh == nullptr)
            mesh = NewMesh();
        const std::vector<Vector3f> positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        EXPECT_EQ("", SetChannel(mesh, 0, 0, 3, Values("Vector3", positions), 3).exception);
        return mesh;
    }
    MonoArray* Ints(const std::vector<int32_t>& values)
    {
        return ManagedArrayOf(GetScriptingManager().GetCommonClasses().int32, values);
    }
    // The last array is left null throughout and the normals are optional, so a frame can be made
    // from vertex deltas alone.
    StaticCallResult AddFrame(MonoObject* mesh, const char* name, float weight, MonoArray* vertices,
                              MonoArray* normals = nullptr)
    {
        return On(mesh, "AddBlendShapeFrame", {MonoStringNew(name), &weight, vertices, normals, nullptr});
    }
};

TEST_F(MeshBindingsTest, ChannelsRoundTripInTheElementTypeTheScriptAsks)
{
    MonoObject* mesh = Triangle();
    EXPECT_EQ(3, UnboxedResult<int>(On(mesh, "get_vertexCount")));
    std::vector<Vector3f> positions = ArrayResult<Vector3f>(GetChannel(mesh, 0, 0, 3));
    ASSERT_EQ(3u, positions.size());
    EXPECT_EQ(Vector3f(1, 0, 0), positions[1]);

    const std::vector<ColorRGBAf> colors = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 0)};
    EXPECT_EQ("", SetChannel(mesh, 2, 0, 4, Values("Color", colors), 3).exception);
    // Written as four floats a vertex and read back as one packed 32-bit colour, hence dimension
    // 1. The green of 1.0 in the second colour becomes 255, and the third colour's alpha of 0
    // stays 0.
    const std::vector<ColorRGBA32> bytes = ArrayResult<ColorRGBA32>(GetChannel(mesh, 2, 2, 1));
    ASSERT_EQ(3u, bytes.size());
    EXPECT_EQ(255, bytes[1].g);
    EXPECT_EQ(0, bytes[2].a);
    const std::vector<ColorRGBA32> colors32 = {ColorRGBA32(10, 20, 30, 40), ColorRGBA32(50, 60, 70, 80),
                                               ColorRGBA32(90, 100, 110, 120)};
    EXPECT_EQ("", SetChannel(mesh, 2, 2, 1, Values("Color32", colors32), 3).exception);
    const std::vector<ColorRGBA32> back32 = ArrayResult<ColorRGBA32>(GetChannel(mesh, 2, 2, 1));
    ASSERT_EQ(3u, back32.size());
    // Colours written and read in the same packed form must survive byte for byte, with no trip
    // through floats that could round them.
    EXPECT_EQ(0, memcmp(colors32.data(), back32.data(), sizeof(ColorRGBA32) * 3));

    // uv2 as three floats a vertex, read back as three and as two (the third dropped).
    EXPECT_EQ("",
              SetChannel(mesh, 4, 0, 3,
                         ManagedArrayOf(EngineClass("Vector3"),
                                        std::vector<Vector3f>{Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9)}),
                         3)
                  .exception);
    int uv2Channel = 4;
    EXPECT_TRUE(UnboxedResult<bool>(On(mesh, "HasChannel", {&uv2Channel})));
    const std::vector<Vector3f> three = ArrayResult<Vector3f>(GetChannel(mesh, 4, 0, 3));
    ASSERT_EQ(3u, three.size());
    EXPECT_EQ(Vector3f(4, 5, 6), three[1]);
    const std::vector<Vector2f> two = ArrayResult<Vector2f>(GetChannel(mesh, 4, 0, 2));
    ASSERT_EQ(3u, two.size());
    EXPECT_EQ(Vector2f(7, 8), two[2]);
    // A channel the mesh lacks reads as zeros; dimensions that name no vector give no array.
    const std::vector<Vector4f> tangents = ArrayResult<Vector4f>(GetChannel(mesh, 7, 0, 4));
    // The zeros still come one per vertex, so a script can index the result without asking first
    // whether the channel exists.
    ASSERT_EQ(3u, tangents.size());
    EXPECT_EQ(Vector4f(0, 0, 0, 0), tangents[2]);
    for (int dimension : {1, 5})
        EXPECT_EQ(nullptr, GetChannel(mesh, 3, 0, dimension)) << dimension;
    // A null array removes a texture-coordinate channel.
    EXPECT_EQ("", SetChannel(mesh, 4, 0, 3, nullptr, 0).exception);
    EXPECT_FALSE(UnboxedResult<bool>(On(mesh, "HasChannel", {&uv2Channel})));
}

// A script-given count above the array's length, or an array of a narrower element, was copied
// from as if it held count elements of the channel's size.
TEST_F(MeshBindingsTest, ChannelWritesRefuseCountsAndElementsTheArrayDoesNotHave)
{
    MonoObject* mesh = Triangle();
    const std::vector<Vector3f> before = ArrayResult<Vector3f>(GetChannel(mesh, 0, 0, 3));
    struct Case
    {
        int channel, dimension, count;
        MonoArray* values;
    };
    MonoArray* three = Values("Vector3", std::vector<Vector3f>(3, Vector3f(5, 5, 5)));
    MonoArray* twos = Values("Vector2", std::vector<Vector2f>(3, Vector2f(7, 7)));
    // The first three counts don't fit an array of three: one too many, far too many and a
    // negative one. The last two have the right count but 8-byte elements: three vertices need 36
    // bytes at three floats and 48 at four, and the array holds 24.
    const Case refused[] = {
        {0, 3, 4, three}, {0, 3, 1000000, three}, {0, 3, -1, three}, {1, 3, 3, twos}, {6, 4, 3, twos},
    };
    for (const Case& c : refused)
    {
        LogCapture log;
        EXPECT_EQ("", SetChannel(mesh, c.channel, 0, c.dimension, c.values, c.count).exception);
        // Each refusal logs exactly one message and raises nothing, so a script carries on after
        // it.
        EXPECT_EQ(1u, log.Count()) << c.channel << " " << c.count;
    }
    // The counts of 4 and 1000000 must not have resized the mesh before being refused.
    EXPECT_EQ(3u, NativeOf(mesh).GetVertexCount());
    const std::vector<Vector3f> after = ArrayResult<Vector3f>(GetChannel(mesh, 0, 0, 3));
    ASSERT_EQ(before.size(), after.size());
    EXPECT_EQ(0, memcmp(before.data(), after.data(), sizeof(Vector3f) * before.size()));
    // Bits 1 and 6 stand for the two channels the narrow arrays were meant for. Both must stay
    // clear, so a refused write doesn't leave an empty channel behind.
    EXPECT_EQ(0u, NativeOf(mesh).GetAvailableChannels() & ((1u << 1) | (1u << 6)));
}

// The filling form wrote vertex-count elements of the asked size into whatever array it was given.
TEST_F(MeshBindingsTest, ReadingIntoAShortOrNarrowArrayLeavesItUntouched)
{
    MonoObject* mesh = Triangle();
    struct Case
    {
        const char* className;
        int elementSize, length, dimension;
    };
    // Three vertices are to be read each time. The first array has room for two. The second has
    // three elements but only 24 of the 48 bytes needed, and the third has one element of the
    // right size.
    for (const Case& c : {Case{"Vector3", 12, 2, 3}, Case{"Vector2", 8, 3, 4}, Case{"Vector4", 16, 1, 4}})
    {
        MonoArray* target = scripting_array_new(EngineClass(c.className), c.elementSize, uint64_t(c.length));
        // A known pattern in every byte lets the loop below catch even a partial write.
        memset(scripting_array_element_ptr(target, 0, c.elementSize), 0xAB, size_t(c.length) * size_t(c.elementSize));
        int channel = 0, type = 0, dimension = c.dimension;
        EXPECT_EQ("", On(mesh, "GetArrayFromChannelImpl", {&channel, &type, &dimension, target}).exception);
        // An element size of 1 makes the pointer address the array's data as plain bytes.
        const uint8_t* bytes = static_cast<const uint8_t*>(scripting_array_element_ptr(target, 0, 1));
        for (int i = 0; i < c.length * c.elementSize; ++i)
            ASSERT_EQ(0xAB, bytes[i]) << c.className << " byte " << i;
    }
    // An array of just the right size is filled, which shows that the calls above were refused for
    // their sizes and not for some other reason.
    MonoArray* exact = scripting_array_new(EngineClass("Vector3"), 12, 3);
    int channel = 0, type = 0, dimension = 3;
    On(mesh, "GetArrayFromChannelImpl", {&channel, &type, &dimension, exact});
    EXPECT_EQ(Vector3f(0, 1, 0), ArrayResult<Vector3f>(reinterpret_cast<MonoObject*>(exact))[2]);
}

// A list's count was set to whatever size the script asked, past the end of its items array.
TEST_F(MeshBindingsTest, ResizedListsNeverClaimMoreThanTheirItems)
{
    // Two entry points the engine never needs, from the runtime library it loaded.
    Dl_info library{};
    // Any function known to live in the runtime will do: dladdr reports the file that contains it,
    // so the test needs no library path of its own.
    ASSERT_NE(0, dladdr(GetMonoFunctionAddress("mono_jit_init"), &library));
    // RTLD_NOLOAD gives a handle only if the library is already loaded. A second copy would have
    // its own state and know nothing of the running domain.
    void* handle = dlopen(library.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(nullptr, handle);
    auto typeFromName = reinterpret_cast<void* (*)(char*, MonoImage*)>(dlsym(handle, "mono_reflection_type_from_name"));
    auto classFromType = reinterpret_cast<MonoClass* (*)(void*)>(dlsym(handle, "mono_class_from_mono_type"));
    // Only gives back the reference taken by dlopen. The engine still has the library loaded, so
    // the two function pointers stay valid.
    dlclose(handle);
    ASSERT_NE(nullptr, typeFromName);
    ASSERT_NE(nullptr, classFromType);
    // A writable array, because the lookup takes a char*. The name is in reflection form, with the
    // number of type parameters after the backquote and the argument in brackets.
    char name[] = "System.Collections.Generic.List`1[System.Int32]";
    MonoClass* listClass = classFromType(typeFromName(name, scripting_get_corlib()));
    ASSERT_NE(nullptr, listClass);
    MonoObject* list = Scripting::RuntimeCreateAndInitObjectLogException(listClass);
    // Gives the list room for five 4-byte items, the limit the sizes below are held to.
    ASSERT_NE(nullptr, Scripting::PrepareListForFill(list, 4, 5));
    for (int size : {3, 5, 6, 1 << 30, -2})
    {
        EXPECT_EQ("", CallEngineMember(m_EngineImage, "Mesh", nullptr, "ResizeList", {list, &size}).exception);
        MonoArray* items = nullptr;
        int count = -1;
        ASSERT_TRUE(Scripting::GetListItems(list, items, count));
        // Reads the _size field straight from the object, the number managed code goes by, instead
        // of relying on the count from GetListItems.
        const int32_t stored = *reinterpret_cast<int32_t*>(
            reinterpret_cast<char*>(list) +
            scripting_field_get_offset(scripting_class_get_field_from_name(listClass, "_size")));
        // Sizes are held between 0 and the five items: 3 and 5 are kept, 6 and 1 << 30 become 5,
        // and -2 becomes 0.
        EXPECT_EQ(size < 0 ? 0 : (size > 5 ? 5 : size), stored) << size;
    }
    // The last resize left the list's size at 0, yet the array has length 5: the call hands out
    // the backing items, not a trimmed copy.
    MonoObject* items = CallEngineMember(m_EngineImage, "Mesh", nullptr, "ExtractArrayFromList", {list}).value;
    EXPECT_EQ(5u, scripting_array_length(reinterpret_cast<MonoArray*>(items)));
    EXPECT_EQ(nullptr, CallEngineMember(m_EngineImage, "Mesh", nullptr, "ExtractArrayFromList", {nullptr}).value);
}

TEST_F(MeshBindingsTest, IndexListsAndSubMeshes)
{
    MonoObject* mesh = Triangle();
    int two = 2;
    On(mesh, "set_subMeshCount", {&two});
    ASSERT_EQ(2u, NativeOf(mesh).GetSubMeshCount());
    // Sub-mesh -1 means the whole mesh. Writing through it replaces the two sub-meshes made above
    // with one, and reading through it returns all the indices.
    int all = -1, count = 3;
    bool bounds = true;
    EXPECT_EQ("", On(mesh, "SetTrianglesImpl", {&all, Ints({0, 1, 2}), &count, &bounds}).exception);
    EXPECT_EQ(1u, NativeOf(mesh).GetSubMeshCount()) << "sub-mesh -1 leaves exactly one";
    int first = 0;
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), ArrayResult<int32_t>(On(mesh, "GetTrianglesImpl", {&first}).value));
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), ArrayResult<int32_t>(On(mesh, "GetTrianglesImpl", {&all}).value));
    // Counts the array cannot hold change nothing.
    for (int lying : {6, -3})
    {
        LogCapture log;
        EXPECT_EQ("", On(mesh, "SetTrianglesImpl", {&first, Ints({2, 1, 0}), &lying, &bounds}).exception);
        EXPECT_EQ(1u, log.Count());
    }
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), ArrayResult<int32_t>(On(mesh, "GetTrianglesImpl", {&first}).value));
    {
        // The braces end this capture before the next begins, so the later check sees only its own
        // message.
        LogCapture log;
        // Here -1 is not the whole mesh but an index out of range; the call logs that and returns
        // 0.
        EXPECT_EQ(0, UnboxedResult<int>(On(mesh, "GetTopology", {&all})));
        EXPECT_EQ(std::vector<std::string>{"Failed getting topology. Submesh index is out of bounds."},
                  LoggedMessages(log));
    }
    int negative = -1;
    LogCapture log;
    On(mesh, "set_subMeshCount", {&negative});
    EXPECT_EQ(std::vector<std::string>{"subMeshCount can't be set to negative value"}, LoggedMessages(log));
    // The refused count leaves the single sub-mesh from before, neither dropping to zero nor
    // wrapping to a huge unsigned number.
    EXPECT_EQ(1u, NativeOf(mesh).GetSubMeshCount());
}

TEST_F(MeshBindingsTest, BlendShapeFramesAppendToTheLastChannelOnlyWithRisingWeights)
{
    MonoObject* mesh = Triangle();
    MonoArray* deltas =
        Values("Vector3", std::vector<Vector3f>{Vector3f(0, 0, 1), Vector3f(0, 0, 0), Vector3f(1, 0, 0)});
    EXPECT_EQ("", AddFrame(mesh, "A", 1.0f, deltas).exception);
    EXPECT_EQ(1, UnboxedResult<int>(On(mesh, "get_blendShapeCount")));
    EXPECT_EQ("", AddFrame(mesh, "B", 1.0f, deltas).exception);
    // "A" exists but is no longer the last channel, so a further frame for it is refused even
    // though its weight of 2.0 would rise.
    EXPECT_EQ("ArgumentException: Blend shape name already exists", AddFrame(mesh, "A", 2.0f, deltas).exception);
    // "B" is the last channel and can grow, but its weight must be strictly greater: a second 1.0
    // is refused, and 2.5 is taken below.
    EXPECT_EQ("ArgumentException: Blend shape frame weight must be greather than previous frame weight",
              AddFrame(mesh, "B", 1.0f, deltas).exception);
    EXPECT_EQ("", AddFrame(mesh, "B", 2.5f, deltas).exception);
    const BlendShapeData& data = NativeOf(mesh).GetBlendShapeData();
    ASSERT_EQ(2u, data.channels.size());
    EXPECT_EQ(2, data.channels[1].frameCount);
    // Frames of all channels share one list. A's single frame is shape 0, so B starts at index 1
    // with two frames, which makes three shapes in all.
    EXPECT_EQ(1, data.channels[1].frameIndex);
    EXPECT_EQ(3u, data.shapes.size());
    int b = 1, second = 1;
    // The frame index counts from the channel's own first frame, so frame 1 of B is the one added
    // with 2.5.
    EXPECT_FLOAT_EQ(2.5f, UnboxedResult<float>(On(mesh, "GetBlendShapeFrameWeight", {&b, &second})));
    EXPECT_EQ(1, UnboxedResult<int>(On(mesh, "GetBlendShapeIndex", {MonoStringNew("B")})));
    // Names are matched with their case, and a name that isn't found gives -1 instead of an
    // exception.
    EXPECT_EQ(-1, UnboxedResult<int>(On(mesh, "GetBlendShapeIndex", {MonoStringNew("b")})));

    // Arrays of another length than the vertex count are refused, on the way in and out.
    MonoArray* shortDeltas = Values("Vector3", std::vector<Vector3f>(2));
    EXPECT_EQ("ArgumentException: AddBlendShape() input arrays size must match mesh vertex count",
              AddFrame(mesh, "C", 1.0f, shortDeltas).exception);
    EXPECT_EQ("ArgumentException: AddBlendShape() input arrays size must match mesh vertex count",
              AddFrame(mesh, "C", 1.0f, deltas, shortDeltas).exception);
    // Both attempts at "C" failed on an array's length and must not have left a channel without
    // frames behind.
    EXPECT_EQ(2u, NativeOf(mesh).GetBlendShapeData().channels.size());
    MonoArray* out = Values("Vector3", std::vector<Vector3f>(3));
    int a = 0, frame = 0;
    // The arrays a script doesn't want may be null; the one it passes must have one element per
    // vertex.
    EXPECT_EQ("", On(mesh, "GetBlendShapeFrameVertices", {&a, &frame, out, nullptr, nullptr}).exception);
    EXPECT_EQ(Vector3f(1, 0, 0), ArrayResult<Vector3f>(reinterpret_cast<MonoObject*>(out))[2]);
    EXPECT_EQ("ArgumentException: GetBlendShapeFrameVertices() output arrays size must match mesh vertex count",
              On(mesh, "GetBlendShapeFrameVertices", {&a, &frame, shortDeltas, nullptr, nullptr}).exception);
    // Out of range in both uses: there are two channels, and channel A has one frame.
    int outside = 2;
    EXPECT_EQ("ArgumentException: Blend shape index out of range.",
              On(mesh, "GetBlendShapeFrameCount", {&outside}).exception);
    EXPECT_EQ("ArgumentException: Blend shape frame index out of range.",
              On(mesh, "GetBlendShapeFrameWeight", {&a, &outside}).exception);
}

TEST_F(MeshBindingsTest, SkinAndBufferQueries)
{
    MonoObject* mesh = Triangle();
    MonoObject* weights = On(mesh, "get_boneWeights").value;
    ASSERT_NE(nullptr, weights);
    EXPECT_EQ(0u, scripting_array_length(reinterpret_cast<MonoArray*>(weights))) << "no skin: empty, not null";
    // One entry per vertex. Only the last is given a bone, so the value read back also shows that
    // the order was kept.
    std::vector<BoneInfluence> skin(3);
    skin[2].weight[0] = 1.0f;
    skin[2].boneIndex[0] = 1;
    On(mesh, "set_boneWeights", {Values("BoneWeight", skin)});
    const std::vector<BoneInfluence> back = ArrayResult<BoneInfluence>(On(mesh, "get_boneWeights").value);
    ASSERT_EQ(3u, back.size());
    EXPECT_EQ(1, back[2].boneIndex[0]);
    int index = 0;
    // A value to recognise afterwards: the refused call must leave the script's pointer alone.
    intptr_t pointer = 7;
    // The range in the message is half-open, and [0,0) is empty: the mesh has no vertex buffer at
    // this point, so even index 0 is refused.
    EXPECT_EQ("TavloException: Invalid buffer index - got 0, should be [0,0)",
              On(mesh, "INTERNAL_CALL_GetNativeVertexBufferPtr", {mesh, &index, &pointer}).exception);
    EXPECT_EQ(7, pointer);
    // A null mesh is reported as a managed exception before the index matters.
    EXPECT_EQ("NullReferenceException: (null)",
              On(nullptr, "INTERNAL_CALL_GetNativeVertexBufferPtr", {nullptr, &index, &pointer}).exception);
}
} // namespace

namespace
{
// The access messages resolved their mesh as any call does, so a destroyed mesh raised in place of
// the message the managed class asked for.
TEST_F(MeshBindingsTest, MessagesTheManagedClassAsksForNeverRaise)
{
    MonoObject* live = Triangle();
    MonoObject* gone = NewMesh();
    // Destroys the native mesh while the managed wrapper lives on, as when a script keeps a
    // reference to a destroyed object. The next line makes sure the wrapper no longer points at
    // it.
    DestroySingleObject(&NativeOf(gone));
    ASSERT_EQ(nullptr, Scripting::GetCachedPtrFromScriptingWrapper(gone));
    NativeOf(live).SetName("Tri");
    // The channel number, which the message turns into the word "normals".
    int normals = 1;
    // Each message that names its mesh is tried on both: the live one gives 'Tri' and the
    // destroyed one an empty name. The two sub-mesh messages name no mesh, so the destroyed one is
    // enough for them.
    const struct
    {
        MonoObject* mesh;
        const char* method;
        std::vector<void*> arguments;
        const char* message;
    } cases[] = {
        {live, "PrintErrorCantAccessMesh", {&normals}, "Not allowed to access normals on mesh 'Tri'"},
        {gone, "PrintErrorCantAccessMesh", {&normals}, "Not allowed to access normals on mesh ''"},
        {live, "PrintErrorCantAccessMeshForIndices", {}, "Not allowed to access triangles/indices on mesh 'Tri'"},
        {gone, "PrintErrorCantAccessMeshForIndices", {}, "Not allowed to access triangles/indices on mesh ''"},
        {gone, "PrintErrorBadSubmeshIndexTriangles", {}, "Failed getting triangles. Submesh index is out of bounds."},
        {gone, "PrintErrorBadSubmeshIndexIndices", {}, "Failed getting indices. Submesh index is out of bounds."},
    };
    for (const auto& c : cases)
    {
        // A new capture for each case, so that the list compared below holds just that call's
        // message.
        LogCapture log;
        EXPECT_EQ("", On(c.mesh, c.method, c.arguments).exception) << c.method;
        EXPECT_EQ(std::vector<std::string>{c.message}, LoggedMessages(log)) << c.method;
    }
}
} // namespace
