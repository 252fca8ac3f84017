#pragma once
// The rigid-body physics kit as the engine calls it: a foundation with its allocator and error
// callback, the SDK that makes materials, shapes and actors, and scenes that simulate them. It
// really simulates: each scene is a Bullet world (one compound shape per actor), with the kit's
// own rules on top: mass frames with a mass-space inertia (a zero component locks that axis),
// damping as 1 / (1 + dt * d), combine modes of friction and restitution (no bounce below the
// scene's bounce threshold), kinematic targets reached in one step, sleep once the mass-normalised
// kinetic energy stays below the body's threshold for the wake counter, a filter shader that
// decides every pair of shapes and its flags, and contact and trigger reports delivered by
// fetchResults on its caller's thread.
//
// Threads: a scene's simulation runs as tasks handed to the scene's CPU dispatcher; nothing of the
// scene may be touched between simulate and fetchResults. The filter shader and the error callback
// may be called on the dispatcher's threads. Everything else is the caller's thread.
// The kit's classes live in a header each, every one over the one before; this header adds the SDK,
// the cooking and the creation functions.
#include "Kits/PhysX/PxActors.h"
#include "Kits/PhysX/PxFiltering.h"
#include "Kits/PhysX/PxFoundation.h"
#include "Kits/PhysX/PxGeometry.h"
#include "Kits/PhysX/PxJoints.h"
#include "Kits/PhysX/PxMaterial.h"
#include "Kits/PhysX/PxQueryReport.h"
#include "Kits/PhysX/PxScene.h"
#include "Kits/PhysX/PxSimulationEvents.h"

namespace physx
{
struct PxTolerancesScale
{
    float length = 1.0f;
    float mass = 1000.0f;
    float speed = 10.0f;
};

class PxFoundation
{
public:
    void release();
    void setErrorLevel(uint32_t mask) { m_ErrorLevel = mask; }
    uint32_t getErrorLevel() const { return m_ErrorLevel; }
    // Sends an error to the error callback when its code is in the error level.
    void error(PxErrorCode code, const char* file, int line, const char* format, ...) const
        __attribute__((format(printf, 5, 6)));
    PxAllocatorCallback& getAllocator() const { return m_Allocator; }

private:
    friend PxFoundation* PxCreateFoundation(uint32_t, PxAllocatorCallback&, PxErrorCallback&);
    PxFoundation(PxAllocatorCallback& allocator, PxErrorCallback& errors) : m_Allocator(allocator), m_Errors(errors) {}
    PxAllocatorCallback& m_Allocator;
    PxErrorCallback& m_Errors;
    uint32_t m_ErrorLevel = 0xFFFFFFFF;
};

class PxPhysics
{
public:
    void release();
    PxFoundation& getFoundation() const { return m_Foundation; }
    const PxTolerancesScale& getTolerancesScale() const { return m_Scale; }
    PxScene* createScene(const PxSceneDesc& desc);
    PxMaterial* createMaterial(float staticFriction, float dynamicFriction, float restitution);
    uint32_t getNbMaterials() const { return uint32_t(m_Materials.size()); }
    uint32_t getMaterials(PxMaterial** buffer, uint32_t size, uint32_t start = 0) const;
    // A shape on the given material; null (with an error) for unsound geometry.
    PxShape* createShape(const PxGeometry& geometry, PxMaterial& material, bool isExclusive = true,
                         PxShapeFlags flags = PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE |
                                              PxShapeFlag::eVISUALIZATION);
    PxRigidDynamic* createRigidDynamic(const PxTransform& pose);
    PxRigidStatic* createRigidStatic(const PxTransform& pose);
    // Meshes from data cooked by PxCooking; null (with an error) when the data is not sound.
    PxTriangleMesh* createTriangleMesh(PxInputStream& stream);
    PxConvexMesh* createConvexMesh(PxInputStream& stream);
    // A height field from a description; null (with an error) before PxRegisterHeightFields or for
    // an unsound description.
    PxHeightField* createHeightField(const PxHeightFieldDesc& desc);
    // A cloth actor over a fabric (Kits/PhysX/PxCloth.h); null (with an error) before PxRegisterCloth.
    PxCloth* createCloth(const PxTransform& globalPose, class PxClothFabric& fabric,
                         const struct PxClothParticle* particles, uint32_t flags);
    // Meshes and height fields alive (made and not yet freed), for leak checks.
    static uint32_t getLiveMeshCount();

private:
    friend PxPhysics* PxCreateBasePhysics(uint32_t, PxFoundation&, const PxTolerancesScale&, bool, void*);
    friend class PxMaterial;
    friend class PxJoint;
    friend class PxRigidActor;
    friend struct SceneWorld;
    std::vector<PxJoint*> m_Joints;
    // Bumped by every change that may alter what a scene sets its joints' constraints up from: a
    // joint made or released, a joint's actors, frames, flags or six-axis settings edited, an
    // actor's body made (entering a scene or made again), a joint breaking. (A body taken out of a
    // world drops every joint built on it there.) A scene whose joints need no set-up of their own
    // in a step keeps them as they stand while the count has not moved.
    uint64_t m_JointEdits = 0;
    PxPhysics(PxFoundation& foundation, const PxTolerancesScale& scale) : m_Foundation(foundation), m_Scale(scale) {}
    PxFoundation& m_Foundation;
    PxTolerancesScale m_Scale;
    std::vector<PxMaterial*> m_Materials;
    bool m_HeightFieldsRegistered = false;
    friend void PxRegisterHeightFields(PxPhysics&);
    bool m_ClothRegistered = false;
    friend void PxRegisterCloth(PxPhysics&);
};

// Cooking: mesh descriptions into cooked data for PxPhysics::createTriangleMesh and createConvexMesh.
struct PxBoundedData
{
    uint32_t count = 0;
    uint32_t stride = 0;
    const void* data = nullptr;
};

struct PxMeshFlag
{
    enum Enum : uint16_t
    {
        eFLIPNORMALS = 1,
        e16_BIT_INDICES = 2,
    };
};

struct PxConvexFlag
{
    enum Enum : uint16_t
    {
        eCOMPUTE_CONVEX = 4,
        eINFLATE_CONVEX = 8,
    };
};

struct PxConvexMeshDesc
{
    PxBoundedData points;
    PxBoundedData polygons;
    PxBoundedData indices;
    uint16_t flags = 0;
    uint16_t vertexLimit = 256;
};

struct PxTriangleMeshDesc
{
    PxBoundedData points;
    PxBoundedData triangles;
    uint16_t flags = 0;
    float convexEdgeThreshold = 0.001f;
};

struct PxCookingParams
{
    PxTolerancesScale scale;
    float skinWidth = 0.025f;
    float areaTestEpsilon = 0.06f;
    uint32_t targetPlatform = 0;
    bool suppressTriangleMeshRemapTable = false;
    bool buildTriangleAdjacencies = false;
    uint32_t meshPreprocessParams = 0;
    float meshWeldTolerance = 0.0f;
    uint32_t meshCookingHint = 0;
    float meshSizePerformanceTradeOff = 0.55f;
    explicit PxCookingParams(const PxTolerancesScale& s)
        : scale(s), skinWidth(0.025f * s.length), areaTestEpsilon(0.06f * s.length * s.length)
    {
    }
};

// Not thread-safe: one cooking at a time.
class PxCooking
{
public:
    void release();
    const PxCookingParams& getParams() const { return m_Params; }
    void setParams(const PxCookingParams& params) { m_Params = params; }
    // Triangles whose three indices are below the point count; degenerate ones (two equal indices
    // or no area) are dropped, the remap table keeps each kept one's index. False for an unsound
    // description or when nothing is left.
    bool cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream) const;
    // The hull of the points (eCOMPUTE_CONVEX; given polygons are not taken), grown by the skin
    // width with eINFLATE_CONVEX. False for flat or degenerate point sets and for hulls of more
    // vertices than the limit.
    bool cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream) const;

private:
    friend PxCooking* PxCreateCooking(uint32_t, PxFoundation&, const PxCookingParams&);
    PxCooking(PxFoundation& foundation, const PxCookingParams& params) : m_Foundation(foundation), m_Params(params) {}
    PxFoundation& m_Foundation;
    PxCookingParams m_Params;
};

PxCooking* PxCreateCooking(uint32_t version, PxFoundation& foundation, const PxCookingParams& params);

// Null (and an error to the callback of a foundation, when there is one) for another version, or
// when the allocator has no memory for it. The foundation, the SDK and every scene are made in
// memory from the foundation's allocator.
PxFoundation* PxCreateFoundation(uint32_t version, PxAllocatorCallback& allocator, PxErrorCallback& errors);
PxPhysics* PxCreateBasePhysics(uint32_t version, PxFoundation& foundation, const PxTolerancesScale& scale,
                               bool trackOutstandingAllocations = false, void* profileZoneManager = nullptr);
// Lets the SDK make height fields.
void PxRegisterHeightFields(PxPhysics& physics);
bool PxInitExtensions(PxPhysics& physics);
void PxCloseExtensions();
} // namespace physx

#include "Kits/PhysX/PxController.h"
