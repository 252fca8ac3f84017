// Character controllers of the physics kit (see PxController.h): the capsule's actor, its moves by
// sweeps in three passes, and the manager that owns the controllers of a scene.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Kits/PhysX/PxController.h"

namespace physx
{
namespace
{
constexpr int kSlides = 4;                                   // slides along what a pass meets, at most
constexpr float kTinyMove = 1e-6f;                           // a motion shorter than this is done
constexpr float kStepTolerance = 1e-3f;                      // a step this much above the offset is still climbed
const PxQuat kUpright(0.0f, 0.0f, 0.70710678f, 0.70710678f); // the capsule's x axis onto y

bool IsControllerSize(float value)
{
    return std::isfinite(value) && value > 0.0f;
}

PxVec3 ToVec(const PxExtendedVec3& p)
{
    return PxVec3(float(p.x), float(p.y), float(p.z));
}

// The shapes a move's sweeps count: not the controller's own, no triggers, static and dynamic
// actors as the flags say, the caller's filter with ePREFILTER, other controllers as the controller
// filter says.
class MoveFilter : public PxQueryFilterCallback
{
public:
    MoveFilter(const PxController& self, const PxControllerFilters& filters) : m_Self(self), m_Filters(filters) {}
    bool accept(const PxShape& shape, const PxRigidActor& actor) override
    {
        if (&shape == m_Self.getShape() || (shape.getFlags() & PxShapeFlag::eTRIGGER_SHAPE) ||
            !(shape.getFlags() & (PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE)))
            return false;
        const bool isStatic = actor.getConcreteType() == PxConcreteType::eRIGID_STATIC;
        if (!(m_Filters.mFilterFlags & (isStatic ? PxQueryFlag::eSTATIC : PxQueryFlag::eDYNAMIC)))
            return false;
        if (const PxController* other = m_Self.getManager().ControllerOf(&actor))
            return m_Filters.mCCTFilterCallback == nullptr || m_Filters.mCCTFilterCallback->filter(m_Self, *other);
        if ((m_Filters.mFilterFlags & PxQueryFlag::ePREFILTER) && m_Filters.mFilterCallback != nullptr)
            return m_Filters.mFilterCallback->accept(shape, actor);
        return true;
    }

private:
    const PxController& m_Self;
    const PxControllerFilters& m_Filters;
};

// The nearest hit of a sweep past its start (shapes the capsule starts in do not stop it).
struct NearestHit : PxHitCallback<PxSweepHit>
{
    bool processTouch(const PxSweepHit& hit) override
    {
        if (hit.distance > 0.0f && (!found || hit.distance < nearest.distance))
        {
            nearest = hit;
            found = true;
        }
        return true;
    }
    PxSweepHit nearest;
    bool found = false;
};
} // namespace

struct PxController::Pass
{
    enum Kind
    {
        kUp,
        kSide,
        kDown
    } kind;
    // Height of the highest step the move may climb: what the capsule stood on before the step
    // offset lifted it, plus the offset.
    float stepTop = std::numeric_limits<float>::infinity();
    bool walkable = true; // of what a down pass landed on
};

bool PxCapsuleControllerDesc::isValid() const
{
    return std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z) &&
           IsControllerSize(radius) && IsControllerSize(height) && IsControllerSize(contactOffset) &&
           IsControllerSize(density) && std::isfinite(stepOffset) && stepOffset >= 0.0f &&
           stepOffset <= height + 2.0f * radius && std::isfinite(slopeLimit) && slopeLimit >= 0.0f &&
           slopeLimit <= 1.0f && scaleCoeff >= 0.0f && volumeGrowth >= 1.0f && upDirection.y > 0.0f &&
           material != nullptr;
}

PxControllerManager* PxCreateControllerManager(PxScene& scene, bool)
{
    return new PxControllerManager(scene);
}

void PxControllerManager::release()
{
    while (!m_Controllers.empty())
        m_Controllers.back()->release();
    delete this;
}

PxController* PxControllerManager::ControllerOf(const PxRigidActor* actor) const
{
    for (PxController* controller : m_Controllers)
        if (controller->getActor() == actor)
            return controller;
    return nullptr;
}

PxController* PxControllerManager::createController(const PxCapsuleControllerDesc& desc)
{
    PxPhysics& physics = m_Scene.getPhysics();
    if (!desc.isValid())
    {
        physics.getFoundation().error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                                      "PxControllerManager::createController: the description is not valid");
        return nullptr;
    }
    auto* controller = new PxCapsuleController(*this, desc);
    if (controller->m_Actor == nullptr)
    {
        delete controller;
        return nullptr;
    }
    m_Controllers.push_back(controller);
    return controller;
}

PxController::PxController(PxControllerManager& manager, const PxCapsuleControllerDesc& desc)
    : userData(desc.userData), m_Manager(manager), m_Position(desc.position), m_Radius(desc.radius),
      m_Height(desc.height), m_StepOffset(desc.stepOffset), m_ContactOffset(desc.contactOffset),
      m_SlopeLimit(desc.slopeLimit), m_NonWalkableMode(desc.nonWalkableMode), m_Report(desc.reportCallback)
{
    PxPhysics& physics = manager.getScene().getPhysics();
    m_Shape = physics.createShape(Capsule(), *desc.material);
    if (m_Shape == nullptr)
        return;
    m_Shape->setLocalPose(PxTransform(PxVec3(), kUpright));
    m_Shape->setContactOffset(m_ContactOffset);
    m_Actor = physics.createRigidDynamic(PxTransform(ToVec(m_Position)));
    m_Actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    m_Actor->attachShape(*m_Shape);
    manager.getScene().addActor(*m_Actor);
}

PxController::~PxController() = default;

void PxController::release()
{
    std::vector<PxController*>& list = m_Manager.m_Controllers;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (m_Actor != nullptr)
        m_Actor->release(); // with its shape
    delete this;
}

PxGeometry PxController::Capsule() const
{
    return PxGeometry::capsule(m_Radius, 0.5f * m_Height);
}

PxTransform PxController::CapsulePose(const PxExtendedVec3& at) const
{
    return PxTransform(ToVec(at), kUpright);
}

void PxController::PlaceActor()
{
    m_Actor->setGlobalPose(PxTransform(ToVec(m_Position)));
}

bool PxController::setPosition(const PxExtendedVec3& position)
{
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
        return false;
    m_Position = position;
    PlaceActor();
    return true;
}

void PxController::setStepOffset(float offset)
{
    if (std::isfinite(offset) && offset >= 0.0f)
        m_StepOffset = offset;
}

void PxController::setContactOffset(float offset)
{
    if (!IsControllerSize(offset))
        return;
    m_ContactOffset = offset;
    m_Shape->setContactOffset(offset);
}

bool PxController::setRadius(float radius)
{
    if (!IsControllerSize(radius))
        return false;
    m_Radius = radius;
    m_Shape->setGeometry(Capsule());
    return true;
}

bool PxController::setHeight(float height)
{
    if (!IsControllerSize(height))
        return false;
    m_Height = height;
    m_Shape->setGeometry(Capsule());
    return true;
}

// Whether a face beside a point the capsule landed on is walkable: a capsule that lands on an edge
// meets it along a tilted normal, and the faces on either side of the edge (a step's top) are what
// it stands on.
bool PxController::FaceBelowIsWalkable(const PxVec3& point, PxQueryFilterCallback& filter) const
{
    PxVec3 inwards(float(m_Position.x) - point.x, 0.0f, float(m_Position.z) - point.z);
    const float length = inwards.magnitude();
    if (!(length > 1e-6f))
        return false;
    inwards = inwards * (1.0f / length);
    // Probes a little either side of the edge, from above the capsule's contact offset.
    for (float side : {-0.05f, 0.05f})
    {
        PxRaycastHit below;
        if (m_Manager.getScene().raycast(point + inwards * side + PxVec3(0.0f, 0.05f, 0.0f), PxVec3(0.0f, -1.0f, 0.0f),
                                         0.1f, below, &filter) &&
            below.normal.y >= m_SlopeLimit)
            return true;
    }
    return false;
}

// Whether a sweep met the face of a surface at point (a slope it can walk up) rather than an edge
// or a corner, which a round capsule meets along a tilted normal that no face has.
bool PxController::MetAFace(const PxVec3& point, const PxVec3& normal, PxQueryFilterCallback& filter) const
{
    PxRaycastHit face;
    return m_Manager.getScene().raycast(point + normal * 0.02f, normal * -1.0f, 0.04f, face, &filter) &&
           face.normal.dot(normal) > 0.999f;
}

PxControllerCollisionFlags PxController::Slide(const PxVec3& motion, Pass& pass, const PxControllerFilters& filters,
                                               float)
{
    PxControllerCollisionFlags flags = 0;
    PxVec3 remaining = motion;
    const PxScene& scene = m_Manager.getScene();
    MoveFilter filter(*this, filters);
    for (int slide = 0; slide < kSlides; ++slide)
    {
        const float length = remaining.magnitude();
        if (!(length > kTinyMove))
            break;
        const PxVec3 dir = remaining * (1.0f / length);
        NearestHit hit;
        scene.sweep(Capsule(), CapsulePose(m_Position), dir, length + m_ContactOffset, hit, &filter);
        if (!hit.found)
        {
            m_Position =
                PxExtendedVec3(m_Position.x + remaining.x, m_Position.y + remaining.y, m_Position.z + remaining.z);
            break;
        }
        const float travel = std::max(0.0f, std::min(length, hit.nearest.distance - m_ContactOffset));
        m_Position =
            PxExtendedVec3(m_Position.x + dir.x * travel, m_Position.y + dir.y * travel, m_Position.z + dir.z * travel);
        if (m_Report != nullptr)
        {
            const PxVec3 at = hit.nearest.position;
            if (PxController* other = m_Manager.ControllerOf(hit.nearest.actor))
            {
                PxControllersHit report;
                report.controller = this;
                report.other = other;
                report.worldPos = PxExtendedVec3(at.x, at.y, at.z);
                report.worldNormal = hit.nearest.normal;
                report.dir = dir;
                report.length = travel;
                m_Report->onControllerHit(report);
            }
            else
            {
                PxControllerShapeHit report;
                report.controller = this;
                report.shape = hit.nearest.shape;
                report.actor = hit.nearest.actor;
                report.worldPos = PxExtendedVec3(at.x, at.y, at.z);
                report.worldNormal = hit.nearest.normal;
                report.dir = dir;
                report.length = travel;
                m_Report->onShapeHit(report);
            }
        }
        PxVec3 normal = hit.nearest.normal;
        bool walkable =
            normal.y >= m_SlopeLimit || (pass.kind == Pass::kDown && FaceBelowIsWalkable(hit.nearest.position, filter));
        // An edge above the highest step it may climb is no slope: walking, it stands as a wall, and
        // landed on, it undoes the climb. (Sliding up such an edge a little each move would climb
        // a kerb of any height the capsule's round foot reaches.)
        const bool aboveStep = hit.nearest.position.y > pass.stepTop;
        if (walkable && aboveStep &&
            (pass.kind == Pass::kDown || !MetAFace(hit.nearest.position, hit.nearest.normal, filter)))
            walkable = false;
        if (pass.kind == Pass::kUp)
        {
            flags |= PxControllerCollisionFlag::eCOLLISION_UP;
            break;
        }
        if (pass.kind == Pass::kDown)
        {
            flags |= PxControllerCollisionFlag::eCOLLISION_DOWN;
            pass.walkable = walkable;
            break;
        }
        if (!walkable)
        {
            // Too steep to climb: it stands as a wall.
            flags |= PxControllerCollisionFlag::eCOLLISION_SIDES;
            const PxVec3 level(normal.x, 0.0f, normal.z);
            if (level.magnitudeSquared() > 1e-12f)
                normal = level * (1.0f / level.magnitude());
        }
        remaining = remaining - dir * travel;
        remaining = remaining - normal * remaining.dot(normal);
    }
    return flags;
}

PxControllerCollisionFlags PxController::move(const PxVec3& disp, float minDist, float,
                                              const PxControllerFilters& filters, const void*)
{
    if (!disp.isFinite() || !(disp.magnitude() >= minDist))
        return 0;
    MoveFilter filter(*this, filters);
    if (m_Manager.getOverlapRecoveryModule())
    {
        // Out of whatever the capsule starts in, the deepest first.
        PxVec3 push;
        float depth = 0.0f;
        for (int i = 0; i < kSlides && m_Manager.getScene().computePenetration(Capsule(), CapsulePose(m_Position), push,
                                                                               depth, &filter);
             ++i)
            m_Position = PxExtendedVec3(m_Position.x + push.x * (depth + m_ContactOffset * 0.5f),
                                        m_Position.y + push.y * (depth + m_ContactOffset * 0.5f),
                                        m_Position.z + push.z * (depth + m_ContactOffset * 0.5f));
    }
    const float rise = std::max(0.0f, disp.y), fall = std::max(0.0f, -disp.y);
    const PxVec3 side(disp.x, 0.0f, disp.z);
    // A step is climbed only when walking: up by the step offset first, down by it last. Landing on
    // a slope too steep to walk after it undoes the climb: the move is made again without it.
    const bool walking = side.magnitudeSquared() > 0.0f && disp.y <= 0.0f;
    const PxExtendedVec3 start = m_Position;
    PxControllerCollisionFlags flags = 0;
    for (float step : {walking ? m_StepOffset : 0.0f, 0.0f})
    {
        m_Position = start;
        flags = 0;
        Pass up{Pass::kUp}, across{Pass::kSide}, down{Pass::kDown};
        const PxControllerCollisionFlags above = Slide(PxVec3(0.0f, rise + step, 0.0f), up, filters, minDist);
        if (rise > 0.0f)
            flags |= above;
        const float lifted = float(m_Position.y - start.y);
        const float climbed = lifted - std::min(rise, lifted);
        // The capsule rests its contact offset above what it stands on.
        const float stood = float(m_Position.y) - climbed - (0.5f * m_Height + m_Radius) - m_ContactOffset;
        across.stepTop = down.stepTop = stood + m_StepOffset + kStepTolerance;
        flags |= Slide(side, across, filters, minDist);
        flags |= Slide(PxVec3(0.0f, -(fall + climbed), 0.0f), down, filters, minDist);
        if (step == 0.0f || down.walkable)
            break;
    }
    PlaceActor();
    return flags;
}
} // namespace physx
