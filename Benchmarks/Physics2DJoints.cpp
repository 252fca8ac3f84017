// 600 fixed steps of the 2D physics module over 20 chains of 8 boxes, each box hinged to the one
// above it (the top one to the ground), released at 45 degrees and swinging down to rest: the
// joints' solver steps, the write-back and the break list (every hinge carries a break force it
// never reaches) all run. Beside it the same chains as a bare solver world of revolute joints,
// stepped directly: the module's cost floor. Both must agree on the resting poses first.
// The same 20 chains are then joined by each other joint kind, box to box: distance joints and
// ropes between the boxes' centres and springs (these three hang down to rest), welds, slides
// along each box (within a quarter either way), wheels on a static post at each chain's top,
// friction (the boxes fall through the drag), relative joints holding each box where it started
// beside the one above, and target joints holding each where it started.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/FreshScenes.h"
#include "Benchmarks/Physics2DEngine.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/FixedJoint2D.h"
#include "Runtime/Physics2D/FrictionJoint2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/RelativeJoint2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Runtime/Physics2D/SliderJoint2D.h"
#include "Runtime/Physics2D/Solver/b2DistanceJoint.h"
#include "Runtime/Physics2D/Solver/b2Fixture.h"
#include "Runtime/Physics2D/Solver/b2FrictionJoint.h"
#include "Runtime/Physics2D/Solver/b2MotorJoint.h"
#include "Runtime/Physics2D/Solver/b2MouseJoint.h"
#include "Runtime/Physics2D/Solver/b2PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/b2RopeJoint.h"
#include "Runtime/Physics2D/Solver/b2Settings.h"
#include "Runtime/Physics2D/Solver/b2WeldJoint.h"
#include "Runtime/Physics2D/Solver/b2WheelJoint.h"
#include "Runtime/Physics2D/Solver/b2World.h"
#include "Runtime/Physics2D/SpringJoint2D.h"
#include "Runtime/Physics2D/TargetJoint2D.h"
#include "Runtime/Physics2D/WheelJoint2D.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
const int kChains = 20;
const int kLinks = 8;
const int kJointSteps = 600;
const float kLinkDrag = 2.0f;
// Apart enough that no two chains ever meet.
const float kChainSpacing = 12.0f;

// Chain c hangs from (12c, 0); link i's centre lies i + 0.5 along the 45 degree line down and right,
// its pivot (upper left end) i along it. The boxes are 1 by 0.2, turned -45 degrees.
const float kDiagonal = 0.70710677f;
b2Vec2 LinkCentre(int chain, int link)
{
    const float along = float(link) + 0.5f;
    return b2Vec2(kChainSpacing * float(chain) + along * kDiagonal, -along * kDiagonal);
}
b2Vec2 LinkPivot(int chain, int link)
{
    return b2Vec2(kChainSpacing * float(chain) + float(link) * kDiagonal, -float(link) * kDiagonal);
}

enum Kind
{
    kHinge,
    kDistance,
    kRope,
    kSpring,
    kWeld,
    kSlide,
    kWheel,
    kFriction,
    kRelative,
    kTarget,
    kKindCount
};
const char* const kKindNames[kKindCount] = {"Hinge",  "Distance", "Rope",     "Spring",   "Fixed",
                                            "Slider", "Wheel",    "Friction", "Relative", "Target"};
const float kSpringFrequency = 4.0f;
const float kSpringDamping = 0.5f;
const float kSlideLimit = 0.25f;
// The joints that hang their chains straight down at rest, each box's centre at its place.
bool HangsDown(Kind kind)
{
    return kind == kHinge || kind == kDistance || kind == kRope;
}
// The joints that join the boxes' centres rather than their pivots.
bool JoinsCentres(Kind kind)
{
    return kind == kDistance || kind == kRope || kind == kSpring;
}
b2Vec2 ChainTop(int chain)
{
    return b2Vec2(kChainSpacing * float(chain), 0.0f);
}

struct ModuleChains
{
    std::vector<GameObject*> links;
    std::vector<GameObject*> posts;

    explicit ModuleChains(Kind kind = kHinge)
    {
        const Quaternionf turn(0.0f, 0.0f, std::sin(-0.3926991f), std::cos(-0.3926991f));
        for (int c = 0; c < kChains; ++c)
        {
            // A wheel never sits on the ground: the chain's top is a static body there.
            Rigidbody2D* post = nullptr;
            if (kind == kWheel)
            {
                GameObject& top = CreateGameObject("Post", "Transform", nullptr);
                top.QueryComponentTransform()->SetPosition(Vector3f(ChainTop(c).x, ChainTop(c).y, 0.0f));
                post = static_cast<Rigidbody2D*>(AddComponent(top, "Rigidbody2D"));
                post->SetBodyType(Rigidbody2D::kStatic);
                posts.push_back(&top);
            }
            for (int i = 0; i < kLinks; ++i)
            {
                const b2Vec2 p = LinkCentre(c, i);
                GameObject& link = CreateGameObject("Link", "Transform", nullptr);
                link.QueryComponentTransform()->SetPositionAndRotation(Vector3f(p.x, p.y, 0.0f), turn);
                auto* body = static_cast<Rigidbody2D*>(AddComponent(link, "Rigidbody2D"));
                body->SetAngularDrag(kLinkDrag);
                body->SetDrag(kLinkDrag);
                static_cast<BoxCollider2D*>(AddComponent(link, "BoxCollider2D"))->SetSize(Vector2f(1.0f, 0.2f));
                Rigidbody2D* above = i > 0 ? links.back()->QueryComponent<Rigidbody2D>() : post;
                Joint2D* joint = AddJoint(link, kind, c, i);
                if (above != nullptr && joint->UseConnectedBody())
                    joint->SetConnectedBody(above);
                joint->SetBreakForce(1000000.0f);
                links.push_back(&link);
            }
        }
    }
    static Joint2D* AddJoint(GameObject& link, Kind kind, int chain, int i)
    {
        const char* const classes[kKindCount] = {
            "HingeJoint2D",  "DistanceJoint2D", "DistanceJoint2D", "SpringJoint2D",   "FixedJoint2D",
            "SliderJoint2D", "WheelJoint2D",    "FrictionJoint2D", "RelativeJoint2D", "TargetJoint2D"};
        auto* joint = static_cast<Joint2D*>(AddComponent(link, classes[kind]));
        if (auto* anchored = dynamic_cast<AnchoredJoint2D*>(joint))
        {
            if (JoinsCentres(kind))
            {
                // Centre to centre, the top box's to the chain's top on the ground.
                anchored->SetAutoConfigureConnectedAnchor(false);
                anchored->SetConnectedAnchor(i == 0 ? Vector2f(ChainTop(chain).x, ChainTop(chain).y)
                                                    : Vector2f(0.0f, 0.0f));
            }
            else
            {
                anchored->SetAutoConfigureConnectedAnchor(true);
                anchored->SetAnchor(Vector2f(-0.5f, 0.0f));
            }
        }
        if (kind == kRope)
            static_cast<DistanceJoint2D*>(joint)->SetMaxDistanceOnly(true);
        if (kind == kSpring)
        {
            static_cast<SpringJoint2D*>(joint)->SetFrequency(kSpringFrequency);
            static_cast<SpringJoint2D*>(joint)->SetDampingRatio(kSpringDamping);
        }
        if (kind == kSlide)
        {
            JointTranslationLimits2D limits;
            limits.m_LowerTranslation = -kSlideLimit;
            limits.m_UpperTranslation = kSlideLimit;
            static_cast<SliderJoint2D*>(joint)->SetLimits(limits);
        }
        return joint;
    }
    ~ModuleChains()
    {
        for (auto it = links.rbegin(); it != links.rend(); ++it)
            DestroyObjectHighLevel(*it);
        for (auto it = posts.rbegin(); it != posts.rend(); ++it)
            DestroyObjectHighLevel(*it);
    }
    void Run(int steps) const
    {
        Physics2DManager& manager = *GetPhysicsManager2D();
        for (int i = 0; i < steps; ++i)
            manager.FixedUpdate();
    }
    b2Vec2 Position(size_t i) const
    {
        const Vector3f p = links[i]->QueryComponentTransform()->GetPosition();
        return b2Vec2(p.x, p.y);
    }
};

template<Kind K>
struct ModuleChainsOf : ModuleChains
{
    ModuleChainsOf() : ModuleChains(K) {}
};

// The same chains in a world of their own, with the module's values (unit mass boxes of 1 by 0.2
// with the settings' skin, the drags, the settings' iterations, each joint kind's definition as
// the module fills it); no collisions within a chain.
struct SolverChains
{
    b2World world{b2Vec2(0.0f, -9.81f)};
    b2Body* ground = nullptr;
    std::vector<b2Body*> links;

    explicit SolverChains(Kind kind = kHinge)
    {
        b2BodyDef groundDef;
        ground = world.CreateBody(&groundDef);
        for (int c = 0; c < kChains; ++c)
        {
            b2Body* post = nullptr;
            if (kind == kWheel)
            {
                b2BodyDef postDef;
                postDef.position = ChainTop(c);
                post = world.CreateBody(&postDef);
            }
            for (int i = 0; i < kLinks; ++i)
            {
                b2BodyDef def;
                def.type = b2_dynamicBody;
                def.position = LinkCentre(c, i);
                def.angle = -0.7853982f;
                def.angularDamping = kLinkDrag;
                def.linearDamping = kLinkDrag;
                b2Body* body = world.CreateBody(&def);
                b2PolygonShape box;
                box.SetAsBox(0.5f, 0.1f);
                box.m_radius = b2_polygonRadius;
                b2FixtureDef fixture;
                fixture.shape = &box;
                fixture.density = 5.0f; // mass 1
                fixture.friction = 0.4f;
                body->CreateFixture(&fixture, true);
                b2Body* above = i > 0 ? links.back() : (post != nullptr ? post : ground);
                AddJoint(kind, body, above, c, i);
                links.push_back(body);
            }
        }
    }
    void AddJoint(Kind kind, b2Body* body, b2Body* above, int chain, int i)
    {
        const b2Vec2 pivot = LinkPivot(chain, i);
        const b2Vec2 upper = i > 0 ? above->GetPosition() : ChainTop(chain);
        switch (kind)
        {
        case kHinge:
        {
            b2RevoluteJointDef joint;
            joint.Initialize(body, above, pivot);
            world.CreateJoint(&joint);
            break;
        }
        case kDistance:
        case kSpring:
        {
            b2DistanceJointDef joint;
            joint.Initialize(body, above, body->GetPosition(), upper);
            joint.frequencyHz = kind == kSpring ? kSpringFrequency : 0.0f;
            joint.dampingRatio = kind == kSpring ? kSpringDamping : 1.0f;
            world.CreateJoint(&joint);
            break;
        }
        case kRope:
        {
            b2RopeJointDef joint;
            joint.bodyA = body;
            joint.bodyB = above;
            joint.localAnchorA.SetZero();
            joint.localAnchorB = b2MulT(above->GetTransform(), upper);
            joint.maxLength = (upper - body->GetPosition()).Length();
            world.CreateJoint(&joint);
            break;
        }
        case kWeld:
        {
            b2WeldJointDef joint;
            joint.Initialize(body, above, pivot);
            world.CreateJoint(&joint);
            break;
        }
        case kSlide:
        {
            // Along the box itself: its anchors meet, so the slide keeps the box's own x axis.
            b2PrismaticJointDef joint;
            joint.Initialize(body, above, pivot, b2Mul(body->GetTransform().q, b2Vec2(1.0f, 0.0f)));
            joint.enableLimit = true;
            joint.lowerTranslation = -kSlideLimit;
            joint.upperTranslation = kSlideLimit;
            world.CreateJoint(&joint);
            break;
        }
        case kWheel:
        {
            // The suspension across the box (90 degrees in its frame) at the module's defaults.
            b2WheelJointDef joint;
            joint.Initialize(body, above, pivot, b2Mul(body->GetTransform().q, b2Vec2(0.0f, 1.0f)));
            joint.maxMotorTorque = 10000.0f;
            joint.frequencyHz = 2.0f;
            joint.dampingRatio = 0.7f;
            world.CreateJoint(&joint);
            break;
        }
        case kFriction:
        {
            b2FrictionJointDef joint;
            joint.Initialize(body, above, pivot);
            joint.maxForce = 1.0f;
            joint.maxTorque = 1.0f;
            world.CreateJoint(&joint);
            break;
        }
        case kRelative:
        {
            b2MotorJointDef joint;
            joint.Initialize(body, above);
            joint.maxForce = 10000.0f;
            joint.maxTorque = 10000.0f;
            joint.correctionFactor = 0.3f;
            world.CreateJoint(&joint);
            break;
        }
        case kTarget:
        {
            // The ground pulls the box's centre to where it stands.
            b2MouseJointDef joint;
            joint.bodyA = ground;
            joint.bodyB = body;
            joint.target = body->GetPosition();
            joint.maxForce = 10000.0f;
            joint.frequencyHz = 5.0f;
            joint.dampingRatio = 1.0f;
            joint.collideConnected = true;
            world.CreateJoint(&joint);
            break;
        }
        case kKindCount:
            break;
        }
    }
    void Run(int steps)
    {
        const Physics2DSettings& settings = GetPhysics2DSettings();
        const float dt = GetTimeManager().GetFixedDeltaTime();
        for (int i = 0; i < steps; ++i)
            world.Step(dt, settings.GetVelocityIterations(), settings.GetPositionIterations());
    }
    b2Vec2 Position(size_t i) const { return links[i]->GetPosition(); }
};

template<Kind K>
struct SolverChainsOf : SolverChains
{
    SolverChainsOf() : SolverChains(K) {}
};

bool CheckJointsAgreement(benchmark::State& state, Kind kind = kHinge)
{
    static bool checked[kKindCount] = {};
    static bool agreed[kKindCount] = {};
    if (!checked[kind])
    {
        checked[kind] = true;
        agreed[kind] = [kind]
        {
            if (!StartPhysics2DEngine())
            {
                fprintf(stderr, "Physics2DJoints: the engine or its 2D world did not start\n");
                return false;
            }
            SolverChains solver(kind);
            solver.Run(kJointSteps);
            const ModuleChains module(kind);
            module.Run(kJointSteps);
            // Both end where the other does, per link; the hanging kinds straight down.
            for (size_t i = 0; i < solver.links.size(); ++i)
            {
                const b2Vec2 a = module.Position(i), b = solver.Position(i);
                const int chain = int(i) / kLinks, link = int(i) % kLinks;
                const b2Vec2 hanging(kChainSpacing * float(chain), -(float(link) + 0.5f));
                if ((a - b).Length() > 0.02f || (HangsDown(kind) && (b - hanging).Length() > 0.05f))
                {
                    fprintf(stderr,
                            "Physics2DJoints %s: link %zu ends at (%g, %g) in the module, (%g, %g) in the solver\n",
                            kKindNames[kind], i, a.x, a.y, b.x, b.y);
                    return false;
                }
            }
            return true;
        }();
    }
    if (!agreed[kind])
        state.SkipWithError("the module and the bare solver disagree on the chains");
    return agreed[kind];
}

void BM_Physics2DModuleJoints(benchmark::State& state)
{
    if (CheckJointsAgreement(state))
        TimeFreshScenes<ModuleChains>(state, kJointSteps);
}
BENCHMARK(BM_Physics2DModuleJoints)->Unit(benchmark::kMillisecond);

void BM_Physics2DSolverJoints(benchmark::State& state)
{
    if (CheckJointsAgreement(state))
        TimeFreshScenes<SolverChains>(state, kJointSteps);
}
BENCHMARK(BM_Physics2DSolverJoints)->Unit(benchmark::kMillisecond);

template<Kind K>
void ModuleJointsOf(benchmark::State& state)
{
    if (CheckJointsAgreement(state, K))
        TimeFreshScenes<ModuleChainsOf<K>>(state, kJointSteps);
}
template<Kind K>
void SolverJointsOf(benchmark::State& state)
{
    if (CheckJointsAgreement(state, K))
        TimeFreshScenes<SolverChainsOf<K>>(state, kJointSteps);
}

// Each other kind as "BM_Physics2DModuleJoints/<Kind>" beside "BM_Physics2DSolverJoints/<Kind>".
template<Kind K>
bool RegisterKind()
{
    const std::string name = kKindNames[K];
    benchmark::RegisterBenchmark(("BM_Physics2DModuleJoints/" + name).c_str(), &ModuleJointsOf<K>)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_Physics2DSolverJoints/" + name).c_str(), &SolverJointsOf<K>)
        ->Unit(benchmark::kMillisecond);
    return true;
}
const bool s_Kinds[] [[maybe_unused]] = {
    RegisterKind<kDistance>(), RegisterKind<kRope>(),     RegisterKind<kSpring>(),
    RegisterKind<kWeld>(),     RegisterKind<kSlide>(),    RegisterKind<kWheel>(),
    RegisterKind<kFriction>(), RegisterKind<kRelative>(), RegisterKind<kTarget>(),
};

// 200 lying capsules dropped side by side, 2 apart, onto a flat chain track, 600 steps: the capsule
// contacts against chain children. Beside it the same scene with each capsule as the two-point
// polygon of its segment carrying its radius (how capsules collided before they had manifolds of
// their own). Both must rest every capsule on the track first, the core manifolds up to two skins
// higher. (Piles of lying capsules do not compare: on their caps they slide apart.)
const int kTrackPiles = 200;
const int kTrackLevels = 1;
const int kTrackSteps = 600;

struct CapsuleTrack
{
    explicit CapsuleTrack(bool standIn = false) : world(b2Vec2(0.0f, -10.0f))
    {
        b2BodyDef groundDef;
        b2Body* ground = world.CreateBody(&groundDef);
        std::vector<b2Vec2> points;
        for (int i = 0; i <= 210; ++i)
            points.push_back(b2Vec2(-210.0f + 2.0f * float(i), 0.0f));
        b2ChainShape chain;
        chain.CreateChain(points.data(), int32_t(points.size()));
        ground->CreateFixture(&chain, 0.0f);
        b2CapsuleShape capsule;
        capsule.SetByExtentsX(0.25f, 1.5f);
        b2PolygonShape segment;
        segment.SetAsEdge(capsule.m_cap1, capsule.m_cap2);
        segment.m_radius = capsule.m_radius;
        for (int pile = 0; pile < kTrackPiles; ++pile)
            for (int level = 0; level < kTrackLevels; ++level)
            {
                b2BodyDef def;
                def.type = b2_dynamicBody;
                def.position.Set(-199.0f + 2.0f * float(pile), 0.5f + 0.75f * float(level));
                b2Body* body = world.CreateBody(&def);
                body->CreateFixture(standIn ? static_cast<const b2Shape*>(&segment) : &capsule, 1.0f);
                bodies.push_back(body);
            }
    }
    void Run(int steps)
    {
        for (int i = 0; i < steps; ++i)
            world.Step(1.0f / 60.0f, 8, 3);
    }
    b2World world;
    std::vector<b2Body*> bodies;
};

struct StandInCapsuleTrack : CapsuleTrack
{
    StandInCapsuleTrack() : CapsuleTrack(true) {}
};

bool CheckCapsuleTrackAgreement(benchmark::State& state)
{
    static const bool agreed = []
    {
        CapsuleTrack capsules;
        capsules.Run(kTrackSteps);
        StandInCapsuleTrack standIns;
        standIns.Run(kTrackSteps);
        // Every capsule on the track in both, its axis a radius and at most three skins up.
        for (size_t i = 0; i < capsules.bodies.size(); ++i)
        {
            const float a = capsules.bodies[i]->GetPosition().y, b = standIns.bodies[i]->GetPosition().y;
            if (a < 0.24f || b < 0.24f || a > 0.29f || b > 0.29f || std::fabs(a - b) > 0.03f)
            {
                fprintf(stderr, "Physics2DJoints: capsule %d rests at %g, its stand-in at %g\n", int(i), a, b);
                return false;
            }
        }
        return true;
    }();
    if (!agreed)
        state.SkipWithError("the capsule track and its stand-in disagree");
    return agreed;
}

void BM_Physics2DCapsuleTrack(benchmark::State& state)
{
    if (CheckCapsuleTrackAgreement(state))
        TimeFreshScenes<CapsuleTrack>(state, kTrackSteps);
}
BENCHMARK(BM_Physics2DCapsuleTrack)->Unit(benchmark::kMillisecond);

void BM_Physics2DStandInCapsuleTrack(benchmark::State& state)
{
    if (CheckCapsuleTrackAgreement(state))
        TimeFreshScenes<StandInCapsuleTrack>(state, kTrackSteps);
}
BENCHMARK(BM_Physics2DStandInCapsuleTrack)->Unit(benchmark::kMillisecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_Physics2DModuleJoints", "BM_Physics2DSolverJoints", "<=1.2");
BENCHMARK_COMPARE("BM_Physics2DModuleJoints/Distance", "BM_Physics2DSolverJoints/Distance", "<=1.2");
BENCHMARK_COMPARE("BM_Physics2DModuleJoints/Rope", "BM_Physics2DSolverJoints/Rope", "<=1.2");
BENCHMARK_COMPARE("BM_Physics2DModuleJoints/Spring", "BM_Physics2DSolverJoints/Spring", "<=1.2");
BENCHMARK_COMPARE("BM_Physics2DModuleJoints/Fixed", "BM_Physics2DSolverJoints/Fixed", "<=1.2");
BENCHMARK_COMPARE("BM_Physics2DModuleJoints/Slider", "BM_Physics2DSolverJoints/Slider", "<=1.2");
BENCHMARK_COMPARE("BM_Physics2DModuleJoints/Wheel", "BM_Physics2DSolverJoints/Wheel", "<=1.2");
BENCHMARK_COMPARE("BM_Physics2DModuleJoints/Friction", "BM_Physics2DSolverJoints/Friction", "<=1.2");
BENCHMARK_COMPARE("BM_Physics2DModuleJoints/Relative", "BM_Physics2DSolverJoints/Relative", "<=1.2");
BENCHMARK_COMPARE("BM_Physics2DModuleJoints/Target", "BM_Physics2DSolverJoints/Target", "<=1.2");
BENCHMARK_COMPARE("BM_Physics2DCapsuleTrack", "BM_Physics2DStandInCapsuleTrack", "<=1.2");
