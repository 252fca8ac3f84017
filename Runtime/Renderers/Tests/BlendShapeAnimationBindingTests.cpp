// Blend-shape weights driven by animation curves: the binding's registration, names, binding by
// channel hash, weight access through the renderer, and the weight paths.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Player/Tests/TestRuntimeStartup.h"
#include "Runtime/Renderers/BlendShapeAnimationBinding.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Static objects start the test runtime through a googletest environment, and start it again after
// a test that shut it down. Before each test the fixture registers the renderer class against a
// recording animation module and picks up the resulting binding. Tests build meshes with named
// channels and renderers over them, turn a curve name into a hash, bind that hash to a channel
// index, and then read or write the weight through the bound curve. The fixture keeps the objects
// it creates and destroys them after the test.
const testing::Environment* const s_Environment =
    testing::AddGlobalTestEnvironment(new TestRuntimeEnvironment(TestMessages::kResolved));

// A test that brings the runtime up itself (the camera fixtures) takes it down at its end; the next
// test finds it started again.
struct RestartsTheRuntime : testing::EmptyTestEventListener
{
    void OnTestEnd(const testing::TestInfo&) override
    {
        // Restarts with the same message setting as the environment, so a later test sees the same
        // kind of runtime whichever test ran before it.
        if (!IsRuntimeInitialized())
            StartTestRuntime(TestMessages::kResolved);
    }
};
// Append returns nothing, so the comma expression supplies the value that lets a static
// initializer make the call. The listener list takes ownership of the listener.
const bool s_RestartsTheRuntime = (testing::UnitTest::GetInstance()->listeners().Append(new RestartsTheRuntime), true);

// The terminator is not hashed, so an empty name hashes zero bytes and gives 0.
uint32_t Hash(const char* name)
{
    return CRC32(name, strlen(name));
}

// Stands in for the animation module and keeps just the latest registration, for comparison with
// the binding the renderer class publishes.
struct RecordingAnimation : IAnimation
{
    int classID = 0;
    int type = 0;
    IAnimationBinding* binding = nullptr;
    void RegisterIAnimationBinding(int c, int t, IAnimationBinding* b) override
    {
        classID = c;
        type = t;
        binding = b;
    }
};

class BlendShapeBindingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The class registers its binding only when an animation module is present.
        SkinnedMeshRenderer::CleanupClass();
        // This first pass runs with the module published by the runtime and must leave no binding;
        // the second pass, with the recorder in place, must create one.
        SkinnedMeshRenderer::InitializeClass();
        ASSERT_EQ(nullptr, GetBlendShapeAnimationBinding());
        IAnimation* const published = GetIAnimation();
        SetIAnimation(&m_Animation);
        SkinnedMeshRenderer::InitializeClass();
        // Put back at once, because the recorder is a member of the fixture and dies with it.
        SetIAnimation(published);
        m_Binding = GetBlendShapeAnimationBinding();
        ASSERT_NE(nullptr, m_Binding);
    }
    void TearDown() override
    {
        // Reverse creation order destroys a renderer before a mesh that was made ahead of it.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
    }

    // Channel indices follow the order of the names, so {"Smile", "Frown"} puts Frown at index 1.
    // The reference stays valid until TearDown.
    Mesh& MeshWithChannels(std::initializer_list<const char*> names)
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(mesh);
        BlendShapeData shapes;
        for (const char* name : names)
        {
            BlendShapeChannel channel;
            channel.name.assign(name, kMemString);
            // Must be the same hash that GenerateBinding takes of the text after the prefix, or
            // BindValue finds no channel.
            channel.nameHash = Hash(name);
            shapes.channels.push_back(channel);
        }
        mesh->SwapBlendShapeData(shapes);
        return *mesh;
    }

    // A null mesh is allowed and gives a renderer that BindValue refuses.
    SkinnedMeshRenderer& Renderer(Mesh* mesh)
    {
        SkinnedMeshRenderer* renderer = static_cast<SkinnedMeshRenderer*>(
            Object::Produce(TypeOf<SkinnedMeshRenderer>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(renderer);
        renderer->SetMesh(mesh);
        return *renderer;
    }

    RecordingAnimation m_Animation;
    BlendshapePropertyBinding* m_Binding = nullptr;
    std::vector<Object*> m_Objects;
    LogCapture m_Log;
};
} // namespace

TEST_F(BlendShapeBindingTest, RegistersForTheRendererClassAndItsBindingType)
{
    EXPECT_EQ(m_Binding, m_Animation.binding);
    EXPECT_EQ(137, m_Animation.classID);
    EXPECT_EQ(20, m_Animation.type);
    // Pins the class number itself, so changing the type's ID fails here even if the registration
    // changes along with it.
    EXPECT_EQ(137, TypeOf<SkinnedMeshRenderer>()->GetPersistentTypeID());
}

TEST_F(BlendShapeBindingTest, GeneratesBindingsForPrefixedFloatCurvesOnly)
{
    const struct
    {
        const char* attribute;
        bool pptr;
        bool generated;
        uint32_t hash;
    } cases[] = {
        {"blendShape.Smile", false, true, Hash("Smile")},
        {"blendShape.", false, true, 0}, // the CRC-32 of nothing
        {"BlendShape.Smile", false, false, 0},
        {"blendShape.Smile", true, false, 0},
        {"blendShape", false, false, 0},
        {"m_BlendShapeWeights.Array.data[0]", false, false, 0},
    };
    for (const auto& c : cases)
    {
        GenericBinding out;
        // A marker that shows whether GenerateBinding wrote to the output: a refused attribute
        // must leave it as it was. The prefix has to match in case and include the dot.
        out.attribute = 0xDEADBEEF;
        EXPECT_EQ(c.generated, m_Binding->GenerateBinding(c.attribute, c.pptr, out)) << c.attribute;
        EXPECT_EQ(c.generated ? c.hash : 0xDEADBEEFu, out.attribute) << c.attribute;
    }
}

TEST_F(BlendShapeBindingTest, BoundCurveReadsAndWritesTheChannelsWeight)
{
    Mesh& mesh = MeshWithChannels({"Smile", "Frown", "Blink"});
    SkinnedMeshRenderer& renderer = Renderer(&mesh);
    GenericBinding binding;
    ASSERT_TRUE(m_Binding->GenerateBinding("blendShape.Frown", false, binding));
    BoundCurve curve;
    // Reads and writes receive only the curve, so it has to carry both the renderer and the
    // channel index.
    curve.targetObject = &renderer;
    ASSERT_EQ(100002, m_Binding->BindValue(renderer, binding, curve));
    EXPECT_EQ(1u, curve.customValueIndex);

    EXPECT_EQ(0.0F, m_Binding->GetFloatValue(curve));
    m_Binding->SetFloatValue(curve, 0.75F);
    EXPECT_EQ(0.75F, m_Binding->GetFloatValue(curve));
    EXPECT_EQ(0.75F, renderer.GetBlendShapeWeight(1));
    EXPECT_EQ(3u, renderer.GetBlendShapeWeightCount()); // grown to the channel count, new weights 0
    EXPECT_EQ(0.0F, renderer.GetBlendShapeWeight(0));
    EXPECT_EQ("m_BlendShapeWeights.Array.data[1]", m_Binding->CurveAttributeToSerializedPath(curve));
    EXPECT_EQ(0U, m_Log.Count());

    // Nothing binds without a matching channel, without a mesh, or on another class of target.
    BoundCurve untouched;
    // A marker value: a refused bind returns -1 and must not change the index.
    untouched.customValueIndex = 9;
    GenericBinding unknown;
    // Generating succeeds for a channel that does not exist, since it sees only the attribute
    // text; the mismatch first shows in BindValue.
    ASSERT_TRUE(m_Binding->GenerateBinding("blendShape.Wink", false, unknown));
    EXPECT_EQ(-1, m_Binding->BindValue(renderer, unknown, untouched));
    EXPECT_EQ(-1, m_Binding->BindValue(Renderer(nullptr), binding, untouched));
    // The mesh does have a Frown channel, so this refusal comes from the target's class.
    EXPECT_EQ(-1, m_Binding->BindValue(mesh, binding, untouched));
    EXPECT_EQ(9u, untouched.customValueIndex);
}

TEST_F(BlendShapeBindingTest, WeightsOutsideTheMeshsChannelsAreRefused)
{
    Mesh& three = MeshWithChannels({"A", "B", "C"});
    SkinnedMeshRenderer& renderer = Renderer(&three);
    renderer.SetBlendShapeWeight(2, 0.5F);
    // Index 3 is one past the last of three channels: the write is logged and dropped, and the
    // weight count stays at 3.
    renderer.SetBlendShapeWeight(3, 1.0F);
    ASSERT_EQ(1U, m_Log.Count());
    const std::string message = m_Log.Lines()[0].text;
    EXPECT_EQ("Array index (3) is out of bounds (size=3)", message.substr(0, message.find('\n')));
    EXPECT_EQ(3u, renderer.GetBlendShapeWeightCount());
    EXPECT_EQ(0.0F, renderer.GetBlendShapeWeight(7));
    // A stored weight past the channels of a mesh swapped in later reads as 0.
    renderer.SetMesh(&MeshWithChannels({"A"}));
    // Index 2 was set to 0.5 above, so the 0 comes from the new mesh's single channel and not from
    // an unset weight.
    EXPECT_EQ(0.0F, renderer.GetBlendShapeWeight(2));
}

TEST_F(BlendShapeBindingTest, WeightPathsNameTheChannel)
{
    SkinnedMeshRenderer& three = Renderer(&MeshWithChannels({"Smile", "Frown", "Blink"}));
    SkinnedMeshRenderer& two = Renderer(&MeshWithChannels({"Smile", "Frown"}));
    // The index is resolved against the target's own mesh, so data[2] names Blink on three
    // channels and nothing on two. Leading spaces and a plus sign are accepted, while negative and
    // oversized indices give an empty attribute.
    const struct
    {
        SkinnedMeshRenderer* target;
        const char* path;
        const char* attribute;
    } cases[] = {
        {&three, "m_BlendShapeWeights.Array.data[2]", "blendShape.Blink"},
        {&two, "m_BlendShapeWeights.Array.data[2]", ""},
        {&three, "m_BlendShapeWeights.Array.data[-1]", ""},
        {&three, "m_BlendShapeWeights.Array.data[ +1]", "blendShape.Frown"},
        {&three, "m_BlendShapeWeights.Array.data[x]", "blendShape.Smile"}, // no digits read as 0
        {&three, "m_BlendShapeWeights.Array.data[99999999999999]", ""},
        {&three, "m_BlendShapeWeights.Array.size", ""},
        {&three, "blendShape.Smile", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.attribute, m_Binding->SerializedPropertyPathToCurveAttribute(*c.target, c.path)) << c.path;
    Mesh& mesh = MeshWithChannels({"Smile"});
    EXPECT_EQ("", m_Binding->SerializedPropertyPathToCurveAttribute(mesh, "m_BlendShapeWeights.Array.data[0]"));

    BoundCurve curve;
    // The path is formatted from the index alone: this curve was never bound to a renderer, and 12
    // is not checked against a channel count.
    curve.customValueIndex = 12;
    EXPECT_EQ("m_BlendShapeWeights.Array.data[12]", m_Binding->CurveAttributeToSerializedPath(curve));
}

TEST_F(BlendShapeBindingTest, WeightsGrowToTheChannelCountAndTrailingZerosAreNotHandedOn)
{
    // Setting the first weight grew the array to one weight, not to the mesh's channel count.
    Mesh& three = MeshWithChannels({"A", "B", "C"});
    SkinnedMeshRenderer& renderer = Renderer(&three);
    EXPECT_EQ(0, renderer.GetValidBlendShapeWeightCount());
    // Writing a zero still grows the stored weights to 3, while the valid count stays 0.
    renderer.SetBlendShapeWeight(0, 0.0F);
    EXPECT_EQ(3u, renderer.GetBlendShapeWeightCount());
    struct Case
    {
        float weights[3];
        // The valid count is one more than the index of the last weight above a small threshold,
        // which 1e-4 does not pass and 2e-4 does. Zeros before that weight are counted, so {-5, 0,
        // 100} gives 3; a negative weight at the end is not, so {1, 1, -1} gives 2.
        int valid;
    } cases[] = {
        {{0, 0, 0}, 0}, {{50, 0, 0}, 1}, {{0, 1e-4F, 0}, 0}, {{0, 2e-4F, 0}, 2}, {{-5, 0, 100}, 3}, {{1, 1, -1}, 2},
    };
    for (const Case& c : cases)
    {
        // All three weights are rewritten for each case, so nothing carries over from the one
        // before.
        for (uint32_t i = 0; i < 3; ++i)
            renderer.SetBlendShapeWeight(i, c.weights[i]);
        EXPECT_EQ(c.valid, renderer.GetValidBlendShapeWeightCount())
            << c.weights[0] << " " << c.weights[1] << " " << c.weights[2];
    }
    // A mesh with fewer channels bounds the count.
    renderer.SetMesh(&MeshWithChannels({"A", "B"}));
    EXPECT_EQ(2, renderer.GetValidBlendShapeWeightCount());
    EXPECT_EQ(0u, m_Log.Count());
}

TEST_F(BlendShapeBindingTest, StoredQualityThreeIsKeptButSkinnedWithFourBones)
{
    // Three bones per vertex has no kernel, so a renderer asking for it left its skinned buffer unwritten.
    SkinnedMeshRenderer& renderer = Renderer(nullptr);
    struct Case
    {
        // The first number is what both the quality and the bones-per-vertex getters return; the
        // second is what skinning uses. They differ only for 3, which is raised to 4.
        int quality, skinned;
    } cases[] = {{1, 1}, {2, 2}, {3, 4}, {4, 4}};
    for (const Case& c : cases)
    {
        renderer.SetQuality(c.quality);
        EXPECT_EQ(c.quality, renderer.GetQuality());
        EXPECT_EQ(c.quality, renderer.GetBonesPerVertexCount());
        EXPECT_EQ(c.skinned, renderer.GetSkinningBonesPerVertexCount()) << "quality " << c.quality;
    }
}
