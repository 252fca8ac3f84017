// The cloth component: its defaults and setters with their messages, the build from the renderer's
// mesh (pinned and free particles, refused meshes), its colliders as the kit sees them, the skinned
// buffer hand-over and read-back, the per-frame random draws and fades, and the clothing scene's
// frame step.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Kits/PhysX/PxCloth.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Modules/Interfaces/ICloth.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/Cloth/Cloth.h"
#include "Runtime/Physics/Cloth/ClothBindings.h"
#include "Runtime/Physics/Cloth/ClothScene.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Tests/Support/LogCapture.h"

using Tavlo::Cloth;

// Declared by hand, so both signatures must match the module's definitions for the test program to
// link. The fixture calls the pair only when it finds no cloth module installed.
void InitializeModule_Cloth();
void CleanupModule_Cloth();

namespace
{
// One interleaved skinned element: position then normal, as the renderer lays them out.
struct SkinnedVertex
{
    // The two fields are separate streams to the cloth: it gets the address of each in element 0
    // and one shared stride, so a field added here needs no other change than the filling in
    // Skinned.
    Vector3f position;
    Vector3f normal;
};

// Fixture for the cloth tests. The usual path is Grid, then Make, which already builds the cloth,
// then Skinned and HandOver in place of the renderer, and at last a read-back or a frame step that
// writes the particles into the buffer.
class ClothTest : public PhysicsObjectsTest
{
protected:
    // The test program starts no modules: the cloth module is installed as the player would.
    void SetUp() override
    {
        PhysicsObjectsTest::SetUp();
        // Remembers whether this fixture put the module in, so that TearDown removes it only in
        // that case.
        m_Installed = GetICloth() == nullptr;
        if (m_Installed)
            InitializeModule_Cloth();
        // A fatal failure here skips the test body, and it also keeps the next line from calling
        // through a null interface.
        ASSERT_NE(GetICloth(), nullptr);
        GetICloth()->InitClothManager();
    }
    void TearDown() override
    {
        // The base goes first, as the game objects it destroys hold renderers and cloths that use
        // the meshes released below.
        PhysicsObjectsTest::TearDown();
        for (Mesh* mesh : m_Meshes)
            DestroySingleObject(mesh);
        m_Meshes.clear();
        // The cloth manager, the smoothed delta and the frame step are global and outlive a test.
        // A smoothed delta left over would be blended into the next test's first frame instead of
        // that frame's own delta being taken as it is.
        CleanupClothManager();
        ResetSmoothedClothDeltaTime();
        TimeManager::SetFrameStep(0.0);
        if (m_Installed)
            CleanupModule_Cloth();
    }
    bool m_Installed = false;
    // An n x n grid in the x-z plane, spacing 0.1, two triangles per cell.
    Mesh& Grid(int n)
    {
        // The mesh belongs to no game object, so it is noted in m_Meshes at once and TearDown
        // destroys it. Tests must not destroy it themselves.
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Meshes.push_back(mesh);
        std::vector<Vector3f> positions;
        // Row by row: vertex r * n + c lies at (0.1 c, 0, 0.1 r). In a 3 x 3 grid index 4 is the
        // middle; indices 0 and n - 1 are the two corners of the first row, which the hanging
        // tests pin.
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                positions.push_back(Vector3f(c * 0.1f, 0.0f, r * 0.1f));
        std::vector<uint32_t> indices;
        for (int r = 0; r + 1 < n; ++r)
            for (int c = 0; c + 1 < n; ++c)
            {
                // The cell's corners: b is next to a in x, d next to it in z, and e lies across.
                // The first cell of a 3 x 3 grid has a = 0, b = 1, d = 3, e = 4 and gives (0, 4,
                // 1) and (0, 3, 4). Both triangles wind the same way, with (second - first) x
                // (third - first) along +y, the normal Skinned writes.
                const uint32_t a = r * n + c, b = a + 1, d = a + n, e = d + 1;
                indices.insert(indices.end(), {a, e, b, a, d, e});
            }
        // Vertices go in before the indices, so that the indices name vertices that exist.
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        EXPECT_TRUE(mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles));
        return *mesh;
    }
    // A game object with a renderer of the mesh and a cloth.
    Cloth& Make(Mesh* mesh, const Vector3f& position = Vector3f(0, 0, 0))
    {
        // The cloth is added last because it is built as it is added: the renderer must be there
        // with its mesh by then. With a null mesh the renderer is left without one.
        GameObject& go = Object("Cloth", position);
        EXPECT_NE(AddComponent(go, "SkinnedMeshRenderer"), nullptr);
        if (mesh != nullptr)
            go.QueryComponent<SkinnedMeshRenderer>()->SetMesh(mesh);
        EXPECT_NE(AddComponent(go, "Cloth"), nullptr);
        return *go.QueryComponent<Cloth>();
    }
    // The mesh's vertices as the renderer would skin them (in the root bone's frame).
    static std::vector<SkinnedVertex> Skinned(Mesh& mesh, size_t guard = 0)
    {
        // The guard elements lie past the mesh's own vertices and are filled with 777, a position
        // no test mesh has, so a write beyond the vertex count shows up.
        std::vector<SkinnedVertex> out(mesh.GetVertexCount() + guard);
        std::vector<Vector3f> positions(mesh.GetVertexCount());
        mesh.ExtractVertexArray(positions.data());
        for (size_t i = 0; i < positions.size(); ++i)
            out[i] = {positions[i], Vector3f(0, 1, 0)};
        for (size_t i = positions.size(); i < out.size(); ++i)
            out[i] = {Vector3f(777, 777, 777), Vector3f(777, 777, 777)};
        return out;
    }
    // The cloth is given raw addresses into the buffer and writes its result through them. The
    // buffer must therefore have at least one element, and must be neither resized nor destroyed
    // before the read-back.
    static void HandOver(Cloth& cloth, std::vector<SkinnedVertex>& buffer)
    {
        // The stride is a whole element, which takes each stream from one position to the next
        // position and from one normal to the next normal.
        cloth.SetUpSkinnedBuffers(&buffer[0].position, &buffer[0].normal, nullptr, sizeof(SkinnedVertex));
    }
    std::vector<Mesh*> m_Meshes;
};

// A captured line without the origin the console adds after it.
std::string ClothLogLine(const LogCapture::Line& line)
{
    // Text without a line break comes back whole: find then gives npos, and substr takes
    // everything up to the end.
    return line.text.substr(0, line.text.find('\n'));
}

// Every line ends in a line break, so a test that compares or searches with the break included
// also proves that the message ends there.
std::string ClothLogText(const LogCapture& log)
{
    std::string out;
    for (const LogCapture::Line& line : log.Lines())
        out += ClothLogLine(line) + "\n";
    return out;
}

// Compares bits because == is false for a NaN against itself and true for -0 against 0. A setter
// that stored -0 where the bound is 0 would fail here.
bool SameBits(float a, float b)
{
    return memcmp(&a, &b, sizeof(float)) == 0;
}
} // namespace

TEST_F(ClothTest, ANewClothHasTheDefaultsAndResetRestoresThemButNotTheArrays)
{
    Cloth& cloth = Make(&Grid(3));
    // Reads the cloth by reference each time it is called, so one list of values serves both the
    // new cloth and the cloth after Reset.
    const auto expectDefaults = [&]
    {
        EXPECT_EQ(cloth.GetStretchingStiffness(), 1.0f);
        EXPECT_EQ(cloth.GetBendingStiffness(), 0.0f);
        EXPECT_TRUE(cloth.GetUseTethers());
        EXPECT_TRUE(cloth.GetUseGravity());
        EXPECT_EQ(cloth.GetDamping(), 0.0f);
        EXPECT_EQ(cloth.GetExternalAcceleration(), Vector3f(0, 0, 0));
        EXPECT_EQ(cloth.GetRandomAcceleration(), Vector3f(0, 0, 0));
        EXPECT_EQ(cloth.GetWorldVelocityScale(), 0.5f);
        EXPECT_EQ(cloth.GetWorldAccelerationScale(), 1.0f);
        EXPECT_EQ(cloth.GetFriction(), 0.5f);
        EXPECT_EQ(cloth.GetCollisionMassScale(), 0.0f);
        EXPECT_TRUE(cloth.GetUseContinuousCollision());
        EXPECT_TRUE(cloth.GetUseVirtualParticles());
        EXPECT_EQ(cloth.GetSolverFrequency(), 120.0f);
        EXPECT_EQ(cloth.GetSleepThreshold(), 0.1f);
    };
    expectDefaults();
    ASSERT_NE(cloth.GetActor(), nullptr);
    // One unconstrained coefficient per welded particle.
    ASSERT_EQ(cloth.GetCoefficients().size(), 9u);
    // 3.4028235e38 is the largest finite float, which stands for no limit. Index 4 is the middle
    // vertex of the grid.
    EXPECT_EQ(cloth.GetCoefficients()[4].maxDistance, 3.4028235e38f);
    EXPECT_EQ(cloth.GetCoefficients()[4].collisionSphereDistance, 3.4028235e38f);
    EXPECT_EQ(cloth.GetVertices().size(), 9u);
    // The renderer's cloth link is the component.
    EXPECT_EQ(cloth.GetGameObject().QueryComponent<SkinnedMeshRenderer>()->GetCloth(), &cloth);

    // Three settings are moved off their defaults of 0.5, 120 and zero, so that Reset has
    // something to undo.
    cloth.SetFriction(0.9f);
    cloth.SetSolverFrequency(30.0f);
    cloth.SetExternalAcceleration(Vector3f(1, 2, 3));
    cloth.Reset();
    expectDefaults();
    // The coefficients are no setting: Reset must leave one for each of the nine particles.
    EXPECT_EQ(cloth.GetCoefficients().size(), 9u);
}

// Runs a table of setter calls on one cloth, checking the stored value and the log after each, and
// then looks at what the kit's actor holds.
TEST_F(ClothTest, SettersStoreTheBoundLogTheirMessageAndRefuseNaN)
{
    Cloth& cloth = Make(&Grid(3));
    ASSERT_NE(cloth.GetActor(), nullptr);
    using Setter = void (Cloth::*)(float);
    using Getter = float (Cloth::*)() const;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        Setter set;
        Getter get;
        float value;
        // NaN can serve as the mark because no row expects a setter to store one.
        float stored; // NaN: unchanged
        const char* message;
    };
    // The rows share one cloth and run in order, so each starts from what the row before it left.
    // The checks on the actor rely on this: bending ends at 0.25, stretching at 1 and the
    // frequency at 300.7, and the NaN rows must not disturb them. A new row for one of these
    // settings can change those results.
    const Case cases[] = {
        {"bending", &Cloth::SetBendingStiffness, &Cloth::GetBendingStiffness, -0.5f, 0.0f,
         "value must be greater than or equal to 0"},
        {"bending", &Cloth::SetBendingStiffness, &Cloth::GetBendingStiffness, 1.5f, 1.0f,
         "value must be smaller than or equal to 1"},
        {"bending", &Cloth::SetBendingStiffness, &Cloth::GetBendingStiffness, 0.25f, 0.25f, ""},
        {"stretching", &Cloth::SetStretchingStiffness, &Cloth::GetStretchingStiffness, 0.0f, 0.0f,
         "value must be greater than 0"},
        {"stretching", &Cloth::SetStretchingStiffness, &Cloth::GetStretchingStiffness, 2.0f, 1.0f,
         "value must be smaller than or equal to 1"},
        {"damping", &Cloth::SetDamping, &Cloth::GetDamping, -1.0f, 0.0f, "value must be greater than or equal to 0"},
        {"damping", &Cloth::SetDamping, &Cloth::GetDamping, 1.01f, 1.0f, "value must be smaller than or equal to 1"},
        {"friction", &Cloth::SetFriction, &Cloth::GetFriction, -0.1f, 0.0f, "value must be greater than or equal to 0"},
        {"friction", &Cloth::SetFriction, &Cloth::GetFriction, 3.0f, 1.0f, "value must be smaller than or equal to 1"},
        {"mass scale", &Cloth::SetCollisionMassScale, &Cloth::GetCollisionMassScale, -2.0f, 0.0f,
         "value must be greater than or equal to 0"},
        {"mass scale", &Cloth::SetCollisionMassScale, &Cloth::GetCollisionMassScale, 50.0f, 50.0f, ""},
        {"frequency", &Cloth::SetSolverFrequency, &Cloth::GetSolverFrequency, 0.5f, 1.0f,
         "value must be greater than or equal to 1"},
        {"frequency", &Cloth::SetSolverFrequency, &Cloth::GetSolverFrequency, 300.7f, 300.7f, ""},
        {"sleep", &Cloth::SetSleepThreshold, &Cloth::GetSleepThreshold, -0.1f, 0.0f,
         "value must be greater than or equal to 0"},
        // NaN passed no range test before: it is refused with the setter's message.
        {"bending NaN", &Cloth::SetBendingStiffness, &Cloth::GetBendingStiffness, nan, nan,
         "value must be greater than or equal to 0"},
        {"stretching NaN", &Cloth::SetStretchingStiffness, &Cloth::GetStretchingStiffness, nan, nan,
         "value must be greater than 0"},
        {"damping NaN", &Cloth::SetDamping, &Cloth::GetDamping, nan, nan, "value must be greater than or equal to 0"},
        {"frequency NaN", &Cloth::SetSolverFrequency, &Cloth::GetSolverFrequency, nan, nan,
         "value must be greater than or equal to 1"},
        {"sleep NaN", &Cloth::SetSleepThreshold, &Cloth::GetSleepThreshold, nan, nan,
         "value must be greater than or equal to 0"},
        {"inertia NaN", &Cloth::SetWorldAccelerationScale, &Cloth::GetWorldAccelerationScale, nan, nan, ""},
    };
    for (const Case& c : cases)
    {
        // Read before the call, since a refused NaN must leave exactly this value behind.
        const float before = (cloth.*c.get)();
        // A new capture for each row, so the count covers a single setter call.
        LogCapture log;
        (cloth.*c.set)(c.value);
        const float expected = std::isnan(c.stored) ? before : c.stored;
        EXPECT_TRUE(SameBits((cloth.*c.get)(), expected)) << c.name << " " << c.value;
        if (*c.message == 0)
            EXPECT_EQ(log.Count(), 0u) << c.name;
        else
        {
            ASSERT_EQ(log.Count(), 1u) << c.name;
            // The message is compared whole, once the origin is cut off, so extra words would fail
            // as well.
            EXPECT_EQ(ClothLogLine(log.Lines()[0]), c.message) << c.name;
            EXPECT_EQ(log.Lines()[0].type, kLogTypeError) << c.name;
        }
    }
    // What reached the kit.
    physx::PxCloth& actor = *cloth.GetActor();
    // Bending was last set to 0.25, and stretching was cut from 2 to 1. The actor keeps a
    // stiffness for each phase type, so the two settings are read from different phases.
    EXPECT_EQ(actor.getStretchConfig(physx::PxClothFabricPhaseType::eBENDING).stiffness, 0.25f);
    EXPECT_EQ(actor.getStretchConfig(physx::PxClothFabricPhaseType::eVERTICAL).stiffness, 1.0f);
    EXPECT_EQ(actor.getSolverFrequency(), 300.7f);
    // The NaN given to SetDamping must not have reached the actor by another way than the stored
    // value.
    EXPECT_TRUE(actor.getDampingCoefficient().isFinite());
    // Vectors with NaN are refused whole.
    cloth.SetExternalAcceleration(Vector3f(1, 2, 3));
    // Only x is NaN, yet y and z must stay 2 and 3 and not become 0: the vector is not taken over
    // component by component.
    cloth.SetExternalAcceleration(Vector3f(nan, 0, 0));
    EXPECT_EQ(cloth.GetExternalAcceleration(), Vector3f(1, 2, 3));
}

// Writes a cloth to bytes, replaces three known floats by NaN in those bytes, and reads them into
// a second cloth. This gets round the setters, which would refuse the NaN.
TEST_F(ClothTest, StoredNaNFieldsTakeTheirDefaultsWhenRead)
{
    // A loaded NaN reached the kit unchecked.
    Cloth& source = Make(&Grid(3));
    // The three values act as markers to be found by their bit patterns, so they have to be
    // numbers that occur nowhere else in the stored cloth.
    source.SetDamping(0.123f);
    source.SetFriction(0.321f);
    std::vector<Cloth::ClothConstrainCoefficients> c(source.GetCoefficients().begin(), source.GetCoefficients().end());
    c[2].maxDistance = 0.456f;
    source.SetCoefficients(c.data());
    MemoryBlockWriter cacher(64);
    StreamedBinaryWrite<false> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    source.VirtualRedirectTransfer(writer);
    // The writer has to be finished before the bytes are copied out of the block.
    writer.GetCachedWriter().CompleteWriting();
    std::vector<uint8_t> bytes = cacher.Bytes();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    int patched = 0;
    // Tries every byte offset, so it depends on neither the order nor the alignment of the fields.
    // The bound is written i + 4 <= size because size - 4 would wrap around for fewer than four
    // bytes.
    for (const float marker : {0.123f, 0.321f, 0.456f})
        for (size_t i = 0; i + 4 <= bytes.size(); ++i)
            if (memcmp(&bytes[i], &marker, 4) == 0)
            {
                memcpy(&bytes[i], &nan, 4);
                ++patched;
            }
    // Exactly one hit for each marker. A different count means that a marker was stored
    // differently or also matched some other field, and the rest of the test would prove nothing.
    ASSERT_EQ(patched, 3);

    Cloth& target = Make(&Grid(3));
    BlockedBytes blocks(bytes);
    StreamedBinaryRead<false> reader;
    reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
    target.VirtualRedirectTransfer(reader);
    // The read ends at the last byte: the NaNs change values only, not the layout.
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
    // The stored values are checked after both the transfer and the awakening, and the actor is
    // checked too, as it must be built from the corrected friction of 0.5.
    target.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(target.GetDamping(), 0.0f);
    EXPECT_EQ(target.GetFriction(), 0.5f);
    ASSERT_EQ(target.GetCoefficients().size(), 9u);
    // A NaN distance turns into no limit, which leaves the particle free and not pinned.
    EXPECT_EQ(target.GetCoefficients()[2].maxDistance, 3.4028235e38f);
    ASSERT_NE(target.GetActor(), nullptr);
    EXPECT_EQ(target.GetActor()->getFrictionCoefficient(), 0.5f);
}

TEST_F(ClothTest, AClothWithNoFreeParticleOrNoUsableMeshIsNotBuilt)
{
    Cloth& cloth = Make(&Grid(3));
    ASSERT_NE(cloth.GetActor(), nullptr);
    // A maxDistance of 0 pins a particle, so these nine leave nothing to simulate.
    std::vector<Cloth::ClothConstrainCoefficients> pinned(9, {0.0f, 0.0f});
    cloth.SetCoefficients(pinned.data());
    // Make has already built a cloth with free particles. It is dropped first, so that Create has
    // to decide from the pinned coefficients. The second Create below needs no Cleanup, because
    // this one leaves no actor.
    cloth.Cleanup();
    {
        LogCapture log;
        cloth.Create();
        EXPECT_EQ(cloth.GetActor(), nullptr);
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(ClothLogLine(log.Lines()[0]),
                  "All cloth particles are fixed so the Cloth component is not initialized");
        // A plain log line, unlike the setters' messages, which are errors.
        EXPECT_EQ(log.Lines()[0].type, kLogTypeLog);
    }
    // One free particle is enough; the pinned ones weigh nothing, the free one 1.
    pinned[5].maxDistance = 0.2f;
    cloth.SetCoefficients(pinned.data());
    cloth.Create();
    ASSERT_NE(cloth.GetActor(), nullptr);
    // The particle data stays locked until unlock is called, so it is released before the actor is
    // queried again. Coefficient 5 belongs to particle 5 here because no two grid vertices share a
    // position and none are welded.
    physx::PxClothParticleData* data = cloth.GetActor()->lockParticleData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->particles[5].invWeight, 1.0f);
    EXPECT_EQ(data->particles[4].invWeight, 0.0f);
    data->unlock();
    // Tethers only pull with a pinned particle present.
    EXPECT_EQ(cloth.GetActor()->getTetherConfig().stiffness, 1.0f);

    LogCapture log;
    // The component needs the renderer; built by hand it reports the missing one.
    Cloth* orphan = static_cast<Cloth*>(Object::Produce(TypeOf<Cloth>(), 0, kMemBaseObject, kCreateObjectDefault));
    // This cloth has no game object at all, so Create has to report the missing renderer without
    // relying on one.
    orphan->Create();
    EXPECT_EQ(orphan->GetActor(), nullptr);
    // The fixture does not know this cloth, so it is destroyed by hand. The log is compared
    // afterwards, which means destroying it must not log anything either.
    DestroySingleObject(orphan);
    EXPECT_EQ(ClothLogText(log), "Cannot initialize Cloth: Missing SkinnedMeshRenderer component\n");
}

TEST_F(ClothTest, AMeshOfMoreThan65536WeldedVerticesIsRefused)
{
    // Welded particles are indexed in 16 bits: past 65,536 they wrapped and corrupted the triangles.
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Meshes.push_back(mesh);
    // One more than 16 bits can index: the indices 0 to 65535 fit, and 65536 would wrap to 0.
    const uint32_t count = 65537;
    // Past the scripts' vertex limit, as a stored mesh may be: positions only, one stream.
    mesh->ResizeVertices(count, 1u << kShaderChannelVertex);
    ASSERT_EQ(mesh->GetVertexCount(), count);
    std::vector<Vector3f> positions(count);
    // Every vertex gets its own position, so welding cannot bring the count below the limit:
    // vertex 65535 is at (255, 255) and vertex 65536 at (0, 256).
    for (uint32_t i = 0; i < count; ++i)
        positions[i] = Vector3f(float(i % 256), float(i / 256), 0.0f);
    // A straight copy works only because position is the sole channel, which leaves the vertices
    // packed one Vector3f after another.
    memcpy(mesh->GetVertexData().GetDataPtr(), positions.data(), count * sizeof(Vector3f));
    // The corners (0, 0), (1, 0) and (0, 1) form a proper triangle, so the mesh is not refused for
    // a degenerate one.
    const uint32_t triangle[3] = {0, 1, 256};
    ASSERT_TRUE(mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles));
    // Opened before Make, because the build and its message come while the component is being
    // added.
    LogCapture log;
    Cloth& cloth = Make(mesh);
    EXPECT_EQ(cloth.GetActor(), nullptr);
    EXPECT_NE(ClothLogText(log).find("Cannot initialize Cloth: Unable to extract collision mesh\n"), std::string::npos)
        << ClothLogText(log);
    EXPECT_EQ(cloth.GetParticleCount(), 0u);
}

TEST_F(ClothTest, SpherePairsAndCapsulesBecomeTheKitsSpheresAndCapsules)
{
    Cloth& cloth = Make(&Grid(3));
    ASSERT_NE(cloth.GetActor(), nullptr);
    const auto sphere = [&](const char* name, const Vector3f& at, float radius) -> SphereCollider&
    {
        GameObject& go = Object(name, at);
        EXPECT_NE(AddComponent(go, "SphereCollider"), nullptr);
        SphereCollider& s = *go.QueryComponent<SphereCollider>();
        s.SetRadius(radius);
        return s;
    };
    // Different radii and positions let the checks at the end tell B's sphere from A's.
    SphereCollider& a = sphere("A", Vector3f(0, -1, 0), 0.25f);
    SphereCollider& b = sphere("B", Vector3f(1, -1, 0), 0.5f);
    GameObject& capsuleObject = Object("C", Vector3f(0, -3, 0));
    EXPECT_NE(AddComponent(capsuleObject, "CapsuleCollider"), nullptr);
    CapsuleCollider& capsule = *capsuleObject.QueryComponent<CapsuleCollider>();

    struct Case
    {
        const char* what;
        std::vector<Cloth::SpherePair> pairs;
        bool withCapsule;
        uint32_t spheres;
        // A flat list with two sphere indices for each capsule, so {0, 1} is one capsule.
        std::vector<uint32_t> capsules;
    };
    // Each collider makes one sphere however often it is listed, and a pair of two different
    // colliders also makes a capsule. In the last row A and B are spheres 0 and 1, used by the
    // capsules (0, 1) and (1, 0); the capsule collider then adds spheres 2 and 3 and the capsule
    // (2, 3).
    const Case cases[] = {
        {"same collider twice", {{&a, &a}}, false, 1, {}},
        {"one empty entry", {{&a, nullptr}}, false, 1, {}},
        {"a pair", {{&a, &b}}, false, 2, {0, 1}},
        {"a capsule alone", {}, true, 2, {0, 1}},
        {"a pair reusing a sphere, then a capsule", {{&a, &b}, {&b, &a}}, true, 4, {0, 1, 1, 0, 2, 3}},
    };
    for (const Case& c : cases)
    {
        // The lists are changed in place through the returned references, so SetupColliders has to
        // be called to bring the change to the actor.
        cloth.GetSphereColliders() = c.pairs;
        cloth.GetCapsuleColliders().clear();
        if (c.withCapsule)
            cloth.GetCapsuleColliders().push_back(&capsule);
        cloth.SetupColliders();
        physx::PxCloth& actor = *cloth.GetActor();
        EXPECT_EQ(actor.getNbCollisionSpheres(), c.spheres) << c.what;
        // The kit writes two indices for each capsule while its size argument counts capsules,
        // hence the factor of 2 in the vector only.
        std::vector<uint32_t> capsules(2 * actor.getNbCollisionCapsules());
        actor.getCollisionCapsules(capsules.data(), actor.getNbCollisionCapsules());
        EXPECT_EQ(capsules, c.capsules) << c.what;
    }
    // In the cloth frame (the renderer at the origin): centres and world radii.
    const dynamic_array<Vector4f>& spheres = cloth.GetCollisionSpheres();
    // These are the spheres of the last row: A, B and the two ends of the capsule collider.
    ASSERT_EQ(spheres.size(), 4u);
    EXPECT_EQ(Vector3f(spheres[1].x, spheres[1].y, spheres[1].z), Vector3f(1, -1, 0));
    EXPECT_EQ(spheres[1].w, 0.5f);
    // The two ends lie evenly about the collider's centre at y = -3, so their heights add up to -6
    // whatever the capsule's height is.
    EXPECT_NEAR(spheres[2].y + spheres[3].y, -6.0f, 1e-5f);
}

TEST_F(ClothTest, ADestroyedListedColliderSetsTheCollidersUpAgain)
{
    // A listed collider destroyed after the set-up left fewer spheres, and the capsules handed to
    // the kit named the wrong ones.
    Cloth& cloth = Make(&Grid(3));
    ASSERT_NE(cloth.GetActor(), nullptr);
    GameObject& ga = Object("A", Vector3f(0, -1, 0));
    GameObject& gb = Object("B", Vector3f(1, -1, 0));
    GameObject& gc = Object("C", Vector3f(0, -3, 0));
    AddComponent(ga, "SphereCollider");
    AddComponent(gb, "SphereCollider");
    AddComponent(gc, "CapsuleCollider");
    cloth.GetSphereColliders() = {{ga.QueryComponent<SphereCollider>(), gb.QueryComponent<SphereCollider>()}};
    cloth.GetCapsuleColliders() = {gc.QueryComponent<CapsuleCollider>()};
    cloth.SetupColliders();
    // One capsule joins A and B, the other comes from the capsule collider.
    ASSERT_EQ(cloth.GetActor()->getNbCollisionCapsules(), 2u);

    // SetupColliders is not called again after this: the hand-over itself must notice that a
    // listed collider is gone.
    DestroyObjectHighLevel(ga.QueryComponent<SphereCollider>());
    std::vector<SkinnedVertex> buffer = Skinned(*m_Meshes.back());
    HandOver(cloth, buffer);
    physx::PxCloth& actor = *cloth.GetActor();
    // B is now sphere 0 and the capsule collider has spheres 1 and 2. The pair has lost one end,
    // so it gives a sphere but no capsule.
    EXPECT_EQ(actor.getNbCollisionSpheres(), 3u);
    ASSERT_EQ(actor.getNbCollisionCapsules(), 1u);
    uint32_t capsule[2] = {};
    actor.getCollisionCapsules(capsule, 1);
    // The capsule collider's two spheres follow B's.
    EXPECT_EQ(capsule[0], 1u);
    EXPECT_EQ(capsule[1], 2u);
}

TEST_F(ClothTest, ANewMeshEmptiesTheCoefficientsAndTheSameMeshKeepsThem)
{
    Mesh& first = Grid(3);
    Cloth& cloth = Make(&first);
    std::vector<Cloth::ClothConstrainCoefficients> c(9, {0.5f, 0.1f});
    cloth.SetCoefficients(c.data());
    // Rebuilding on the same mesh must keep the values set above; only a change of mesh may drop
    // them.
    cloth.Cleanup();
    cloth.Create();
    ASSERT_EQ(cloth.GetCoefficients().size(), 9u);
    EXPECT_EQ(cloth.GetCoefficients()[3].maxDistance, 0.5f);

    Mesh& second = Grid(4);
    cloth.Cleanup();
    cloth.GetGameObject().QueryComponent<SkinnedMeshRenderer>()->SetMesh(&second);
    cloth.Create();
    // The new grid has 4 x 4 vertices, so the nine old coefficients cannot be matched to it. All
    // sixteen start without a limit.
    ASSERT_EQ(cloth.GetCoefficients().size(), 16u);
    EXPECT_EQ(cloth.GetCoefficients()[3].maxDistance, 3.4028235e38f);
}

TEST_F(ClothTest, AMeshWithAnotherVertexCountUnderALiveClothIsRebuiltBeforeAnythingIsWritten)
{
    // The constraint and read-back passes indexed the new, smaller skinned buffer up to the old
    // vertex count.
    Mesh& mesh = Grid(4);
    Cloth& cloth = Make(&mesh);
    ASSERT_NE(cloth.GetActor(), nullptr);
    std::vector<SkinnedVertex> buffer = Skinned(mesh);
    HandOver(cloth, buffer);
    cloth.ReadBackSkinnedBuffers();

    // The same mesh object, now a 3 x 3 grid: its buffer has 9 elements, then guards.
    Mesh& smaller = Grid(3);
    std::vector<Vector3f> positions(9);
    smaller.ExtractVertexArray(positions.data());
    // Two triangles over the first cell, naming only the vertices 0, 1, 3 and 4.
    std::vector<uint32_t> indices = {0, 4, 1, 0, 3, 4};
    // The indices are replaced before the vertices. The old ones go up to 15 and would name
    // missing vertices once the mesh has shrunk to nine.
    ASSERT_TRUE(mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles));
    mesh.SetVertices(positions.data(), 9);
    ASSERT_EQ(mesh.GetVertexCount(), 9u);
    // Nine vertices and seven guards make sixteen elements, the old vertex count. A pass that
    // still ran to the old count would land in the guards and be seen, not run past the end of the
    // vector.
    std::vector<SkinnedVertex> next = Skinned(mesh, 7);
    HandOver(cloth, next);
    cloth.ReadBackSkinnedBuffers();
    for (size_t i = 9; i < next.size(); ++i)
        EXPECT_EQ(next[i].position, Vector3f(777, 777, 777)) << i;
    EXPECT_EQ(cloth.GetMeshVertexCount(), 9u);
    ASSERT_NE(cloth.GetActor(), nullptr);
    // The triangles use only four vertices, but each of the nine still becomes a particle.
    EXPECT_EQ(cloth.GetActor()->getNbParticles(), 9u);
}

TEST_F(ClothTest, EachFrameDrawsThreeRandomsAndFadesTowardsItsTarget)
{
    Cloth& cloth = Make(&Grid(3));
    ASSERT_NE(cloth.GetActor(), nullptr);
    uint32_t* state = Cloth::GetRandomState();
    // The generator's state is shared by all cloths, so the expected state is worked out on a copy
    // taken before the frame.
    uint32_t expected[4];
    memcpy(expected, state, sizeof(expected));
    for (int draw = 0; draw < 3; ++draw)
    {
        // One step of a 128-bit xorshift: t comes from the oldest word, the other words move down
        // by one, and the new last word mixes t with the old last word. LateUpdate must make
        // exactly three such steps, one for each component, even though the random acceleration is
        // still zero here.
        const uint32_t t = expected[0] ^ (expected[0] << 11);
        expected[0] = expected[1];
        expected[1] = expected[2];
        expected[2] = expected[3];
        expected[3] = expected[3] ^ (expected[3] >> 19) ^ t ^ (t >> 8);
    }
    cloth.LateUpdate();
    EXPECT_EQ(memcmp(state, expected, sizeof(expected)), 0);

    // A random acceleration of r gives components in (-r, r] around the external one.
    cloth.SetExternalAcceleration(Vector3f(10, 0, 0));
    cloth.SetRandomAcceleration(Vector3f(1, 1, 1));
    cloth.LateUpdate();
    const physx::PxVec3 a = cloth.GetActor()->getExternalAcceleration();
    // With an external x of 10 and a random x of 1 the sum lies between 9 and 11. The external y
    // is 0, so a y other than 0 can come only from the random part.
    EXPECT_GE(a.x, 9.0f);
    EXPECT_LE(a.x, 11.0f);
    EXPECT_NE(a.y, 0.0f);

    // Fading: a new cloth starts at 0 towards 1; fading out at once jumps to 0 at the next frame.
    cloth.SetEnabled(false);
    cloth.SetEnabled(true);
    EXPECT_EQ(cloth.GetCurrentFade(), 0.0f);
    EXPECT_EQ(cloth.GetTargetFade(), 1.0f);
    cloth.SetEnabledFading(false, 0.0f);
    cloth.LateUpdate();
    EXPECT_EQ(cloth.GetCurrentFade(), 0.0f);
    EXPECT_EQ(cloth.GetTargetFade(), 0.0f);
}

TEST_F(ClothTest, ClothHangsFromItsPinsThroughTheFrameStepAndTheSceneGoesWithTheLastCloth)
{
    Mesh& mesh = Grid(6);
    Cloth& cloth = Make(&mesh);
    // One for each vertex of the 6 x 6 grid, all without a limit at first.
    std::vector<Cloth::ClothConstrainCoefficients> c(36, {3.4028235e38f, 3.4028235e38f});
    // Pins the two corners of the first row, at x = 0 and x = 0.5. The cloth has nothing else to
    // hold it up.
    c[0].maxDistance = c[5].maxDistance = 0.0f;
    cloth.SetCoefficients(c.data());
    cloth.Cleanup();
    cloth.Create();
    ASSERT_NE(cloth.GetActor(), nullptr);
    ASSERT_NE(GetClothingScene(), nullptr);
    EXPECT_EQ(GetClothingScene()->getNbActors(physx::PxActorTypeFlag::eCLOTH), 1u);

    TimeManager& time = GetTimeManager();
    std::vector<SkinnedVertex> buffer = Skinned(mesh);
    // One frame in the order the cloth needs: the time first, then LateUpdate for the frame's
    // forces and fade, then the skinned pose, and only then the step. The buffer is read after
    // FinishUpdatingCloths.
    const auto frame = [&](float dt)
    {
        TimeManager::SetFrameStep(dt);
        time.Update();
        cloth.LateUpdate();
        HandOver(cloth, buffer);
        UpdateCloths();
        FinishUpdatingCloths();
    };
    // Smoothing: the first frame's delta, then 0.7 new + 0.3 old.
    frame(0.02f);
    EXPECT_FLOAT_EQ(GetSmoothedClothDeltaTime(), 0.02f);
    frame(0.04f);
    // 0.04 * 0.7 + 0.02 * 0.3 = 0.028 + 0.006 = 0.034.
    EXPECT_FLOAT_EQ(GetSmoothedClothDeltaTime(), 0.04f * 0.7f + 0.02f * 0.3f);
    // Sixty frames of a sixtieth make one second of falling, long enough for the free edge to
    // drop.
    for (int i = 0; i < 60; ++i)
        frame(1.0f / 60.0f);
    // Starts at 0, the height of the flat grid, so lowest tells how far the cloth has dropped
    // below it.
    float lowest = 0.0f;
    for (const SkinnedVertex& v : buffer)
        lowest = std::min(lowest, v.position.y);
    // Written back into the skinned buffer: the free edge hangs below the pinned corners.
    EXPECT_LT(lowest, -0.3f);
    EXPECT_EQ(buffer[0].position, Vector3f(0, 0, 0));
    EXPECT_EQ(cloth.GetVertices()[0], Vector3f(0, 0, 0));

    // Not playing: no step, and each hand-over shows the skinned pose.
    SetIsWorldPlaying(false);
    std::vector<SkinnedVertex> rest = Skinned(mesh);
    // The hanging pose is overwritten with the flat one, so an equal result below means that
    // nothing was simulated.
    buffer = rest;
    frame(1.0f / 60.0f);
    SetIsWorldPlaying(true);
    for (size_t i = 0; i < rest.size(); ++i)
        EXPECT_EQ(buffer[i].position, rest[i].position) << i;

    // The last cloth gone, the next frame step releases the scene.
    DestroyObjectHighLevel(&cloth);
    UpdateCloths();
    FinishUpdatingCloths();
    TimeManager::SetFrameStep(0.0);
    EXPECT_EQ(GetClothingSceneForTests(), nullptr);
}

TEST_F(ClothTest, TheScriptInterfaceHasItsFortyTwoCalls)
{
    ASSERT_EQ(GetClothInternalCallCount(), 42u);
    std::vector<std::string> names;
    // The whole table is walked to check that every name has the class prefix and appears once; a
    // few names are then looked up by hand.
    for (size_t i = 0; i < GetClothInternalCallCount(); ++i)
    {
        const std::string name = GetClothInternalCallName(i);
        // rfind with position 0 can match only at the very start, so this tests for a prefix.
        EXPECT_EQ(name.rfind("TavloEngine.Cloth::", 0), 0u) << name;
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << name;
        names.push_back(name);
    }
    for (const char* expected : {"TavloEngine.Cloth::get_solverFrequency", "TavloEngine.Cloth::SetEnabledFading",
                                 "TavloEngine.Cloth::INTERNAL_CALL_ClearTransformMotion",
                                 "TavloEngine.Cloth::INTERNAL_set_externalAcceleration",
                                 "TavloEngine.Cloth::set_sphereColliders", "TavloEngine.Cloth::get_normals"})
        EXPECT_EQ(std::count(names.begin(), names.end(), expected), 1) << expected;
}

TEST_F(ClothTest, TheClothingSceneGivesOneResultWithOneTwoOrEightWorkers)
{
    // One full run, from a new job queue to a hash of the final positions. Everything a run leaves
    // behind is reset at its end, so the number of workers is the only thing that differs between
    // runs.
    const auto run = [&](int workers) -> uint64_t
    {
        DestroyJobQueue();
        CreateJobQueue("Cloth test", "Cloth worker", workers);
        Mesh& mesh = Grid(8);
        Cloth& cloth = Make(&mesh);
        std::vector<Cloth::ClothConstrainCoefficients> c(64, {3.4028235e38f, 3.4028235e38f});
        c[0].maxDistance = c[7].maxDistance = 0.0f;
        cloth.SetCoefficients(c.data());
        cloth.Cleanup();
        cloth.Create();
        // The ball hangs below the grid, which spans 0 to 0.7 in x and z, so that collision is
        // part of the compared result.
        GameObject& ball = Object("Ball", Vector3f(0.35f, -0.5f, 0.4f));
        AddComponent(ball, "SphereCollider");
        cloth.GetSphereColliders() = {{ball.QueryComponent<SphereCollider>(), nullptr}};
        cloth.SetupColliders();
        std::vector<SkinnedVertex> buffer = Skinned(mesh);
        for (int i = 0; i < 30; ++i)
        {
            TimeManager::SetFrameStep(1.0 / 60.0);
            GetTimeManager().Update();
            cloth.LateUpdate();
            HandOver(cloth, buffer);
            UpdateCloths();
            FinishUpdatingCloths();
        }
        // FNV-1a over the written-back positions.
        uint64_t hash = 1469598103934665603ull;
        // Hashes the raw bytes, so a difference in the last bit of one coordinate already gives
        // another result.
        for (const SkinnedVertex& v : buffer)
        {
            const auto* bytes = reinterpret_cast<const uint8_t*>(&v.position);
            for (size_t b = 0; b < sizeof(Vector3f); ++b)
                hash = (hash ^ bytes[b]) * 1099511628211ull;
        }
        // Vertex 63 is the corner opposite the pinned row. It must have dropped, or equal hashes
        // could come from a cloth that never moved.
        EXPECT_LT(buffer[63].position.y, -0.1f) << workers;
        DestroyObjectHighLevel(&cloth.GetGameObject());
        DestroyObjectHighLevel(&ball);
        // Both objects are already destroyed, so the list is emptied to keep the fixture from
        // destroying them a second time.
        m_Objects.clear();
        // With no cloth left, this step releases the clothing scene, and the next run starts with
        // a new one.
        UpdateCloths();
        ResetSmoothedClothDeltaTime();
        return hash;
    };
    const uint32_t saved[4] = {Cloth::GetRandomState()[0], Cloth::GetRandomState()[1], Cloth::GetRandomState()[2],
                               Cloth::GetRandomState()[3]};
    std::vector<uint64_t> hashes;
    for (const int workers : {1, 2, 8})
    {
        // Each LateUpdate moves the shared random state on, so every run has to begin from the
        // same saved one.
        memcpy(Cloth::GetRandomState(), saved, sizeof(saved));
        hashes.push_back(run(workers));
    }
    // The last run leaves eight workers; a queue of two replaces it for whatever runs next.
    DestroyJobQueue();
    CreateJobQueue("Physics test", "Physics worker", 2);
    EXPECT_EQ(hashes[0], hashes[1]);
    EXPECT_EQ(hashes[0], hashes[2]);
}

TEST_F(ClothTest, AGravityChangeReachesTheClothingSceneAndANewSceneTakesTheCurrentOne)
{
    Cloth& cloth = Make(&Grid(3));
    ASSERT_NE(GetClothingScene(), nullptr);
    // Changed while the scene exists: the new value must reach it at once, with no frame step in
    // between.
    m_Manager->SetGravity(Vector3f(0, -4, 0));
    EXPECT_EQ(GetClothingScene()->getGravity().y, -4.0f);
    DestroyObjectHighLevel(&cloth.GetGameObject());
    m_Objects.clear();
    // The scene is not released together with its last cloth but by the next frame step, so one is
    // run here.
    UpdateCloths();
    ASSERT_EQ(GetClothingSceneForTests(), nullptr);
    // No scene exists at this point, so the value can arrive only by being read when the next
    // scene is made.
    m_Manager->SetGravity(Vector3f(0, -2, 0));
    Make(&Grid(3));
    ASSERT_NE(GetClothingSceneForTests(), nullptr);
    EXPECT_EQ(GetClothingSceneForTests()->getGravity().y, -2.0f);
}

TEST_F(ClothTest, AFrameWithoutAHandOverWritesNoStaleSkinnedBuffer)
{
    // The read-back kept the last frame's stream pointers and wrote through them in a frame whose
    // renderer handed nothing over, into a buffer that may be gone.
    Mesh& mesh = Grid(3);
    Cloth& cloth = Make(&mesh);
    ASSERT_NE(cloth.GetActor(), nullptr);
    std::vector<SkinnedVertex> buffer = Skinned(mesh);
    TimeManager::SetFrameStep(1.0 / 60.0);
    GetTimeManager().Update();
    HandOver(cloth, buffer);
    UpdateCloths();
    // Overwrites the positions after the frame's step, so any later write into this buffer can be
    // seen.
    for (SkinnedVertex& v : buffer)
        v.position = Vector3f(777, 777, 777);
    // A second step without a hand-over before it: the addresses from the previous frame must not
    // be used again.
    UpdateCloths();
    for (const SkinnedVertex& v : buffer)
        EXPECT_EQ(v.position, Vector3f(777, 777, 777));
}

TEST_F(ClothTest, AnotherMeshOfTheSameVertexCountKeepsTheLiveClothWritingBack)
{
    Cloth& cloth = Make(&Grid(3));
    ASSERT_NE(cloth.GetActor(), nullptr);
    physx::PxCloth* actor = cloth.GetActor();
    Mesh& other = Grid(3);
    cloth.GetGameObject().QueryComponent<SkinnedMeshRenderer>()->SetMesh(&other);
    std::vector<SkinnedVertex> buffer = Skinned(other);
    // The mesh itself lies at y = 0, so a height of 5 can come only from the buffer that was
    // handed over.
    for (SkinnedVertex& v : buffer)
        v.position.y = 5.0f;
    HandOver(cloth, buffer);
    // The same actor goes on: the hand-over teleported it to the new pose, which it writes back.
    EXPECT_EQ(cloth.GetActor(), actor);
    // No step runs in between, so no gravity acts and the height comes back as exactly 5.
    cloth.ReadBackSkinnedBuffers();
    EXPECT_EQ(cloth.GetVertices()[4].y, 5.0f);
}

TEST_F(ClothTest, EnablingFadesTheClothInOverATenthOfASecondAndFadingCanGoEitherWay)
{
    Cloth& cloth = Make(&Grid(3));
    cloth.SetEnabled(false);
    cloth.SetEnabled(true);
    // A quarter of the fade time of 0.1 s, so each frame changes the fade by 0.25.
    TimeManager::SetFrameStep(0.025);
    const auto frame = [&]
    {
        GetTimeManager().Update();
        cloth.LateUpdate();
    };
    frame();
    EXPECT_FLOAT_EQ(cloth.GetCurrentFade(), 0.25f);
    // Six frames in all where four are enough, which shows that the fade stops at 1 and does not
    // run past it.
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_EQ(cloth.GetCurrentFade(), 1.0f);
    // Out over 0.1 s: down by a quarter a frame, stopping at 0; the cloth stays enabled.
    cloth.SetEnabledFading(false, 0.1f);
    frame();
    EXPECT_FLOAT_EQ(cloth.GetCurrentFade(), 0.75f);
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_EQ(cloth.GetCurrentFade(), 0.0f);
    EXPECT_TRUE(cloth.GetEnabled());
    // In again from a disabled cloth: enabling restarts from 0 towards 1 over the given time.
    cloth.SetEnabled(false);
    cloth.SetEnabledFading(true, 0.05f);
    EXPECT_TRUE(cloth.GetEnabled());
    // 0.025 s of the 0.05 s given here is half the way. The default tenth of a second would give
    // 0.25.
    frame();
    EXPECT_FLOAT_EQ(cloth.GetCurrentFade(), 0.5f);
}

TEST_F(ClothTest, TheFrameStepOfAGameWithoutATimeManagerTakesNoTime)
{
    // The frame step read the time manager unchecked and ended a player whose game has none.
    ::Object* saved = GetManagerPtrFromContext(ManagerContext::kTimeManager);
    SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
    UpdateCloths();
    FinishUpdatingCloths();
    // The result is read first and the time manager put back before the check, so the teardown and
    // later tests find it in place.
    const float smoothed = GetSmoothedClothDeltaTime();
    SetManagerPtrInContext(ManagerContext::kTimeManager, saved);
    EXPECT_EQ(smoothed, 0.0f);
}
