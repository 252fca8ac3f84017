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
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Kits/PhysX/PxMath.h"

namespace physx
{
constexpr uint32_t PX_PHYSICS_VERSION = 0x03030300;

// Error codes of the error callback.
enum class PxErrorCode : int
{
    eNO_ERROR = 0,
    eDEBUG_INFO = 1,
    eDEBUG_WARNING = 2,
    eINVALID_PARAMETER = 4,
    eINVALID_OPERATION = 8,
    eOUT_OF_MEMORY = 16,
    eINTERNAL_ERROR = 32,
    eABORT = 64,
    ePERF_WARNING = 128,
};

class PxErrorCallback
{
public:
    virtual ~PxErrorCallback() = default;
    virtual void reportError(PxErrorCode code, const char* message, const char* file, int line) = 0;
};

class PxAllocatorCallback
{
public:
    virtual ~PxAllocatorCallback() = default;
    // 16-byte aligned memory, or null.
    virtual void* allocate(size_t size, const char* typeName, const char* file, int line) = 0;
    virtual void deallocate(void* ptr) = 0;
};

// Tasks. A task is run once and then released; a light task runs when its reference count drops
// to zero, which submits it to the dispatcher of its task manager.
class PxCpuDispatcher;
class PxBaseTask
{
public:
    virtual ~PxBaseTask() = default;
    virtual void run() = 0;
    virtual const char* getName() const = 0;
    virtual void release() = 0;
};

class PxCpuDispatcher
{
public:
    virtual ~PxCpuDispatcher() = default;
    virtual void submitTask(PxBaseTask& task) = 0;
    virtual uint32_t getWorkerCount() const = 0;
};

class PxTaskManager
{
public:
    explicit PxTaskManager(PxCpuDispatcher* dispatcher) : m_Dispatcher(dispatcher) {}
    PxCpuDispatcher* getCpuDispatcher() const { return m_Dispatcher; }

private:
    PxCpuDispatcher* m_Dispatcher;
};

class PxLightCpuTask : public PxBaseTask
{
public:
    // Before use: the task manager, and the task that waits for this one (may be null).
    void setContinuation(PxTaskManager& manager, PxLightCpuTask* continuation);
    PxLightCpuTask* getContinuation() const { return m_Continuation; }
    void addReference() { m_RefCount.fetch_add(1, std::memory_order_acq_rel); }
    // Dropping the last reference submits the task to the dispatcher.
    void removeReference();
    int32_t getReference() const { return m_RefCount.load(std::memory_order_acquire); }
    // Releasing a task drops the reference it holds on its continuation.
    void release() override;

protected:
    PxTaskManager* m_TaskManager = nullptr;
    PxLightCpuTask* m_Continuation = nullptr;
    std::atomic<int32_t> m_RefCount{0};
};

// Filtering.
struct PxFilterData
{
    uint32_t word0 = 0, word1 = 0, word2 = 0, word3 = 0;
    PxFilterData() = default;
    PxFilterData(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) : word0(w0), word1(w1), word2(w2), word3(w3) {}
    bool operator==(const PxFilterData& o) const
    {
        return word0 == o.word0 && word1 == o.word1 && word2 == o.word2 && word3 == o.word3;
    }
};

using PxFilterObjectAttributes = uint32_t;
// Bits of the object attributes handed to the filter shader.
constexpr PxFilterObjectAttributes PxFilterObjectType_eRIGID_STATIC = 0;
constexpr PxFilterObjectAttributes PxFilterObjectType_eRIGID_DYNAMIC = 1;
constexpr PxFilterObjectAttributes PxFilterObjectFlag_eKINEMATIC = 0x10;
constexpr PxFilterObjectAttributes PxFilterObjectFlag_eTRIGGER = 0x20;

struct PxFilterFlag
{
    enum Enum : uint16_t
    {
        eKILL = 1,
        eSUPPRESS = 2,
        eCALLBACK = 4,
        eNOTIFY = 12,
        eDEFAULT = 0,
    };
};
using PxFilterFlags = uint16_t;

struct PxPairFlag
{
    enum Enum : uint16_t
    {
        eSOLVE_CONTACT = 1,
        eMODIFY_CONTACTS = 2,
        eNOTIFY_TOUCH_FOUND = 4,
        eNOTIFY_TOUCH_PERSISTS = 8,
        eNOTIFY_TOUCH_LOST = 16,
        eNOTIFY_TOUCH_CCD = 32,
        eNOTIFY_CONTACT_POINTS = 512,
        eDETECT_DISCRETE_CONTACT = 1024,
        eDETECT_CCD_CONTACT = 2048,
    };
};
using PxPairFlags = uint16_t;

using PxSimulationFilterShader = PxFilterFlags (*)(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                                   PxFilterObjectAttributes attributes1, PxFilterData filterData1,
                                                   PxPairFlags& pairFlags, const void* constantBlock,
                                                   uint32_t constantBlockSize);

// Materials.
struct PxCombineMode
{
    enum Enum : int
    {
        eAVERAGE = 0,
        eMIN = 1,
        eMULTIPLY = 2,
        eMAX = 3,
    };
};

// A material lives while its maker or a shape holds it: release drops the maker's hold (and takes it
// off the SDK's list), and the last shape to let go frees it.
class PxMaterial
{
public:
    void release();
    void setStaticFriction(float value) { m_StaticFriction = value; }
    void setDynamicFriction(float value) { m_DynamicFriction = value; }
    void setRestitution(float value) { m_Restitution = value; }
    float getStaticFriction() const { return m_StaticFriction; }
    float getDynamicFriction() const { return m_DynamicFriction; }
    float getRestitution() const { return m_Restitution; }
    void setFrictionCombineMode(PxCombineMode::Enum mode) { m_FrictionCombine = mode; }
    void setRestitutionCombineMode(PxCombineMode::Enum mode) { m_RestitutionCombine = mode; }
    PxCombineMode::Enum getFrictionCombineMode() const { return m_FrictionCombine; }
    PxCombineMode::Enum getRestitutionCombineMode() const { return m_RestitutionCombine; }
    void* userData = nullptr;

private:
    friend class PxPhysics;
    friend class PxShape;
    PxMaterial() = default;
    void acquireReference() { ++m_References; }
    void releaseReference();
    class PxPhysics* m_Physics = nullptr;
    uint32_t m_References = 1;
    float m_StaticFriction = 0.5f;
    float m_DynamicFriction = 0.5f;
    float m_Restitution = 0.0f;
    PxCombineMode::Enum m_FrictionCombine = PxCombineMode::eAVERAGE;
    PxCombineMode::Enum m_RestitutionCombine = PxCombineMode::eAVERAGE;
};

// Streams of cooked mesh data: the cooking writes into an output stream, the SDK reads a mesh back
// from an input stream. read returns how many bytes it could give (fewer at the end).
class PxOutputStream
{
public:
    virtual ~PxOutputStream() = default;
    virtual uint32_t write(const void* source, uint32_t count) = 0;
};

class PxInputStream
{
public:
    virtual ~PxInputStream() = default;
    virtual uint32_t read(void* destination, uint32_t count) = 0;
};

// Meshes made by the SDK from cooked data. A mesh lives while its maker or a shape holds it:
// release drops the maker's hold, and the last shape to let go frees it.
class PxTriangleMesh
{
public:
    void release() { releaseReference(); }
    uint32_t getNbVertices() const { return uint32_t(m_Vertices.size()); }
    const PxVec3* getVertices() const { return m_Vertices.data(); }
    uint32_t getNbTriangles() const { return uint32_t(m_Triangles.size() / 3); }
    // Three vertex indices per triangle.
    const uint32_t* getTriangles() const { return m_Triangles.data(); }
    // For each triangle its index in the description it was cooked from.
    const uint32_t* getTrianglesRemap() const { return m_Remap.data(); }
    uint32_t getReferenceCount() const { return m_References; }

private:
    friend class PxPhysics;
    friend class PxShape;
    friend struct MeshAccess;
    PxTriangleMesh() = default;
    ~PxTriangleMesh();
    void acquireReference() { ++m_References; }
    void releaseReference();
    uint32_t m_References = 1;
    std::vector<PxVec3> m_Vertices;
    std::vector<uint32_t> m_Triangles;
    std::vector<uint32_t> m_Remap;
    void* m_Bullet = nullptr; // the kit's shared search tree over the triangles
};

// A convex hull: its vertices, and the hull grown by an inflation distance when it was cooked so.
class PxConvexMesh
{
public:
    void release() { releaseReference(); }
    uint32_t getNbVertices() const { return uint32_t(m_Vertices.size()); }
    const PxVec3* getVertices() const { return m_Vertices.data(); }
    float getInflation() const { return m_Inflation; }
    uint32_t getReferenceCount() const { return m_References; }

private:
    friend class PxPhysics;
    friend class PxShape;
    PxConvexMesh() = default;
    void acquireReference() { ++m_References; }
    void releaseReference();
    uint32_t m_References = 1;
    std::vector<PxVec3> m_Vertices;
    float m_Inflation = 0.0f;
};

// A height field: rows along x, columns along z, one signed 16-bit height per sample. Sample
// (row, column) stands at (row, height, column) before the geometry's scales. Made by
// PxPhysics::createHeightField once height fields are registered (PxRegisterHeightFields); lives
// while its maker or a shape holds it, like a mesh.
struct PxHeightFieldSample
{
    int16_t height = 0;
    uint8_t materialIndex0 = 0; // bit 7: the tessellation flag
    uint8_t materialIndex1 = 0;
};

struct PxHeightFieldFormat
{
    enum Enum : int
    {
        eS16_TM = 1,
    };
};

struct PxStridedData
{
    uint32_t stride = 0;
    const void* data = nullptr;
};

struct PxHeightFieldDesc
{
    uint32_t nbRows = 0;
    uint32_t nbColumns = 0;
    PxHeightFieldFormat::Enum format = PxHeightFieldFormat::eS16_TM;
    PxStridedData samples;
    float thickness = -1.0f;
    float convexEdgeThreshold = 0.0f;
    uint16_t flags = 0;
    // Sound with at least 2 rows and 2 columns, samples, a stride of at least one sample and a
    // finite thickness.
    bool isValid() const;
};

// A field's sample block: taken from the heap as one block that may be refused (a grid of 8193 x
// 8193 samples is hundreds of megabytes), so that a refusal fails the creation instead of the
// program.
template<class T>
class PxSampleBlock
{
public:
    PxSampleBlock() = default;
    PxSampleBlock(const PxSampleBlock&) = delete;
    PxSampleBlock& operator=(const PxSampleBlock&) = delete;
    ~PxSampleBlock() { std::free(m_Data); }
    bool allocate(size_t count)
    {
        std::free(m_Data);
        m_Count = 0;
        m_Data = static_cast<T*>(std::calloc(count, sizeof(T)));
        if (m_Data == nullptr)
            return false;
        m_Count = count;
        return true;
    }
    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    size_t size() const { return m_Count; }
    T& operator[](size_t i) { return m_Data[i]; }
    const T& operator[](size_t i) const { return m_Data[i]; }
    T* begin() { return m_Data; }
    T* end() { return m_Data + m_Count; }
    const T* begin() const { return m_Data; }
    const T* end() const { return m_Data + m_Count; }

private:
    T* m_Data = nullptr;
    size_t m_Count = 0;
};

class PxHeightField
{
public:
    void release() { releaseReference(); }
    uint32_t getNbRows() const { return m_Rows; }
    uint32_t getNbColumns() const { return m_Columns; }
    PxHeightFieldSample getSample(uint32_t row, uint32_t column) const
    {
        return m_Samples[size_t(row) * m_Columns + column];
    }
    int16_t getMinHeight() const { return m_Low; }
    int16_t getMaxHeight() const { return m_High; }
    float getThickness() const { return m_Thickness; }
    float getConvexEdgeThreshold() const { return m_ConvexEdgeThreshold; }
    // Overwrites the rows startRow ... and columns startColumn ... that the description covers
    // (clipped to the field) in place, so shapes built over the field see the new heights. The
    // height range only grows unless shrinkBounds. False for an unsound description.
    bool modifySamples(int32_t startColumn, int32_t startRow, const PxHeightFieldDesc& subfield,
                       bool shrinkBounds = false);
    uint32_t getReferenceCount() const { return m_References; }

private:
    friend class PxPhysics;
    friend class PxShape;
    friend struct MeshAccess;
    PxHeightField() = default;
    ~PxHeightField();
    void acquireReference() { ++m_References; }
    void releaseReference();
    uint32_t m_References = 1;
    uint32_t m_Rows = 0;
    uint32_t m_Columns = 0;
    int16_t m_Low = 0;
    int16_t m_High = 0;
    float m_Thickness = -1.0f;
    float m_ConvexEdgeThreshold = 0.0f;
    PxSampleBlock<PxHeightFieldSample> m_Samples;
    PxSampleBlock<int16_t> m_Heights; // column-major (index column * rows + row), as Bullet reads them
};

// Scale of a mesh in the shape's frame (the rotation of the scale axes is always identity here).
struct PxMeshScale
{
    PxVec3 scale = PxVec3(1.0f, 1.0f, 1.0f);
    PxQuat rotation;
    PxMeshScale() = default;
    PxMeshScale(const PxVec3& s, const PxQuat& r) : scale(s), rotation(r) {}
};

struct PxMeshGeometryFlag
{
    enum Enum : uint8_t
    {
        eDOUBLE_SIDED = 2,
    };
};

// Geometry.
struct PxGeometryType
{
    enum Enum : int
    {
        eSPHERE = 0,
        ePLANE = 1,
        eCAPSULE = 2,
        eBOX = 3,
        eCONVEXMESH = 4,
        eTRIANGLEMESH = 5,
        eHEIGHTFIELD = 6,
    };
};

// A sphere (radius), a box (half extents), a capsule along local x (radius, half height), a plane
// (the half space x <= 0 of the shape's frame; static actors only), or a convex or triangle mesh
// under a scale, or a height field under its three scales. Triangle meshes and height fields
// collide only on static and kinematic actors.
struct PxGeometry
{
    PxGeometryType::Enum type = PxGeometryType::eBOX;
    PxVec3 halfExtents = PxVec3(0.5f, 0.5f, 0.5f);
    float radius = 0.5f;
    float halfHeight = 0.5f;
    PxMeshScale scale;
    uint8_t meshFlags = 0;
    PxConvexMesh* convexMesh = nullptr;
    PxTriangleMesh* triangleMesh = nullptr;
    PxHeightField* heightField = nullptr;
    float heightScale = 1.0f;
    float rowScale = 1.0f;
    float columnScale = 1.0f;

    static PxGeometry convex(PxConvexMesh* mesh, const PxMeshScale& meshScale)
    {
        PxGeometry g;
        g.type = PxGeometryType::eCONVEXMESH;
        g.convexMesh = mesh;
        g.scale = meshScale;
        return g;
    }
    static PxGeometry triangles(PxTriangleMesh* mesh, const PxMeshScale& meshScale, uint8_t flags = 0)
    {
        PxGeometry g;
        g.type = PxGeometryType::eTRIANGLEMESH;
        g.triangleMesh = mesh;
        g.scale = meshScale;
        g.meshFlags = flags;
        return g;
    }

    static PxGeometry heightFieldGeometry(PxHeightField* field, float heightScale, float rowScale, float columnScale)
    {
        PxGeometry g;
        g.type = PxGeometryType::eHEIGHTFIELD;
        g.heightField = field;
        g.heightScale = heightScale;
        g.rowScale = rowScale;
        g.columnScale = columnScale;
        return g;
    }

    static PxGeometry box(const PxVec3& half)
    {
        PxGeometry g;
        g.type = PxGeometryType::eBOX;
        g.halfExtents = half;
        return g;
    }
    static PxGeometry sphere(float r)
    {
        PxGeometry g;
        g.type = PxGeometryType::eSPHERE;
        g.radius = r;
        return g;
    }
    static PxGeometry capsule(float r, float halfHeight)
    {
        PxGeometry g;
        g.type = PxGeometryType::eCAPSULE;
        g.radius = r;
        g.halfHeight = halfHeight;
        return g;
    }
    static PxGeometry plane()
    {
        PxGeometry g;
        g.type = PxGeometryType::ePLANE;
        return g;
    }
    // Sound when every size is finite and positive (a mesh: it is there and every scale axis is
    // finite and positive; a height field: it is there, its three scales finite and positive).
    bool isValid() const;
};

struct PxShapeFlag
{
    enum Enum : uint8_t
    {
        eSIMULATION_SHAPE = 1,
        eSCENE_QUERY_SHAPE = 2,
        eTRIGGER_SHAPE = 4,
        eVISUALIZATION = 8,
    };
};
using PxShapeFlags = uint8_t;

class PxRigidActor;
class PxScene;

class PxShape
{
public:
    const PxGeometry& getGeometry() const { return m_Geometry; }
    void setGeometry(const PxGeometry& geometry);
    PxTransform getLocalPose() const { return m_LocalPose; }
    void setLocalPose(const PxTransform& pose);
    PxFilterData getSimulationFilterData() const { return m_SimulationFilterData; }
    // Writing the simulation filter data (even unchanged) makes the scene run the filter shader
    // again for every pair of this shape.
    void setSimulationFilterData(const PxFilterData& data);
    PxFilterData getQueryFilterData() const { return m_QueryFilterData; }
    void setQueryFilterData(const PxFilterData& data) { m_QueryFilterData = data; }
    PxShapeFlags getFlags() const { return m_Flags; }
    void setFlag(PxShapeFlag::Enum flag, bool value);
    void setFlags(PxShapeFlags flags);
    void setMaterials(PxMaterial* const* materials, uint16_t count);
    PxMaterial* getMaterial() const { return m_Material; }
    void setContactOffset(float offset);
    float getContactOffset() const { return m_ContactOffset; }
    void setRestOffset(float offset);
    float getRestOffset() const { return m_RestOffset; }
    PxRigidActor* getActor() const { return m_Actor; }
    // Detaches the shape from its actor (if any) and frees it.
    void release();
    void* userData = nullptr;

private:
    friend class PxPhysics;
    friend class PxRigidActor;
    friend class PxScene;
    friend struct SceneWorld;
    PxShape() = default;
    ~PxShape();
    PxGeometry m_Geometry;
    PxTransform m_LocalPose;
    PxFilterData m_SimulationFilterData;
    PxFilterData m_QueryFilterData;
    PxShapeFlags m_Flags = PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE;
    void HoldMeshes(const PxGeometry& geometry);
    void DropMeshes(const PxGeometry& geometry);
    PxMaterial* m_Material = nullptr;
    float m_ContactOffset = 0.02f;
    float m_RestOffset = 0.0f;
    PxRigidActor* m_Actor = nullptr;
    PxPhysics* m_Physics = nullptr;
    void* m_BulletShape = nullptr; // the child shape in its actor's compound
};

// Actors.
struct PxConcreteType
{
    enum Enum : uint16_t
    {
        eRIGID_STATIC = 4,
        eRIGID_DYNAMIC = 5,
    };
};

struct PxActorFlag
{
    enum Enum : uint8_t
    {
        eVISUALIZATION = 1,
        eDISABLE_GRAVITY = 2,
        eSEND_SLEEP_NOTIFIES = 4,
        eDISABLE_SIMULATION = 8,
    };
};

struct PxRigidBodyFlag
{
    enum Enum : uint8_t
    {
        eKINEMATIC = 1,
        eUSE_KINEMATIC_TARGET_FOR_SCENE_QUERIES = 2,
        eENABLE_CCD = 4,
        eENABLE_CCD_FRICTION = 8,
    };
};

class PxRigidActor
{
public:
    virtual ~PxRigidActor();
    PxConcreteType::Enum getConcreteType() const { return m_Type; }
    PxScene* getScene() const { return m_Scene; }
    PxTransform getGlobalPose() const;
    void setGlobalPose(const PxTransform& pose, bool autowake = true);
    // Attaches a shape made by the SDK; a shape already attached elsewhere is refused.
    bool attachShape(PxShape& shape);
    void detachShape(PxShape& shape, bool wakeOnLostTouch = true);
    uint32_t getNbShapes() const { return uint32_t(m_Shapes.size()); }
    uint32_t getShapes(PxShape** buffer, uint32_t size, uint32_t start = 0) const;
    void setActorFlag(PxActorFlag::Enum flag, bool value);
    uint8_t getActorFlags() const { return m_ActorFlags; }
    // Removes the actor from its scene, frees it and its shapes.
    void release();
    void* userData = nullptr;

protected:
    friend class PxPhysics;
    friend class PxScene;
    friend struct SceneWorld;
    friend class PxShape;
    PxRigidActor(PxPhysics& physics, PxConcreteType::Enum type, const PxTransform& pose);
    virtual void ShapesChanged();

    PxPhysics* m_Physics;
    PxConcreteType::Enum m_Type;
    PxScene* m_Scene = nullptr;
    PxTransform m_Pose;
    std::vector<PxShape*> m_Shapes;
    uint8_t m_ActorFlags = PxActorFlag::eVISUALIZATION;
    void* m_Object = nullptr;   // the Bullet collision object while in a scene
    void* m_Compound = nullptr; // its compound shape
};

class PxRigidStatic : public PxRigidActor
{
private:
    friend class PxPhysics;
    PxRigidStatic(PxPhysics& physics, const PxTransform& pose)
        : PxRigidActor(physics, PxConcreteType::eRIGID_STATIC, pose)
    {
    }
};

struct PxForceMode
{
    enum Enum
    {
        eFORCE,
        eIMPULSE,
        eVELOCITY_CHANGE,
        eACCELERATION
    };
};

class PxRigidDynamic : public PxRigidActor
{
public:
    // The mass frame: centre of mass and principal axes in actor space.
    PxTransform getCMassLocalPose() const { return m_CMassLocalPose; }
    void setCMassLocalPose(const PxTransform& pose);
    float getMass() const { return m_Mass; }
    void setMass(float mass);
    PxVec3 getMassSpaceInertiaTensor() const { return m_Inertia; }
    // A zero component is an infinite inertia: the body does not turn about that principal axis.
    void setMassSpaceInertiaTensor(const PxVec3& inertia);
    float getLinearDamping() const { return m_LinearDamping; }
    void setLinearDamping(float damping);
    float getAngularDamping() const { return m_AngularDamping; }
    void setAngularDamping(float damping);
    PxVec3 getLinearVelocity() const;
    void setLinearVelocity(const PxVec3& velocity, bool autowake = true);
    PxVec3 getAngularVelocity() const;
    void setAngularVelocity(const PxVec3& velocity, bool autowake = true);
    float getMaxAngularVelocity() const { return m_MaxAngularVelocity; }
    void setMaxAngularVelocity(float value);
    float getMaxDepenetrationVelocity() const { return m_MaxDepenetrationVelocity; }
    void setMaxDepenetrationVelocity(float value);
    void setSolverIterationCounts(uint32_t position, uint32_t velocity = 1);
    void getSolverIterationCounts(uint32_t& position, uint32_t& velocity) const;
    float getSleepThreshold() const { return m_SleepThreshold; }
    void setSleepThreshold(float threshold);
    float getWakeCounter() const { return m_WakeCounter; }
    bool isSleeping() const;
    void wakeUp();
    void putToSleep();
    void setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value);
    uint8_t getRigidBodyFlags() const { return m_BodyFlags; }
    // A kinematic body's pose at the end of the next step (it moves there, pushing what it meets).
    void setKinematicTarget(const PxTransform& target);
    bool getKinematicTarget(PxTransform& target) const;
    // A force, integrated over the next step, or an impulse, which changes the velocity by
    // impulse / mass at the start of the next step (velocity changes and accelerations as those
    // times the mass). A kinematic body takes none; a non-finite vector is dropped.
    void addForce(const PxVec3& force, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true);
    // A world torque in the same modes: a torque and an angular impulse act through the body's
    // world inertia, a velocity change and an acceleration change the angular velocity directly
    // (none about an axis of zero inertia).
    void addTorque(const PxVec3& torque, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true);

private:
    friend class PxPhysics;
    friend class PxScene;
    friend struct SceneWorld;
    PxRigidDynamic(PxPhysics& physics, const PxTransform& pose);
    void ShapesChanged() override;
    void ApplyMassProperties();
    bool RefuseValue(float value, const char* what) const;
    // The world inertia times v.
    PxVec3 WorldInertiaTimes(const PxVec3& v) const;

    PxTransform m_CMassLocalPose;
    float m_Mass = 1.0f;
    PxVec3 m_Inertia = PxVec3(1.0f, 1.0f, 1.0f);
    float m_LinearDamping = 0.0f;
    float m_AngularDamping = 0.05f;
    PxVec3 m_LinearVelocity;
    PxVec3 m_AngularVelocity;
    PxVec3 m_Force;
    PxVec3 m_Impulse;
    PxVec3 m_Torque;
    PxVec3 m_AngularImpulse;
    float m_MaxAngularVelocity = 7.0f;
    float m_MaxDepenetrationVelocity = 1e32f;
    uint32_t m_PositionIterations = 4;
    uint32_t m_VelocityIterations = 1;
    float m_SleepThreshold = 0.005f;
    float m_WakeCounter = 0.4f;
    bool m_Sleeping = false;
    uint8_t m_BodyFlags = 0;
    bool m_HasTarget = false;
    PxTransform m_Target;
};

struct PxBounds3
{
    PxVec3 minimum;
    PxVec3 maximum;
};

namespace PxGeometryQuery
{
// The world box around a geometry at a pose, grown by (inflation - 1) of its half size (1 keeps it).
// A plane's box is unbounded.
PxBounds3 getWorldBounds(const PxGeometry& geometry, const PxTransform& pose, float inflation = 1.01f);
} // namespace PxGeometryQuery

namespace PxRigidBodyExt
{
// Sets the body's mass and derives its centre of mass (unless given), principal axes and inertia
// from its simulation shapes (trigger shapes count only when includeNonSimShapes). False when no
// shape counts.
bool setMassAndUpdateInertia(PxRigidDynamic& body, float mass, const PxVec3* massLocalPose = nullptr,
                             bool includeNonSimShapes = false);
// The same from a density.
bool updateMassAndInertia(PxRigidDynamic& body, float density, const PxVec3* massLocalPose = nullptr,
                          bool includeNonSimShapes = false);
// A world force at a world point: the force, and the torque it has about the centre of mass.
void addForceAtPos(PxRigidDynamic& body, const PxVec3& force, const PxVec3& position,
                   PxForceMode::Enum mode = PxForceMode::eFORCE, bool wakeup = true);
// The world velocity of the body's point at a world position.
PxVec3 getVelocityAtPos(const PxRigidDynamic& body, const PxVec3& position);
} // namespace PxRigidBodyExt

// Reports.
struct PxContactPairPoint
{
    PxVec3 position;
    float separation = 0.0f;
    PxVec3 normal; // the direction shape 0 must move in to leave shape 1
    PxVec3 impulse;
};

struct PxContactPairFlag
{
    enum Enum : uint16_t
    {
        eREMOVED_SHAPE_0 = 1,
        eREMOVED_SHAPE_1 = 2,
    };
};

struct PxContactPair
{
    PxShape* shapes[2] = {nullptr, nullptr};
    uint16_t flags = 0;  // PxContactPairFlag
    uint16_t events = 0; // PxPairFlag::eNOTIFY_TOUCH_FOUND, _PERSISTS, _LOST
    uint32_t contactCount = 0;
    // Copies up to bufferSize points; returns how many were copied.
    uint32_t extractContacts(PxContactPairPoint* buffer, uint32_t bufferSize) const;
    const PxContactPairPoint* points = nullptr;
};

struct PxContactPairHeaderFlag
{
    enum Enum : uint16_t
    {
        eREMOVED_ACTOR_0 = 4,
        eREMOVED_ACTOR_1 = 8,
    };
};

struct PxContactPairHeader
{
    PxRigidActor* actors[2] = {nullptr, nullptr};
    uint16_t flags = 0;
};

struct PxTriggerPairFlag
{
    enum Enum : uint8_t
    {
        eREMOVED_SHAPE_TRIGGER = 1,
        eREMOVED_SHAPE_OTHER = 2,
    };
};

struct PxTriggerPair
{
    PxShape* triggerShape = nullptr;
    PxRigidActor* triggerActor = nullptr;
    PxShape* otherShape = nullptr;
    PxRigidActor* otherActor = nullptr;
    uint16_t status = 0; // PxPairFlag::eNOTIFY_TOUCH_FOUND or eNOTIFY_TOUCH_LOST
    uint8_t flags = 0;   // PxTriggerPairFlag
};

class PxConstraint;
// A broken constraint: the constraint, and the joint that owns it.
struct PxConstraintInfo
{
    PxConstraint* constraint = nullptr;
    void* externalReference = nullptr; // the PxJoint
    uint32_t type = 0;
};

class PxSimulationEventCallback
{
public:
    virtual ~PxSimulationEventCallback() = default;
    virtual void onConstraintBreak(PxConstraintInfo* constraints, uint32_t count) { (void)constraints, (void)count; }
    virtual void onTrigger(PxTriggerPair* pairs, uint32_t count) = 0;
    virtual void onContact(const PxContactPairHeader& header, const PxContactPair* pairs, uint32_t count) = 0;
    virtual void onWake(PxRigidActor** actors, uint32_t count) { (void)actors, (void)count; }
    virtual void onSleep(PxRigidActor** actors, uint32_t count) { (void)actors, (void)count; }
};

struct PxHitFlag
{
    enum Enum : uint16_t
    {
        eDEFAULT = 15,
        eMESH_BOTH_SIDES = 128,
    };
};

struct PxRaycastHit
{
    PxRigidActor* actor = nullptr;
    PxShape* shape = nullptr;
    PxVec3 position;
    PxVec3 normal;
    float distance = 0.0f;
    // A triangle mesh's hit triangle (its cooked index) and the barycentric coordinates of the hit
    // point in it, position = (1 - u - v) p0 + u p1 + v p2; 0xFFFFFFFF and (0, 0) for other shapes.
    uint32_t faceIndex = 0xFFFFFFFFu;
    float u = 0.0f, v = 0.0f;
};

struct PxSweepHit
{
    PxRigidActor* actor = nullptr;
    PxShape* shape = nullptr;
    PxVec3 position; // (0, 0, 0) for a shape met at the start
    PxVec3 normal;
    float distance = 0.0f;
};

struct PxOverlapHit
{
    PxRigidActor* actor = nullptr;
    PxShape* shape = nullptr;
};

// Takes the hits of a query one at a time; returning false ends the query.
template<class Hit>
class PxHitCallback
{
public:
    virtual ~PxHitCallback() = default;
    virtual bool processTouch(const Hit& hit) = 0;
};

// Decides for each shape a query meets whether it counts (true) or is passed through.
class PxQueryFilterCallback
{
public:
    virtual ~PxQueryFilterCallback() = default;
    virtual bool accept(const PxShape& shape, const PxRigidActor& actor) = 0;
};

struct PxSceneFlag
{
    enum Enum : uint32_t
    {
        eENABLE_CCD = 0x4,
        eADAPTIVE_FORCE = 0x10,
        eENABLE_PCM = 0x200,
    };
};

struct PxSceneDesc
{
    PxVec3 gravity = PxVec3(0.0f, 0.0f, 0.0f);
    PxSimulationEventCallback* simulationEventCallback = nullptr;
    PxSimulationFilterShader filterShader = nullptr;
    const void* filterShaderData = nullptr;
    uint32_t filterShaderDataSize = 0;
    PxCpuDispatcher* cpuDispatcher = nullptr;
    float bounceThresholdVelocity = 2.0f;
    float frictionOffsetThreshold = 0.04f;
    float contactCorrelationDistance = 0.025f;
    float meshContactMargin = 0.01f;
    uint32_t flags = 0;
    float wakeCounterResetValue = 0.4f;
    uint32_t solverBatchSize = 32;
    uint32_t ccdMaxPasses = 1;
    uint32_t contactReportStreamBufferSize = 8192;
    void* userData = nullptr;
    bool isValid() const { return filterShader != nullptr && cpuDispatcher != nullptr; }
};

struct PxSimulationStatistics
{
    uint32_t nbDynamicBodies = 0; // sleeping ones included
    uint32_t nbStaticBodies = 0;
    uint32_t nbKinematicBodies = 0;
    uint32_t nbActiveDynamicBodies = 0;
};

struct PxActorTypeFlag
{
    enum Enum : uint16_t
    {
        eRIGID_STATIC = 1,
        eRIGID_DYNAMIC = 2,
        eCLOTH = 32,
    };
};

class PxCloth;

class PxScene
{
public:
    ~PxScene();
    void release();
    bool addActor(PxRigidActor& actor);
    void removeActor(PxRigidActor& actor, bool wakeOnLostTouch = true);
    uint32_t getNbActors(uint16_t types) const;
    uint32_t getActors(uint16_t types, PxRigidActor** buffer, uint32_t size, uint32_t start = 0) const;
    // Cloth actors (Kits/PhysX/PxCloth.h), counted under PxActorTypeFlag::eCLOTH and stepped with the scene.
    bool addActor(PxCloth& cloth);
    void removeActor(PxCloth& cloth);
    uint32_t getActors(uint16_t types, PxCloth** buffer, uint32_t size, uint32_t start = 0) const;
    void setGravity(const PxVec3& gravity);
    PxVec3 getGravity() const { return m_Gravity; }
    void setBounceThresholdVelocity(float velocity);
    float getBounceThresholdVelocity() const { return m_BounceThreshold; }
    void setSimulationEventCallback(PxSimulationEventCallback* callback) { m_Callback = callback; }
    PxSimulationEventCallback* getSimulationEventCallback() const { return m_Callback; }
    PxTaskManager* getTaskManager() { return &m_TaskManager; }
    uint32_t getFlags() const { return m_Flags; }
    void getSimulationStatistics(PxSimulationStatistics& statistics) const;
    // Starts one step of dt seconds as tasks on the dispatcher; completionTask (may be null) is the
    // continuation of the step. False when a step is already running or dt is not positive.
    bool simulate(float dt, PxBaseTask* completionTask = nullptr, void* scratch = nullptr, uint32_t scratchSize = 0,
                  bool controlSimulation = true);
    // Waits for the step (when block), then hands the step's reports to the event callback on this
    // thread. False when no step was started or it has not finished and block is false.
    bool fetchResults(bool block = false);
    bool checkResults(bool block = false);
    // Between simulate and the fetchResults that ends the step.
    bool isSimulating() const { return m_Simulating; }
    // The nearest simulation or query shape along the ray (unit direction) within distance.
    // Shapes the filter refuses are passed through; a shape the ray starts inside is not hit.
    // Meshes are hit from their front side only, unless hitFlags has eMESH_BOTH_SIDES.
    bool raycast(const PxVec3& origin, const PxVec3& unitDirection, float distance, PxRaycastHit& hit,
                 PxQueryFilterCallback* filter = nullptr, uint16_t hitFlags = PxHitFlag::eDEFAULT) const;
    // Every counted shape along the ray, one hit each, nearest first; how many.
    uint32_t raycastAll(const PxVec3& origin, const PxVec3& unitDirection, float distance,
                        std::vector<PxRaycastHit>& hits, PxQueryFilterCallback* filter = nullptr,
                        uint16_t hitFlags = PxHitFlag::eDEFAULT) const;
    // The same hits handed to the callback, nearest first, until it ends the query; how many it took.
    uint32_t raycastAll(const PxVec3& origin, const PxVec3& unitDirection, float distance,
                        PxHitCallback<PxRaycastHit>& callback, PxQueryFilterCallback* filter = nullptr,
                        uint16_t hitFlags = PxHitFlag::eDEFAULT) const;
    // A sphere, box or capsule moved from pose along the unit direction up to distance: every
    // counted shape it meets, one hit each, nearest first, to the callback until it ends the
    // query. A shape it overlaps at the start is met at distance 0 (position (0, 0, 0), normal
    // against the direction). How many hits the callback took.
    uint32_t sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDirection, float distance,
                   PxHitCallback<PxSweepHit>& callback, PxQueryFilterCallback* filter = nullptr) const;
    // Every counted shape that a sphere, box or capsule at pose overlaps (touching counts), one hit
    // each in the scene's actor order, to the callback until it ends the query; how many it took.
    uint32_t overlap(const PxGeometry& geometry, const PxTransform& pose, PxHitCallback<PxOverlapHit>& callback,
                     PxQueryFilterCallback* filter = nullptr) const;
    // The nearest counted shape that a sphere of the radius meets when moved from origin along the
    // unit direction over distance: where it touches the shape, the shape's normal there, and the
    // distance moved. A sphere that starts overlapping a shape meets it at distance 0. Queries may
    // come from several threads at once while no step runs.
    bool sweepSphere(const PxVec3& origin, float radius, const PxVec3& unitDirection, float distance, PxRaycastHit& hit,
                     PxQueryFilterCallback* filter = nullptr) const;
    // The deepest overlap of a sphere, box or capsule at pose with the counted shapes: the unit
    // direction that pushes the geometry out of it and how far; false when it overlaps nothing.
    bool computePenetration(const PxGeometry& geometry, const PxTransform& pose, PxVec3& direction, float& depth,
                            PxQueryFilterCallback* filter = nullptr) const;
    PxPhysics& getPhysics() const { return m_Physics; }
    void* userData = nullptr;

private:
    friend class PxPhysics;
    friend class PxRigidActor;
    friend class PxRigidDynamic;
    friend class PxShape;
    friend struct SceneWorld;
    friend class SimulationTask;
    friend class PxCloth;
    PxScene(PxPhysics& physics, const PxSceneDesc& desc);
    void RunStep();
    void StepCloths(float dt);
    std::vector<PxCloth*> m_Cloths;
    void ShapeFilterChanged(PxShape& shape);
    void ActorShapesChanged(PxRigidActor& actor);
    void ActorTeleported(PxRigidActor& actor);
    void ShapeGoing(PxShape& shape, bool actorGoing);

    PxPhysics& m_Physics;
    struct SceneWorld* m_World;
    PxSimulationFilterShader m_FilterShader;
    std::vector<uint8_t> m_FilterShaderData;
    PxSimulationEventCallback* m_Callback;
    PxTaskManager m_TaskManager;
    PxVec3 m_Gravity;
    float m_BounceThreshold;
    float m_WakeCounterReset;
    uint32_t m_Flags;
    float m_StepDt = 0.0f;
    bool m_Simulating = false;
    std::atomic<bool> m_StepDone{false};
    class SimulationTask* m_SimulationTask;
};

namespace PxRigidBodyExt
{
// Every shape of the body (planes excepted) moved together from where it is along the unit
// direction up to distance: each counted shape met, once, at the nearest distance any of the
// body's shapes meets it, nearest first, into touches (at most touchCount); how many. Shapes met at
// the start come at distance 0. The filter decides which shapes count (the body's own too).
uint32_t linearSweepMultiple(const PxRigidActor& body, const PxScene& scene, const PxVec3& unitDirection,
                             float distance, PxSweepHit* touches, uint32_t touchCount,
                             PxQueryFilterCallback* filter = nullptr);
} // namespace PxRigidBodyExt

// Joints. A joint ties actor 0 to actor 1 (either may be null: the world) at a frame in each
// actor's space (in world space for the world); its constraint holds the frames together in every
// step of the scene its actors are in, with the solver's force measured each step. A force or
// torque above the break thresholds breaks it: it constrains no more, carries the broken flag and
// is reported once through the event callback's onConstraintBreak in fetchResults. An actor
// released while a joint names it leaves the joint on the world.
struct PxJointActorIndex
{
    enum Enum
    {
        eACTOR0,
        eACTOR1
    };
};

struct PxJointConcreteType
{
    enum Enum : uint16_t
    {
        eDISTANCE = 257,
        eREVOLUTE = 258,
        eFIXED = 260,
        eD6 = 261,
    };
};

struct PxConstraintFlag
{
    enum Enum : uint16_t
    {
        eBROKEN = 1,
        ePROJECTION = 6,
        eCOLLISION_ENABLED = 8,
        eVISUALIZATION = 32,
        eDISABLE_PREPROCESSING = 256,
    };
};

class PxJoint;
class PxConstraint
{
public:
    // The linear force and the torque the constraint applied in the last step.
    void getForce(PxVec3& linear, PxVec3& angular) const
    {
        linear = m_Force;
        angular = m_Torque;
    }
    uint16_t getFlags() const { return m_Flags; }
    void setMinResponseThreshold(float threshold) { m_MinResponseThreshold = threshold; }
    float getMinResponseThreshold() const { return m_MinResponseThreshold; }
    PxJoint* getExternalReference() const { return m_Joint; }

private:
    friend class PxJoint;
    friend struct SceneWorld;
    PxJoint* m_Joint = nullptr;
    PxVec3 m_Force;
    PxVec3 m_Torque;
    uint16_t m_Flags = 0;
    float m_MinResponseThreshold = 0.0f;
};

class PxJoint
{
public:
    virtual ~PxJoint();
    PxJointConcreteType::Enum getConcreteType() const { return m_Type; }
    void setActors(PxRigidActor* actor0, PxRigidActor* actor1);
    void getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const
    {
        actor0 = m_Actors[0];
        actor1 = m_Actors[1];
    }
    void setLocalPose(PxJointActorIndex::Enum actor, const PxTransform& pose);
    PxTransform getLocalPose(PxJointActorIndex::Enum actor) const { return m_LocalPoses[actor]; }
    // Thresholds above which the joint breaks (the largest float: never).
    void setBreakForce(float force, float torque);
    void getBreakForce(float& force, float& torque) const
    {
        force = m_BreakForce;
        torque = m_BreakTorque;
    }
    void setConstraintFlag(PxConstraintFlag::Enum flag, bool value);
    uint16_t getConstraintFlags() const { return m_Constraint.m_Flags; }
    PxConstraint* getConstraint() { return &m_Constraint; }
    const PxConstraint* getConstraint() const { return &m_Constraint; }
    void release();
    void* userData = nullptr;

protected:
    friend class PxPhysics;
    friend class PxRigidActor;
    friend struct SceneWorld;
    PxJoint(PxPhysics& physics, PxJointConcreteType::Enum type, PxRigidActor* actor0, const PxTransform& frame0,
            PxRigidActor* actor1, const PxTransform& frame1);

    PxPhysics& m_Physics;
    PxJointConcreteType::Enum m_Type;
    PxRigidActor* m_Actors[2];
    PxTransform m_LocalPoses[2];
    float m_BreakForce = 3.4028235e38f;
    float m_BreakTorque = 3.4028235e38f;
    PxConstraint m_Constraint;
};

// Both frames held together in position and rotation.
class PxFixedJoint : public PxJoint
{
private:
    friend PxFixedJoint* PxFixedJointCreate(PxPhysics&, PxRigidActor*, const PxTransform&, PxRigidActor*,
                                            const PxTransform&);
    using PxJoint::PxJoint;
};

struct PxJointAngularLimitPair
{
    float lower = -1.5707964f;
    float upper = 1.5707964f;
    float restitution = 0.0f;
    float bounceThreshold = 0.0f;
    float stiffness = 0.0f;
    float damping = 0.0f;
    float contactDistance = 0.0f;
    PxJointAngularLimitPair() = default;
    PxJointAngularLimitPair(float lowerLimit, float upperLimit, float contact = 0.01f)
        : lower(lowerLimit), upper(upperLimit), contactDistance(contact)
    {
    }
};

struct PxRevoluteJointFlag
{
    enum Enum : uint16_t
    {
        eLIMIT_ENABLED = 1,
        eDRIVE_ENABLED = 2,
        eDRIVE_FREESPIN = 4,
    };
};

// The frames share their origin and x axis: actor 1 turns about it relative to actor 0, within a
// limit of the twist angle when enabled, driven towards a velocity up to a force limit when the
// drive is enabled.
class PxRevoluteJoint : public PxJoint
{
public:
    void setLimit(const PxJointAngularLimitPair& limit) { m_Limit = limit; }
    PxJointAngularLimitPair getLimit() const { return m_Limit; }
    void setDriveVelocity(float velocity) { m_DriveVelocity = velocity; }
    float getDriveVelocity() const { return m_DriveVelocity; }
    void setDriveForceLimit(float limit) { m_DriveForceLimit = limit; }
    float getDriveForceLimit() const { return m_DriveForceLimit; }
    void setRevoluteJointFlag(PxRevoluteJointFlag::Enum flag, bool value);
    uint16_t getRevoluteJointFlags() const { return m_RevoluteFlags; }

private:
    friend PxRevoluteJoint* PxRevoluteJointCreate(PxPhysics&, PxRigidActor*, const PxTransform&, PxRigidActor*,
                                                  const PxTransform&);
    friend struct SceneWorld;
    using PxJoint::PxJoint;
    PxJointAngularLimitPair m_Limit;
    float m_DriveVelocity = 0.0f;
    float m_DriveForceLimit = 3.4028235e38f;
    uint16_t m_RevoluteFlags = 0;
};

// Six degrees of freedom: each linear axis of actor 1's frame against actor 0's and each angle
// (twist about x, swing about y and z) locked, limited or free; drives pull actor 1's frame towards
// the drive position and velocity with a stiffness and damping up to a force limit.
struct PxD6Axis
{
    enum Enum
    {
        eX = 0,
        eY = 1,
        eZ = 2,
        eTWIST = 3,
        eSWING1 = 4,
        eSWING2 = 5,
        eCOUNT = 6
    };
};

struct PxD6Motion
{
    enum Enum
    {
        eLOCKED = 0,
        eLIMITED = 1,
        eFREE = 2
    };
};

struct PxD6Drive
{
    enum Enum
    {
        eX = 0,
        eY = 1,
        eZ = 2,
        eSWING = 3,
        eTWIST = 4,
        eSLERP = 5,
        eCOUNT = 6
    };
};

struct PxJointLinearLimit
{
    float value = 3.4028235e38f;
    float restitution = 0.0f;
    float bounceThreshold = 0.0f;
    float stiffness = 0.0f;
    float damping = 0.0f;
    float contactDistance = 0.0f;
};

struct PxJointLimitCone
{
    float yAngle = 1.5707964f;
    float zAngle = 1.5707964f;
    float restitution = 0.0f;
    float bounceThreshold = 0.0f;
    float stiffness = 0.0f;
    float damping = 0.0f;
    float contactDistance = 0.0f;
};

struct PxD6JointDrive
{
    float stiffness = 0.0f;
    float damping = 0.0f;
    float forceLimit = 3.4028235e38f;
    bool isAcceleration = false;
    PxD6JointDrive() = default;
    PxD6JointDrive(float driveStiffness, float driveDamping, float driveForceLimit, bool acceleration = false)
        : stiffness(driveStiffness), damping(driveDamping), forceLimit(driveForceLimit), isAcceleration(acceleration)
    {
    }
};

class PxD6Joint : public PxJoint
{
public:
    void setMotion(PxD6Axis::Enum axis, PxD6Motion::Enum motion) { m_Motions[axis] = motion; }
    PxD6Motion::Enum getMotion(PxD6Axis::Enum axis) const { return m_Motions[axis]; }
    void setLinearLimit(const PxJointLinearLimit& limit) { m_LinearLimit = limit; }
    PxJointLinearLimit getLinearLimit() const { return m_LinearLimit; }
    void setTwistLimit(const PxJointAngularLimitPair& limit) { m_TwistLimit = limit; }
    PxJointAngularLimitPair getTwistLimit() const { return m_TwistLimit; }
    void setSwingLimit(const PxJointLimitCone& limit) { m_SwingLimit = limit; }
    PxJointLimitCone getSwingLimit() const { return m_SwingLimit; }
    void setDrive(PxD6Drive::Enum drive, const PxD6JointDrive& value) { m_Drives[drive] = value; }
    PxD6JointDrive getDrive(PxD6Drive::Enum drive) const { return m_Drives[drive]; }
    void setDrivePosition(const PxTransform& pose) { m_DrivePosition = pose; }
    PxTransform getDrivePosition() const { return m_DrivePosition; }
    void setDriveVelocity(const PxVec3& linear, const PxVec3& angular)
    {
        m_DriveLinearVelocity = linear;
        m_DriveAngularVelocity = angular;
    }
    void getDriveVelocity(PxVec3& linear, PxVec3& angular) const
    {
        linear = m_DriveLinearVelocity;
        angular = m_DriveAngularVelocity;
    }
    void setProjectionLinearTolerance(float tolerance) { m_ProjectionLinearTolerance = tolerance; }
    float getProjectionLinearTolerance() const { return m_ProjectionLinearTolerance; }
    void setProjectionAngularTolerance(float tolerance) { m_ProjectionAngularTolerance = tolerance; }
    float getProjectionAngularTolerance() const { return m_ProjectionAngularTolerance; }

private:
    friend PxD6Joint* PxD6JointCreate(PxPhysics&, PxRigidActor*, const PxTransform&, PxRigidActor*, const PxTransform&);
    friend struct SceneWorld;
    using PxJoint::PxJoint;
    PxD6Motion::Enum m_Motions[PxD6Axis::eCOUNT] = {PxD6Motion::eLOCKED, PxD6Motion::eLOCKED, PxD6Motion::eLOCKED,
                                                    PxD6Motion::eLOCKED, PxD6Motion::eLOCKED, PxD6Motion::eLOCKED};
    PxJointLinearLimit m_LinearLimit;
    PxJointAngularLimitPair m_TwistLimit;
    PxJointLimitCone m_SwingLimit;
    PxD6JointDrive m_Drives[PxD6Drive::eCOUNT];
    PxTransform m_DrivePosition;
    PxVec3 m_DriveLinearVelocity;
    PxVec3 m_DriveAngularVelocity;
    float m_ProjectionLinearTolerance = 1e10f;
    float m_ProjectionAngularTolerance = 3.14159265f;
};

struct PxDistanceJointFlag
{
    enum Enum : uint16_t
    {
        eMAX_DISTANCE_ENABLED = 2,
        eMIN_DISTANCE_ENABLED = 4,
        eSPRING_ENABLED = 8,
    };
};

// Keeps the distance between the frames' origins within [minimum, maximum] where those bounds are
// enabled; it acts once the distance leaves the range by more than the tolerance. With the spring
// enabled a spring of the stiffness and damping pulls it back towards the range's nearer end,
// else it is pulled back as hard as the step allows. Invalid values (negative, not finite) are
// refused with an error.
class PxDistanceJoint : public PxJoint
{
public:
    void setMinDistance(float distance);
    float getMinDistance() const { return m_MinDistance; }
    void setMaxDistance(float distance);
    float getMaxDistance() const { return m_MaxDistance; }
    void setTolerance(float tolerance);
    float getTolerance() const { return m_Tolerance; }
    void setStiffness(float stiffness);
    float getStiffness() const { return m_Stiffness; }
    void setDamping(float damping);
    float getDamping() const { return m_Damping; }
    void setDistanceJointFlags(uint16_t flags) { m_DistanceFlags = flags; }
    void setDistanceJointFlag(PxDistanceJointFlag::Enum flag, bool value);
    uint16_t getDistanceJointFlags() const { return m_DistanceFlags; }

private:
    friend PxDistanceJoint* PxDistanceJointCreate(PxPhysics&, PxRigidActor*, const PxTransform&, PxRigidActor*,
                                                  const PxTransform&);
    friend struct SceneWorld;
    using PxJoint::PxJoint;
    bool Valid(float value, const char* what) const;
    float m_MinDistance = 0.0f;
    float m_MaxDistance = 0.0f;
    float m_Tolerance = 0.025f;
    float m_Stiffness = 0.0f;
    float m_Damping = 0.0f;
    uint16_t m_DistanceFlags = PxDistanceJointFlag::eMAX_DISTANCE_ENABLED;
};

// Null (with an error) for a pair of one actor twice, or of two actors of no dynamic one.
PxFixedJoint* PxFixedJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& frame0,
                                 PxRigidActor* actor1, const PxTransform& frame1);
PxRevoluteJoint* PxRevoluteJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& frame0,
                                       PxRigidActor* actor1, const PxTransform& frame1);
PxD6Joint* PxD6JointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& frame0, PxRigidActor* actor1,
                           const PxTransform& frame1);
PxDistanceJoint* PxDistanceJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& frame0,
                                       PxRigidActor* actor1, const PxTransform& frame1);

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
