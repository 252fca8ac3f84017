// Scripts on real Mono reach the navigation queries and the agent's settings: a ray cast against a
// wall of a loaded floor, the surface as triangles, the avoidance prediction time, and the agent's
// steering flags and shape read back as set; a destroyed agent raises instead of being touched.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Navigation/NavMeshAgent.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/ScriptBindings/AIScriptingClasses.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Tests/Support/NavMeshTileWriter.h"

namespace NavigationScriptCallsTests
{
// Scripts' queries fill this through its address, so the field order and sizes must match the
// struct the script side writes. A changed order would still compile and put values in the wrong
// fields.
struct ScriptHit
{
    Vector3f position;
    Vector3f normal;
    float distance;
    int mask;
    // An int and not a bool, so tests compare it with 0 and 1. Most of them set it to -7
    // beforehand, which neither answer can be mistaken for.
    int hit;
};

// Holds one navigation surface per test, loaded under one scene key. Static() and Member() take a
// call through Mono to the script classes, while m_Manager reaches the same state natively, so
// that a test can compare both sides.
class NavigationScriptCallsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        InitializeNavMeshManager();
        m_Manager = GetNavMeshManagerPtr();
        // A fatal failure in SetUp makes gtest skip the test's body but still run TearDown, which
        // is why TearDown tests the pointer again.
        ASSERT_NE(nullptr, m_Manager);
    }
    void TearDown() override
    {
        // The surface leaves the manager before its data is destroyed below; the other order would
        // leave the manager with a loaded surface whose data object is gone. It also runs after
        // tests that loaded nothing.
        if (m_Manager != nullptr)
            m_Manager->UnloadNavMeshData(kScene);
        if (m_Data != nullptr)
            DestroySingleObject(m_Data);
    }
    // A floor of 30 x 30 unit cells whose cells from x = 10 on are not walkable: a wall along x = 10.
    void LoadFloorWithWall()
    {
        // Cells 0 to 9 in x pass the test below whatever their z, so the walkable strip is 10 wide
        // and 30 long.
        NavMeshGridTile grid;
        grid.cellsX = 30;
        grid.cellsZ = 30;
        grid.walkable = [](int x, int) { return x < 10; };
        m_Data =
            static_cast<NavMeshData*>(Object::Produce(TypeOf<NavMeshData>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Data->Reset();
        // The 30.0f has to agree with the grid above: 30 cells of one unit a side.
        m_Data->SetData({WriteNavMeshGridTile(grid)}, GridTileParams(30.0f));
        ASSERT_TRUE(m_Manager->LoadNavMeshData(kScene, m_Data));
    }
    // Arguments follow Mono's invoke convention: a value type goes in as the address of a local, a
    // reference type as the object pointer itself, an out parameter as the address of its slot.
    // The locals must outlive the call, and their C++ types must have the size of the script's.
    StaticCallResult Static(const char* method, std::vector<void*> arguments)
    {
        return CallEngineStatic(m_EngineImage, "TavloEngine.AI", "NavMesh", method, int(arguments.size()),
                                arguments.data());
    }
    // A class that isn't found is reported with EXPECT and answered with a default result, because
    // gtest's ASSERT macros return without a value and can't be used in a function that returns
    // one.
    StaticCallResult Member(MonoObject* self, const char* method, std::vector<void*> arguments = {})
    {
        MonoClass* klass = scripting_class_from_name(m_EngineImage, "TavloEngine.AI", "NavMeshAgent");
        EXPECT_NE(nullptr, klass);
        return klass != nullptr ? CallClassMember(klass, self, method, std::move(arguments)) : StaticCallResult();
    }

    // The same key loads and unloads: a surface loaded under another one would not be unloaded by
    // TearDown.
    static const int kScene = 7;
    // Borrowed from the navigation module; the fixture never deletes it.
    NavMeshManager* m_Manager = nullptr;
    // Owned by the fixture from the moment a test produces it, and null in tests that need no
    // surface.
    NavMeshData* m_Data = nullptr;
};

// Casts each ray twice, from the script and on the manager, and holds the script's answer both to
// figures worked out by hand and to the native one.
TEST_F(NavigationScriptCallsTest, ARayFromAScriptStopsAtTheWallWhereTheNativeQuerySays)
{
    LoadFloorWithWall();
    struct Case
    {
        // The ray's ends; the point expected back is the wall for a blocked ray and the ray's own
        // end for a free one.
        Vector3f from, to;
        bool blocked;
        Vector3f at;
    };
    // The second ray runs diagonally: from x = 2.5 it meets the wall after 7.5 units in x, and z
    // grows as much, 2.5 + 7.5 = 10. The third ends at x = 8.5, short of the wall, so nothing
    // blocks it.
    const Case cases[] = {
        {{2.5f, 0, 5.5f}, {20.0f, 0, 5.5f}, true, {10.0f, 0, 5.5f}},
        {{2.5f, 0, 2.5f}, {12.5f, 0, 12.5f}, true, {10.0f, 0, 10.0f}},
        {{2.5f, 0, 5.5f}, {8.5f, 0, 7.5f}, false, {8.5f, 0, 7.5f}},
    };
    for (const Case& c : cases)
    {
        // Copies, because the cases are const and the call takes plain void pointers.
        Vector3f from = c.from, to = c.to;
        // No expected answer contains -7, so a field the call forgets to write shows up in the
        // checks below.
        ScriptHit hit{Vector3f(-7, -7, -7), Vector3f(-7, -7, -7), -7.0f, -7, -7};
        // As a mask, -1 has every bit set, so no area is left out.
        int areas = -1;
        const StaticCallResult result = Static("Raycast", {&from, &to, &hit, &areas});
        ASSERT_EQ("", result.exception);
        EXPECT_EQ(c.blocked, UnboxedResult<bool>(result));
        EXPECT_NEAR(c.at.x, hit.position.x, 1e-3f);
        EXPECT_NEAR(c.at.z, hit.position.z, 1e-3f);
        if (c.blocked)
        {
            // The wall faces back against the ray, towards smaller x. A free ray has no wall, so
            // its normal and distance are not checked.
            EXPECT_NEAR(-1.0f, hit.normal.x, 1e-4f);
            // Measured from the start of the ray: 7.5 for the first case, 7.5 times the square
            // root of 2, about 10.607, for the diagonal.
            EXPECT_NEAR(Magnitude(c.at - c.from), hit.distance, 1e-3f);
        }
        // A default filter is the native counterpart of the script's full mask; the two answers
        // are compared on that footing.
        dtQueryFilter filter;
        NavMeshHit native;
        EXPECT_EQ(c.blocked, m_Manager->Raycast(&native, c.from, c.to, filter));
        // A hundred times tighter than the check against the figures by hand, since both answers
        // should come from the same query.
        EXPECT_NEAR(native.position.x, hit.position.x, 1e-5f);
        EXPECT_EQ(native.hit ? 1 : 0, hit.hit);
    }
    // No area passes: no surface under the start, an invalid answer.
    Vector3f from = cases[0].from, to = cases[0].to;
    ScriptHit hit;
    int none = 0;
    EXPECT_FALSE(UnboxedResult<bool>(Static("Raycast", {&from, &to, &hit, &none})));
    EXPECT_EQ(0, hit.hit);
}

// A ray cast towards an infinite target reported a hit at a non-finite point, and an infinite sample
// distance searched the surface: positions and distances a script makes up that are not finite find
// nothing and answer an invalid hit.
TEST_F(NavigationScriptCallsTest, NonFiniteQueriesFromAScriptFindNothing)
{
    LoadFloorWithWall();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Vector3f inside(2.5f, 0, 5.5f);
    // One bad component in each, the others on the floor. The second has only its height wrong, so
    // a check of x and z alone would let it through.
    const Vector3f strange[] = {Vector3f(nan, 0, 5.5f), Vector3f(2.5f, nan, 5.5f), Vector3f(inf, 0, 5.5f),
                                Vector3f(2.5f, 0, -inf)};
    int areas = -1;
    for (const Vector3f& bad : strange)
    {
        SCOPED_TRACE(testing::Message() << bad.x << " " << bad.y << " " << bad.z);
        Vector3f from = bad, to = inside;
        ScriptHit hit{Vector3f(-7, -7, -7), Vector3f(-7, -7, -7), -7.0f, -7, -7};
        EXPECT_FALSE(UnboxedResult<bool>(Static("Raycast", {&from, &to, &hit, &areas})));
        EXPECT_EQ(0, hit.hit);
        // Now the bad point is the target and the start is good, so both ends of the ray are
        // covered.
        from = inside;
        to = bad;
        // The call before left 0 here, which would pass the next check by itself; the mark is put
        // back before the later queries for the same reason.
        hit.hit = -7;
        const StaticCallResult towards = Static("Raycast", {&from, &to, &hit, &areas});
        EXPECT_EQ("", towards.exception);
        EXPECT_FALSE(UnboxedResult<bool>(towards));
        EXPECT_TRUE(std::isfinite(hit.position.x) || hit.hit == 0);
        from = bad;
        // A usable distance, so only the position can be what gets the sample refused.
        float reach = 2.0f;
        hit.hit = -7;
        EXPECT_FALSE(UnboxedResult<bool>(Static("SamplePosition", {&from, &hit, &reach, &areas})));
        EXPECT_EQ(0, hit.hit);
        hit.hit = -7;
        EXPECT_FALSE(UnboxedResult<bool>(Static("FindClosestEdge", {&from, &hit, &areas})));
        EXPECT_EQ(0, hit.hit);
    }
    // The other way round: a good position with a bad distance. -1 is finite, yet a negative reach
    // must find nothing either.
    for (float reach : {nan, inf, -1.0f})
    {
        Vector3f from = inside;
        ScriptHit hit{Vector3f(-7, -7, -7), Vector3f(-7, -7, -7), -7.0f, -7, -7};
        EXPECT_FALSE(UnboxedResult<bool>(Static("SamplePosition", {&from, &hit, &reach, &areas}))) << reach;
        EXPECT_EQ(0, hit.hit) << reach;
    }
}

// A velocity, position, offset or setting that is not finite, set by a script, went into the crowd
// agent: now such a call leaves the agent where and as it was.
TEST_F(NavigationScriptCallsTest, NonFiniteMovesFromAScriptLeaveTheAgentAsItWas)
{
    // The floor comes first: the agent added below is asserted to be in the crowd at once, and it
    // needs a surface under it for that.
    LoadFloorWithWall();
    // The playing state is global and outlives the test, so it is kept here and put back at the
    // end.
    const bool wasPlaying = IsWorldPlaying();
    SetIsWorldPlaying(true);
    GameObject& go = CreateGameObject("Agent", "Transform", nullptr);
    // x = 2.5 lies well inside the walkable strip, which ends at 10.
    go.QueryComponentTransform()->SetPosition(Vector3f(2.5f, 0, 2.5f));
    auto* agent = static_cast<NavMeshAgent*>(AddComponent(go, "NavMeshAgent"));
    ASSERT_NE(nullptr, agent);
    ASSERT_TRUE(agent->InCrowd());
    MonoObject* self = Scripting::ScriptingWrapperFor(agent);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Points at the crowd's own record and is read again after each call, so the checks see what
    // the crowd holds and not what the component reports. It is good only while the agent stays in
    // the crowd.
    const dtCrowdAgent* crowdAgent = m_Manager->GetCrowd()->getAgent(agent->GetAgentHandle());
    // Taken after placement, since this and not the transform's setting is what a refused call
    // must leave, compared exactly.
    const Vector3f position = agent->GetPosition();
    for (const Vector3f& bad : {Vector3f(nan, 0, 0), Vector3f(0, inf, 0), Vector3f(0, 0, -inf)})
    {
        SCOPED_TRACE(testing::Message() << bad.x << " " << bad.y << " " << bad.z);
        for (const char* call : {"set_velocity", "set_nextPosition", "Move"})
        {
            Vector3f value = bad;
            // These three refuse silently: no exception, and nothing changed. Warp and Raycast
            // below have a bool to answer false with.
            EXPECT_EQ("", Member(self, call, {&value}).exception) << call;
            EXPECT_EQ(0.0f, crowdAgent->velocity[0]) << call;
            EXPECT_EQ(0.0f, crowdAgent->velocity[2]) << call;
            EXPECT_EQ(position, agent->GetPosition()) << call;
        }
        Vector3f value = bad;
        EXPECT_FALSE(UnboxedResult<bool>(Member(self, "Warp", {&value})));
        // Warp could move the object as well as the agent, so the transform is checked too.
        EXPECT_EQ(position, go.QueryComponentTransform()->GetPosition());
        ScriptHit hit{Vector3f(-7, -7, -7), Vector3f(-7, -7, -7), -7.0f, -7, -7};
        EXPECT_FALSE(UnboxedResult<bool>(Member(self, "Raycast", {&value, &hit})));
        EXPECT_EQ(0, hit.hit);
    }
    // Script properties compile to get_ and set_ methods, so one name gives both calls.
    for (const char* name :
         {"speed", "acceleration", "angularSpeed", "stoppingDistance", "baseOffset", "radius", "height"})
        for (float bad : {nan, inf, -inf})
        {
            // Read before the set, so the test depends on no default. A NaN that did get stored
            // would fail the comparison below, as NaN equals nothing, itself included.
            const float before = UnboxedResult<float>(Member(self, (std::string("get_") + name).c_str()));
            float value = bad;
            EXPECT_EQ("", Member(self, (std::string("set_") + name).c_str(), {&value}).exception);
            EXPECT_EQ(before, UnboxedResult<float>(Member(self, (std::string("get_") + name).c_str())))
                << name << " " << bad;
        }
    DestroyObjectHighLevel(&go);
    SetIsWorldPlaying(wasPlaying);
}

// An obstacle's size, centre, velocity and carving thresholds set by a script to values that are not
// finite were stored and reached the crowd and the carver: now such a set leaves the obstacle as it was.
TEST_F(NavigationScriptCallsTest, NonFiniteObstacleSettingsFromAScriptAreNotTaken)
{
    // No floor and no playing world here: the settings must be refused by the obstacle itself,
    // whether or not a surface is loaded.
    GameObject& go = CreateGameObject("Obstacle", "Transform", nullptr);
    Object* obstacle = AddComponent(go, "NavMeshObstacle");
    ASSERT_NE(nullptr, obstacle);
    MonoObject* self = Scripting::ScriptingWrapperFor(obstacle);
    // Looked up here because Member() is tied to the agent's class.
    MonoClass* klass = scripting_class_from_name(m_EngineImage, "TavloEngine.AI", "NavMeshObstacle");
    ASSERT_NE(nullptr, klass);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const char* name : {"radius", "height", "carvingMoveThreshold", "carvingTimeToStationary"})
        for (float bad : {nan, inf, -inf})
        {
            const float before =
                UnboxedResult<float>(CallClassMember(klass, self, (std::string("get_") + name).c_str()));
            float value = bad;
            EXPECT_EQ("", CallClassMember(klass, self, (std::string("set_") + name).c_str(), {&value}).exception);
            EXPECT_EQ(before, UnboxedResult<float>(CallClassMember(klass, self, (std::string("get_") + name).c_str())))
                << name << " " << bad;
        }
    // Two components are good and one is bad; the whole vector must be turned down, so the
    // comparison covers all three and not just the bad one.
    for (const char* name : {"velocity", "center", "size"})
        for (const Vector3f& bad : {Vector3f(nan, 1, 1), Vector3f(1, inf, 1), Vector3f(1, 1, -inf)})
        {
            const Vector3f before =
                UnboxedResult<Vector3f>(CallClassMember(klass, self, (std::string("get_") + name).c_str()));
            Vector3f value = bad;
            EXPECT_EQ("", CallClassMember(klass, self, (std::string("set_") + name).c_str(), {&value}).exception);
            EXPECT_EQ(before,
                      UnboxedResult<Vector3f>(CallClassMember(klass, self, (std::string("get_") + name).c_str())))
                << name;
        }
    DestroyObjectHighLevel(&go);
}

TEST_F(NavigationScriptCallsTest, TheModulesClassTableIsMadeOnFirstUseAndGoneAfterCleanup)
{
    // Earlier tests in the process may have made the table, so the test starts from a known state.
    CleanupAIScriptingClasses();
    // The Ptr form only looks and may answer null; the reference form on the next line makes the
    // table.
    EXPECT_EQ(nullptr, GetAIScriptingClassesPtr());
    const AIScriptingClasses& table = GetAIScriptingClasses();
    EXPECT_EQ(&table, GetAIScriptingClassesPtr());
    EXPECT_EQ(scripting_class_from_name(m_EngineImage, "TavloEngine.AI", "NavMeshTriangulation"),
              table.navMeshTriangulation);
    // Without this, a class missing on both sides would compare equal as null.
    EXPECT_NE(nullptr, table.navMeshTriangulation);
    // From here on the reference taken above points to a table that is gone and must not be read.
    CleanupAIScriptingClasses();
    EXPECT_EQ(nullptr, GetAIScriptingClassesPtr());
    // A triangulation asked for afterwards makes the table again.
    EXPECT_NE(nullptr, Static("CalculateTriangulation", {}).value);
    EXPECT_NE(nullptr, GetAIScriptingClassesPtr());
}

TEST_F(NavigationScriptCallsTest, TheSurfaceAsTrianglesIsTheNativeTriangulation)
{
    LoadFloorWithWall();
    NavMeshManager::Triangulation native;
    m_Manager->Triangulate(native);
    // An empty triangulation on both sides would agree and prove nothing.
    ASSERT_FALSE(native.indices.empty());

    const StaticCallResult full = Static("CalculateTriangulation", {});
    ASSERT_EQ("", full.exception);
    ASSERT_NE(nullptr, full.value);
    MonoArray* fields[3] = {nullptr, nullptr, nullptr};
    // The struct comes back boxed: its fields start after the object header, and they are three
    // array references, read here in the order vertices, indices, areas.
    std::memcpy(fields, reinterpret_cast<char*>(full.value) + kScriptingObjectHeaderSize, sizeof(fields));
    const std::vector<Vector3f> vertices = ArrayResult<Vector3f>(reinterpret_cast<MonoObject*>(fields[0]));
    // Fatal, because the loop below indexes both lists with one counter.
    ASSERT_EQ(native.vertices.size(), vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i)
        EXPECT_EQ(native.vertices[i], vertices[i]) << i;
    EXPECT_EQ(native.indices, ArrayResult<int32_t>(reinterpret_cast<MonoObject*>(fields[1])));
    EXPECT_EQ(native.areas, ArrayResult<int32_t>(reinterpret_cast<MonoObject*>(fields[2])));
    // The walkable part is 10 x 30 cells.
    float area = 0;
    for (size_t t = 0; t + 2 < native.indices.size(); t += 3)
    {
        const Vector3f a = native.vertices[native.indices[t]], b = native.vertices[native.indices[t + 1]],
                       c = native.vertices[native.indices[t + 2]];
        // Half the length of the cross product of two sides is a triangle's area, whichever way it
        // winds.
        area += 0.5f * Magnitude(Cross(b - a, c - a));
    }
    EXPECT_NEAR(300.0f, area, 1e-2f);

    MonoArray* outVertices = nullptr;
    MonoArray* outIndices = nullptr;
    // The two out parameters receive the addresses of the array slots, which the call fills with
    // new arrays.
    ASSERT_EQ("", Static("Triangulate", {&outVertices, &outIndices}).exception);
    EXPECT_EQ(vertices.size(), ArrayResult<Vector3f>(reinterpret_cast<MonoObject*>(outVertices)).size());
    EXPECT_EQ(native.indices, ArrayResult<int32_t>(reinterpret_cast<MonoObject*>(outIndices)));
}

TEST_F(NavigationScriptCallsTest, ThePredictionTimeAndTheAgentsSettingsReadBackAsSet)
{
    // Set before any floor is loaded: this time belongs to the manager and not to an agent.
    float seconds = 0.75f;
    ASSERT_EQ("", Static("set_avoidancePredictionTime", {&seconds}).exception);
    EXPECT_FLOAT_EQ(0.75f, m_Manager->GetAvoidancePredictionTime());
    EXPECT_FLOAT_EQ(0.75f, UnboxedResult<float>(Static("get_avoidancePredictionTime", {})));

    // An agent placed on the floor, in the crowd.
    LoadFloorWithWall();
    const bool wasPlaying = IsWorldPlaying();
    SetIsWorldPlaying(true);
    GameObject& go = CreateGameObject("Agent", "Transform", nullptr);
    go.QueryComponentTransform()->SetPosition(Vector3f(2.5f, 0, 2.5f));
    auto* agent = static_cast<NavMeshAgent*>(AddComponent(go, "NavMeshAgent"));
    ASSERT_NE(nullptr, agent);
    ASSERT_TRUE(agent->InCrowd());
    MonoObject* self = Scripting::ScriptingWrapperFor(agent);
    ASSERT_NE(nullptr, self);
    const char* flags[] = {"autoBraking", "autoRepath", "autoTraverseOffMeshLink", "updatePosition", "updateRotation"};
    // False and then true, so at least one of the two sets changes the flag whatever it was
    // before.
    for (const char* flag : flags)
        for (bool value : {false, true})
        {
            ASSERT_EQ("", Member(self, (std::string("set_") + flag).c_str(), {&value}).exception) << flag;
            EXPECT_EQ(value, UnboxedResult<bool>(Member(self, (std::string("get_") + flag).c_str()))) << flag;
        }
    // The last value set, true, is the agent's own.
    EXPECT_TRUE(agent->GetAutoBraking());
    EXPECT_TRUE(agent->GetAutoRepath());
    EXPECT_TRUE(agent->GetAutoTraverseOffMeshLink());
    struct FloatSetting
    {
        const char* name;
        float value;
        // The native getter for the same setting, so a set is checked on both sides and a getter
        // and setter that merely agree with each other are not enough.
        float (NavMeshAgent::*native)() const;
    };
    const FloatSetting settings[] = {
        {"radius", 0.7f, &NavMeshAgent::GetRadius},
        {"height", 1.5f, &NavMeshAgent::GetHeight},
        {"angularSpeed", 90.0f, &NavMeshAgent::GetAngularSpeed},
    };
    for (const FloatSetting& s : settings)
    {
        float value = s.value;
        ASSERT_EQ("", Member(self, (std::string("set_") + s.name).c_str(), {&value}).exception) << s.name;
        EXPECT_FLOAT_EQ(s.value, (agent->*s.native)()) << s.name;
        EXPECT_FLOAT_EQ(s.value, UnboxedResult<float>(Member(self, (std::string("get_") + s.name).c_str()))) << s.name;
    }
    int priority = 12;
    ASSERT_EQ("", Member(self, "set_avoidancePriority", {&priority}).exception);
    EXPECT_EQ(12, agent->GetAvoidancePriority());
    EXPECT_EQ(12, UnboxedResult<int>(Member(self, "get_avoidancePriority")));
    // The script's type here is an enum, handed over as its underlying int.
    int quality = 2;
    ASSERT_EQ("", Member(self, "set_obstacleAvoidanceType", {&quality}).exception);
    EXPECT_EQ(2, agent->GetObstacleAvoidanceType());
    EXPECT_EQ(2, UnboxedResult<int>(Member(self, "get_obstacleAvoidanceType")));
    ASSERT_EQ("", Member(self, "Stop").exception);
    EXPECT_TRUE(agent->GetIsStopped());
    ASSERT_EQ("", Member(self, "Resume").exception);
    EXPECT_FALSE(agent->GetIsStopped());
    // A destination across the floor: the steering reads are the agent's own.
    Vector3f target(2.5f, 0, 25.5f);
    ASSERT_EQ("", Member(self, "set_destination", {&target}).exception);
    // Compared with the agent and not with fixed points: nothing steps the crowd between the two
    // reads, so they must agree however far the path has got.
    EXPECT_EQ(agent->GetDestination(), UnboxedResult<Vector3f>(Member(self, "get_destination")));
    EXPECT_EQ(agent->GetSteeringTarget(), UnboxedResult<Vector3f>(Member(self, "get_steeringTarget")));
    EXPECT_EQ(agent->GetDesiredVelocity(), UnboxedResult<Vector3f>(Member(self, "get_desiredVelocity")));
    EXPECT_EQ(agent->GetEndPositionOfCurrentPath(), UnboxedResult<Vector3f>(Member(self, "get_pathEndPosition")));
    // A new position within the floor: the agent and its transform go there.
    Vector3f next(3.5f, 0, 4.0f);
    // updatePosition is still true from the flag loop above, and the transform is expected to
    // follow without a step of the world.
    ASSERT_EQ("", Member(self, "set_nextPosition", {&next}).exception);
    EXPECT_NEAR(3.5f, agent->GetPosition().x, 1e-4f);
    EXPECT_NEAR(4.0f, agent->GetPosition().z, 1e-4f);
    EXPECT_NEAR(3.5f, go.QueryComponentTransform()->GetPosition().x, 1e-4f);
    EXPECT_NEAR(4.0f, UnboxedResult<Vector3f>(Member(self, "get_nextPosition")).z, 1e-4f);
    Vector3f velocity(0.5f, 0, 1.0f);
    ASSERT_EQ("", Member(self, "set_velocity", {&velocity}).exception);
    // Taken by the crowd as the agent's velocity for its next step.
    const float* held = m_Manager->GetCrowd()->getAgent(agent->GetAgentHandle())->velocity;
    // Read straight from the crowd's record; the component's getter is compared with the script's
    // separately below.
    EXPECT_EQ(velocity, Vector3f(held[0], held[1], held[2]));
    EXPECT_EQ(agent->GetVelocity(), UnboxedResult<Vector3f>(Member(self, "get_velocity")));

    DestroyObjectHighLevel(&go);
    SetIsWorldPlaying(wasPlaying);
    bool value = true;
    // The script object outlives the component it wrapped. find() gives npos for an empty
    // exception too, so a call that raised nothing fails here as well.
    EXPECT_NE(std::string::npos, Member(self, "set_autoBraking", {&value}).exception.find("NullReferenceException"));
    // The value is an ordinary finite vector, so only the missing agent can be the cause of the
    // exception.
    EXPECT_NE(std::string::npos, Member(self, "set_velocity", {&target}).exception.find("NullReferenceException"));
    EXPECT_NE(std::string::npos, Member(self, "get_desiredVelocity").exception.find("NullReferenceException"));
}
TEST_F(NavigationScriptCallsTest, ALinksRecordNamesItsComponentAndNothingElse)
{
    MonoClass* data = scripting_class_from_name(m_EngineImage, "TavloEngine.AI", "OffMeshLinkData");
    ASSERT_NE(nullptr, data);
    GameObject& go = CreateGameObject("Link", "Transform", nullptr);
    Object* link = AddComponent(go, "OffMeshLink");
    ASSERT_NE(nullptr, link);
    struct Case
    {
        int instanceID;
        MonoObject* expected;
    };
    // Only the link's own ID may answer. The transform and the game object are alive but of other
    // types, and must give null just as 0 and an unused ID do.
    const Case cases[] = {
        {0, nullptr},
        {link->GetInstanceID(), Scripting::ScriptingWrapperFor(link)},
        {go.QueryComponentTransform()->GetInstanceID(), nullptr},
        {go.GetInstanceID(), nullptr},
        {987654, nullptr},
    };
    for (const Case& c : cases)
    {
        int id = c.instanceID;
        const StaticCallResult result = CallClassMember(data, nullptr, "GetOffMeshLinkInternal", {&id});
        EXPECT_EQ("", result.exception);
        // Compares pointers: the script must get the very wrapper the link already has, not a
        // second one.
        EXPECT_EQ(c.expected, result.value) << c.instanceID;
    }
    DestroyObjectHighLevel(&go);
}

// A corner buffer from a script receives no more than it holds, and a missing buffer or path raises
// before anything is written.
TEST_F(NavigationScriptCallsTest, CornersGoOnlyIntoTheRoomTheScriptsArrayHas)
{
    // Around the end of the wall: the way from one side to the other turns at (10, 20).
    NavMeshGridTile grid;
    grid.cellsX = 30;
    grid.cellsZ = 30;
    // The wall is the single column x = 10 to 11 for z below 20; from z = 20 on the way is open.
    grid.walkable = [](int x, int z) { return x != 10 || z >= 20; };
    m_Data = static_cast<NavMeshData*>(Object::Produce(TypeOf<NavMeshData>(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Data->Reset();
    m_Data->SetData({WriteNavMeshGridTile(grid)}, GridTileParams(30.0f));
    ASSERT_TRUE(m_Manager->LoadNavMeshData(kScene, m_Data));

    MonoClass* pathClass = scripting_class_from_name(m_EngineImage, "TavloEngine.AI", "NavMeshPath");
    ASSERT_NE(nullptr, pathClass);
    // This only allocates the object; the constructor has to run before the path can be used.
    MonoObject* path = scripting_object_new(pathClass);
    ASSERT_EQ("", CallClassMember(pathClass, path, ".ctor").exception);
    Vector3f from(5.5f, 0, 5.5f), to(15.5f, 0, 5.5f);
    int areas = -1;
    // The path is a reference type and goes in as itself, while the points and the mask go in as
    // addresses.
    ASSERT_TRUE(UnboxedResult<bool>(Static("CalculatePath", {&from, &to, &areas, path})));
    const std::vector<Vector3f> corners = ArrayResult<Vector3f>(CallClassMember(pathClass, path, "get_corners").value);
    // Start, the wall's two end corners at x = 10 and x = 11, and the goal make four, more than
    // the buffer of two below can take.
    ASSERT_GE(corners.size(), 4u);

    MonoClass* vector3 = scripting_class_from_name(m_EngineImage, "TavloEngine", "Vector3");
    ASSERT_NE(nullptr, vector3);
    // Room for two of the corners.
    MonoArray* buffer = scripting_array_new(vector3, int(sizeof(Vector3f)), 2);
    const StaticCallResult two = CallClassMember(pathClass, path, "GetCornersNonAlloc", {buffer});
    ASSERT_EQ("", two.exception);
    // The answer is the number written, not the number the path has.
    EXPECT_EQ(2, UnboxedResult<int>(two));
    const std::vector<Vector3f> written = ArrayResult<Vector3f>(reinterpret_cast<MonoObject*>(buffer));
    ASSERT_EQ(2u, written.size());
    // The corners that fit are the first ones, in path order.
    EXPECT_EQ(corners[0], written[0]);
    EXPECT_EQ(corners[1], written[1]);
    MonoArray* empty = scripting_array_new(vector3, int(sizeof(Vector3f)), 0);
    // An empty array is valid and gets nothing, unlike the null one below, which raises.
    EXPECT_EQ(0, UnboxedResult<int>(CallClassMember(pathClass, path, "GetCornersNonAlloc", {empty})));

    EXPECT_NE(
        std::string::npos,
        CallClassMember(pathClass, path, "GetCornersNonAlloc", {nullptr}).exception.find("NullReferenceException"));
    // A missing path raises a different exception from a missing buffer, so each check looks for
    // its own name.
    EXPECT_NE(std::string::npos,
              Static("CalculatePath", {&from, &to, &areas, nullptr}).exception.find("ArgumentNullException"));
    CallClassMember(pathClass, path, "DestroyNavMeshPath");
}
} // namespace NavigationScriptCallsTests
