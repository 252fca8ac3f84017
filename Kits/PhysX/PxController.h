#pragma once
// Character controllers of the physics kit: an upright capsule on a kinematic actor that moves by
// sweeps through its scene instead of being simulated. A move goes in three passes: up by the step
// offset (and the move's rising part), along the move's horizontal part sliding along what it meets
// (a slope steeper than the slope limit stands as a wall), then down by the rise and the move's
// falling part, landing on what it meets; a climb that lands on a slope too steep is undone. The
// capsule keeps its contact offset from every shape; one that starts inside a shape is first
// pushed out of it while overlap recovery is on.
// Main thread, while no step runs.
#include <cstdint>
#include <vector>

#include "Kits/PhysX/PxPhysicsAPI.h"

namespace physx
{
struct PxExtendedVec3
{
    double x = 0.0, y = 0.0, z = 0.0;
    PxExtendedVec3() = default;
    PxExtendedVec3(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
};

class PxController;

struct PxControllerCollisionFlag
{
    enum Enum : uint8_t
    {
        eCOLLISION_SIDES = 1,
        eCOLLISION_UP = 2,
        eCOLLISION_DOWN = 4,
    };
};
using PxControllerCollisionFlags = uint8_t;

struct PxControllerHit
{
    PxController* controller = nullptr;
    PxExtendedVec3 worldPos; // where the capsule touched
    PxVec3 worldNormal;      // the touched surface's normal there
    PxVec3 dir;              // the direction of the pass that met it
    float length = 0.0f;     // how far the pass moved before it
};

struct PxControllerShapeHit : PxControllerHit
{
    PxShape* shape = nullptr;
    PxRigidActor* actor = nullptr;
    uint32_t triangleIndex = 0xFFFFFFFFu;
};

struct PxControllersHit : PxControllerHit
{
    PxController* other = nullptr;
};

struct PxControllerObstacleHit : PxControllerHit
{
    const void* userData = nullptr;
};

class PxUserControllerHitReport
{
public:
    virtual ~PxUserControllerHitReport() = default;
    virtual void onShapeHit(const PxControllerShapeHit& hit) = 0;
    virtual void onControllerHit(const PxControllersHit& hit) = 0;
    virtual void onObstacleHit(const PxControllerObstacleHit& hit) = 0;
};

// Whether two controllers collide.
class PxControllerFilterCallback
{
public:
    virtual ~PxControllerFilterCallback() = default;
    virtual bool filter(const PxController& a, const PxController& b) = 0;
};

struct PxQueryFlag
{
    enum Enum : uint16_t
    {
        eSTATIC = 1,
        eDYNAMIC = 2,
        ePREFILTER = 4,
    };
};

// What a move meets: static and dynamic actors as the flags say; with ePREFILTER the filter
// callback decides per shape. Other controllers' capsules count unless the controller filter
// refuses the pair.
struct PxControllerFilters
{
    const PxFilterData* mFilterData = nullptr;
    PxQueryFilterCallback* mFilterCallback = nullptr;
    uint16_t mFilterFlags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC;
    PxControllerFilterCallback* mCCTFilterCallback = nullptr;
};

struct PxControllerNonWalkableMode
{
    enum Enum : int
    {
        ePREVENT_CLIMBING = 0,
        ePREVENT_CLIMBING_AND_FORCE_SLIDING = 1,
    };
};

struct PxCapsuleClimbingMode
{
    enum Enum : int
    {
        eEASY = 0,
        eCONSTRAINED = 1,
    };
};

struct PxCapsuleControllerDesc
{
    PxExtendedVec3 position;
    PxVec3 upDirection = PxVec3(0, 1, 0);
    float slopeLimit = 0.707f; // cosine of the steepest walkable slope
    float invisibleWallHeight = 0.0f;
    float maxJumpHeight = 0.0f;
    float contactOffset = 0.1f;
    float stepOffset = 0.5f;
    float density = 10.0f;
    float scaleCoeff = 0.8f;
    float volumeGrowth = 1.5f;
    PxUserControllerHitReport* reportCallback = nullptr;
    void* behaviorCallback = nullptr;
    PxControllerNonWalkableMode::Enum nonWalkableMode = PxControllerNonWalkableMode::ePREVENT_CLIMBING;
    PxMaterial* material = nullptr;
    bool registerDeletionListener = true;
    void* userData = nullptr;
    float radius = 0.0f;
    float height = 0.0f; // the cylinder between the two half spheres
    PxCapsuleClimbingMode::Enum climbingMode = PxCapsuleClimbingMode::eEASY;
    // Sound when the sizes, offsets and density are finite and positive (the step offset may be 0
    // and at most height + 2 radius), the slope limit is in 0..1, the position finite, the up
    // direction upright and there is a material.
    bool isValid() const;
};

class PxControllerManager;

class PxController
{
public:
    // Releases the controller with its actor and shape.
    void release();
    // Moves by disp (see the header comment); how it ended: what it met on its sides, above and
    // below. A move shorter than minDist does not move. elapsedTime is the time since the last move.
    PxControllerCollisionFlags move(const PxVec3& disp, float minDist, float elapsedTime,
                                    const PxControllerFilters& filters, const void* obstacles = nullptr);
    // The capsule's centre; setPosition teleports it without a sweep.
    const PxExtendedVec3& getPosition() const { return m_Position; }
    bool setPosition(const PxExtendedVec3& position);
    PxRigidDynamic* getActor() const { return m_Actor; }
    PxShape* getShape() const { return m_Shape; }
    float getStepOffset() const { return m_StepOffset; }
    void setStepOffset(float offset);
    float getContactOffset() const { return m_ContactOffset; }
    void setContactOffset(float offset);
    float getSlopeLimit() const { return m_SlopeLimit; }
    PxVec3 getUpDirection() const { return PxVec3(0, 1, 0); }
    float getRadius() const { return m_Radius; }
    bool setRadius(float radius);
    float getHeight() const { return m_Height; }
    bool setHeight(float height);
    // The cached neighbourhood of the last move is forgotten (there is none: every move sweeps).
    void invalidateCache() {}
    PxControllerManager& getManager() const { return m_Manager; }
    void* userData = nullptr;

protected:
    friend class PxControllerManager;
    PxController(PxControllerManager& manager, const PxCapsuleControllerDesc& desc);
    ~PxController();

private:
    struct Pass;
    PxGeometry Capsule() const;
    PxTransform CapsulePose(const PxExtendedVec3& at) const;
    void PlaceActor();
    bool FaceBelowIsWalkable(const PxVec3& point, PxQueryFilterCallback& filter) const;
    bool MetAFace(const PxVec3& point, const PxVec3& normal, PxQueryFilterCallback& filter) const;
    // Moves along motion from m_Position, sliding at most a few times; what it met, in flags.
    PxControllerCollisionFlags Slide(const PxVec3& motion, Pass& pass, const PxControllerFilters& filters,
                                     float minDist);

    PxControllerManager& m_Manager;
    PxRigidDynamic* m_Actor = nullptr;
    PxShape* m_Shape = nullptr;
    PxExtendedVec3 m_Position;
    float m_Radius, m_Height, m_StepOffset, m_ContactOffset, m_SlopeLimit;
    PxControllerNonWalkableMode::Enum m_NonWalkableMode;
    PxUserControllerHitReport* m_Report;
};

class PxCapsuleController : public PxController
{
    friend class PxControllerManager;
    using PxController::PxController;
};

class PxControllerManager
{
public:
    // Releases every controller it made, then itself.
    void release();
    PxScene& getScene() const { return m_Scene; }
    // Null (with an error to the SDK's callback) for an unsound description.
    PxController* createController(const PxCapsuleControllerDesc& desc);
    uint32_t getNbControllers() const { return uint32_t(m_Controllers.size()); }
    PxController* getController(uint32_t index) const
    {
        return index < m_Controllers.size() ? m_Controllers[index] : nullptr;
    }
    // Whether a move that starts inside a shape is pushed out of it first.
    void setOverlapRecoveryModule(bool on) { m_OverlapRecovery = on; }
    bool getOverlapRecoveryModule() const { return m_OverlapRecovery; }
    // The controller whose actor this is, or null.
    PxController* ControllerOf(const PxRigidActor* actor) const;

private:
    friend PxControllerManager* PxCreateControllerManager(PxScene&, bool);
    friend class PxController;
    explicit PxControllerManager(PxScene& scene) : m_Scene(scene) {}
    ~PxControllerManager() = default;
    PxScene& m_Scene;
    std::vector<PxController*> m_Controllers;
    bool m_OverlapRecovery = true;
};

PxControllerManager* PxCreateControllerManager(PxScene& scene, bool lockingEnabled = false);
} // namespace physx
