// The 2D physics module's internal-call table and its table of managed classes. The calls are
// written beside their classes' code (queries, settings, components, joints, effectors); export
// gathers them and registers them in the one order the table below gives, each once.
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Physics2D/Physics2DBindings.h"

namespace
{
// By managed class: Physics2D, the bodies and colliders, the joints, the material and constant
// force, the effectors.
const char* const s_Physics2D_IcallNames[] = {
    "TavloEngine.Physics2D::get_velocityIterations",
    "TavloEngine.Physics2D::set_velocityIterations",
    "TavloEngine.Physics2D::get_positionIterations",
    "TavloEngine.Physics2D::set_positionIterations",
    "TavloEngine.Physics2D::INTERNAL_get_gravity",
    "TavloEngine.Physics2D::INTERNAL_set_gravity",
    "TavloEngine.Physics2D::get_queriesHitTriggers",
    "TavloEngine.Physics2D::set_queriesHitTriggers",
    "TavloEngine.Physics2D::get_queriesStartInColliders",
    "TavloEngine.Physics2D::set_queriesStartInColliders",
    "TavloEngine.Physics2D::get_changeStopsCallbacks",
    "TavloEngine.Physics2D::set_changeStopsCallbacks",
    "TavloEngine.Physics2D::get_velocityThreshold",
    "TavloEngine.Physics2D::set_velocityThreshold",
    "TavloEngine.Physics2D::get_maxLinearCorrection",
    "TavloEngine.Physics2D::set_maxLinearCorrection",
    "TavloEngine.Physics2D::get_maxAngularCorrection",
    "TavloEngine.Physics2D::set_maxAngularCorrection",
    "TavloEngine.Physics2D::get_maxTranslationSpeed",
    "TavloEngine.Physics2D::set_maxTranslationSpeed",
    "TavloEngine.Physics2D::get_maxRotationSpeed",
    "TavloEngine.Physics2D::set_maxRotationSpeed",
    "TavloEngine.Physics2D::get_minPenetrationForPenalty",
    "TavloEngine.Physics2D::set_minPenetrationForPenalty",
    "TavloEngine.Physics2D::get_baumgarteScale",
    "TavloEngine.Physics2D::set_baumgarteScale",
    "TavloEngine.Physics2D::get_baumgarteTOIScale",
    "TavloEngine.Physics2D::set_baumgarteTOIScale",
    "TavloEngine.Physics2D::get_timeToSleep",
    "TavloEngine.Physics2D::set_timeToSleep",
    "TavloEngine.Physics2D::get_linearSleepTolerance",
    "TavloEngine.Physics2D::set_linearSleepTolerance",
    "TavloEngine.Physics2D::get_angularSleepTolerance",
    "TavloEngine.Physics2D::set_angularSleepTolerance",
    "TavloEngine.Physics2D::get_alwaysShowColliders",
    "TavloEngine.Physics2D::set_alwaysShowColliders",
    "TavloEngine.Physics2D::get_showColliderSleep",
    "TavloEngine.Physics2D::set_showColliderSleep",
    "TavloEngine.Physics2D::get_showColliderContacts",
    "TavloEngine.Physics2D::set_showColliderContacts",
    "TavloEngine.Physics2D::get_showColliderAABB",
    "TavloEngine.Physics2D::set_showColliderAABB",
    "TavloEngine.Physics2D::get_contactArrowScale",
    "TavloEngine.Physics2D::set_contactArrowScale",
    "TavloEngine.Physics2D::INTERNAL_get_colliderAwakeColor",
    "TavloEngine.Physics2D::INTERNAL_set_colliderAwakeColor",
    "TavloEngine.Physics2D::INTERNAL_get_colliderAsleepColor",
    "TavloEngine.Physics2D::INTERNAL_set_colliderAsleepColor",
    "TavloEngine.Physics2D::INTERNAL_get_colliderContactColor",
    "TavloEngine.Physics2D::INTERNAL_set_colliderContactColor",
    "TavloEngine.Physics2D::INTERNAL_get_colliderAABBColor",
    "TavloEngine.Physics2D::INTERNAL_set_colliderAABBColor",
    "TavloEngine.Physics2D::IgnoreCollision",
    "TavloEngine.Physics2D::GetIgnoreCollision",
    "TavloEngine.Physics2D::IgnoreLayerCollision",
    "TavloEngine.Physics2D::GetIgnoreLayerCollision",
    "TavloEngine.Physics2D::SetLayerCollisionMask",
    "TavloEngine.Physics2D::GetLayerCollisionMask",
    "TavloEngine.Physics2D::IsTouching",
    "TavloEngine.Physics2D::IsTouchingLayers",
    "TavloEngine.Physics2D::INTERNAL_CALL_Internal_Linecast",
    "TavloEngine.Physics2D::INTERNAL_CALL_LinecastAll",
    "TavloEngine.Physics2D::INTERNAL_CALL_LinecastNonAlloc",
    "TavloEngine.Physics2D::INTERNAL_CALL_Internal_Raycast",
    "TavloEngine.Physics2D::INTERNAL_CALL_RaycastAll",
    "TavloEngine.Physics2D::INTERNAL_CALL_RaycastNonAlloc",
    "TavloEngine.Physics2D::INTERNAL_CALL_Internal_CircleCast",
    "TavloEngine.Physics2D::INTERNAL_CALL_CircleCastAll",
    "TavloEngine.Physics2D::INTERNAL_CALL_CircleCastNonAlloc",
    "TavloEngine.Physics2D::INTERNAL_CALL_Internal_BoxCast",
    "TavloEngine.Physics2D::INTERNAL_CALL_BoxCastAll",
    "TavloEngine.Physics2D::INTERNAL_CALL_BoxCastNonAlloc",
    "TavloEngine.Physics2D::INTERNAL_CALL_Internal_CapsuleCast",
    "TavloEngine.Physics2D::INTERNAL_CALL_CapsuleCastAll",
    "TavloEngine.Physics2D::INTERNAL_CALL_CapsuleCastNonAlloc",
    "TavloEngine.Physics2D::INTERNAL_CALL_Internal_GetRayIntersection",
    "TavloEngine.Physics2D::INTERNAL_CALL_GetRayIntersectionAll",
    "TavloEngine.Physics2D::INTERNAL_CALL_GetRayIntersectionNonAlloc",
    "TavloEngine.Physics2D::INTERNAL_CALL_OverlapPoint",
    "TavloEngine.Physics2D::INTERNAL_CALL_OverlapPointAll",
    "TavloEngine.Physics2D::INTERNAL_CALL_OverlapPointNonAlloc",
    "TavloEngine.Physics2D::INTERNAL_CALL_OverlapCircle",
    "TavloEngine.Physics2D::INTERNAL_CALL_OverlapCircleAll",
    "TavloEngine.Physics2D::INTERNAL_CALL_OverlapCircleNonAlloc",
    "TavloEngine.Physics2D::INTERNAL_CALL_OverlapBox",
    "TavloEngine.Physics2D::INTERNAL_CALL_OverlapBoxAll",
    "TavloEngine.Physics2D::INTERNAL_CALL_OverlapBoxNonAlloc",
    "TavloEngine.Physics2D::INTERNAL_CALL_OverlapArea",
    "TavloEngine.Physics2D::INTERNAL_CALL_OverlapAreaAll",
    "TavloEngine.Physics2D::INTERNAL_CALL_OverlapAreaNonAlloc",
    "TavloEngine.Physics2D::INTERNAL_CALL_OverlapCapsule",
    "TavloEngine.Physics2D::INTERNAL_CALL_OverlapCapsuleAll",
    "TavloEngine.Physics2D::INTERNAL_CALL_OverlapCapsuleNonAlloc",
    "TavloEngine.Rigidbody2D::INTERNAL_get_position",
    "TavloEngine.Rigidbody2D::INTERNAL_set_position",
    "TavloEngine.Rigidbody2D::get_rotation",
    "TavloEngine.Rigidbody2D::set_rotation",
    "TavloEngine.Rigidbody2D::INTERNAL_CALL_MovePosition",
    "TavloEngine.Rigidbody2D::INTERNAL_CALL_MoveRotation",
    "TavloEngine.Rigidbody2D::INTERNAL_get_velocity",
    "TavloEngine.Rigidbody2D::INTERNAL_set_velocity",
    "TavloEngine.Rigidbody2D::get_angularVelocity",
    "TavloEngine.Rigidbody2D::set_angularVelocity",
    "TavloEngine.Rigidbody2D::get_useAutoMass",
    "TavloEngine.Rigidbody2D::set_useAutoMass",
    "TavloEngine.Rigidbody2D::get_mass",
    "TavloEngine.Rigidbody2D::set_mass",
    "TavloEngine.Rigidbody2D::get_sharedMaterial",
    "TavloEngine.Rigidbody2D::set_sharedMaterial",
    "TavloEngine.Rigidbody2D::INTERNAL_get_centerOfMass",
    "TavloEngine.Rigidbody2D::INTERNAL_set_centerOfMass",
    "TavloEngine.Rigidbody2D::INTERNAL_get_worldCenterOfMass",
    "TavloEngine.Rigidbody2D::get_inertia",
    "TavloEngine.Rigidbody2D::set_inertia",
    "TavloEngine.Rigidbody2D::get_drag",
    "TavloEngine.Rigidbody2D::set_drag",
    "TavloEngine.Rigidbody2D::get_angularDrag",
    "TavloEngine.Rigidbody2D::set_angularDrag",
    "TavloEngine.Rigidbody2D::get_gravityScale",
    "TavloEngine.Rigidbody2D::set_gravityScale",
    "TavloEngine.Rigidbody2D::get_bodyType",
    "TavloEngine.Rigidbody2D::set_bodyType",
    "TavloEngine.Rigidbody2D::SetDragBehaviour",
    "TavloEngine.Rigidbody2D::get_useFullKinematicContacts",
    "TavloEngine.Rigidbody2D::set_useFullKinematicContacts",
    "TavloEngine.Rigidbody2D::get_fixedAngle",
    "TavloEngine.Rigidbody2D::set_fixedAngle",
    "TavloEngine.Rigidbody2D::get_freezeRotation",
    "TavloEngine.Rigidbody2D::set_freezeRotation",
    "TavloEngine.Rigidbody2D::get_constraints",
    "TavloEngine.Rigidbody2D::set_constraints",
    "TavloEngine.Rigidbody2D::IsSleeping",
    "TavloEngine.Rigidbody2D::IsAwake",
    "TavloEngine.Rigidbody2D::Sleep",
    "TavloEngine.Rigidbody2D::WakeUp",
    "TavloEngine.Rigidbody2D::get_simulated",
    "TavloEngine.Rigidbody2D::set_simulated",
    "TavloEngine.Rigidbody2D::get_interpolation",
    "TavloEngine.Rigidbody2D::set_interpolation",
    "TavloEngine.Rigidbody2D::get_sleepMode",
    "TavloEngine.Rigidbody2D::set_sleepMode",
    "TavloEngine.Rigidbody2D::get_collisionDetectionMode",
    "TavloEngine.Rigidbody2D::set_collisionDetectionMode",
    "TavloEngine.Rigidbody2D::IsTouching",
    "TavloEngine.Rigidbody2D::IsTouchingLayers",
    "TavloEngine.Rigidbody2D::INTERNAL_CALL_OverlapPoint",
    "TavloEngine.Rigidbody2D::INTERNAL_CALL_Cast",
    "TavloEngine.Rigidbody2D::INTERNAL_CALL_AddForce",
    "TavloEngine.Rigidbody2D::INTERNAL_CALL_AddRelativeForce",
    "TavloEngine.Rigidbody2D::INTERNAL_CALL_AddForceAtPosition",
    "TavloEngine.Rigidbody2D::AddTorque",
    "TavloEngine.Rigidbody2D::INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPoint",
    "TavloEngine.Rigidbody2D::INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePoint",
    "TavloEngine.Rigidbody2D::INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetVector",
    "TavloEngine.Rigidbody2D::INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativeVector",
    "TavloEngine.Rigidbody2D::INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetPointVelocity",
    "TavloEngine.Rigidbody2D::INTERNAL_CALL_Rigidbody2D_CUSTOM_INTERNAL_GetRelativePointVelocity",
    "TavloEngine.Collider2D::get_density",
    "TavloEngine.Collider2D::set_density",
    "TavloEngine.Collider2D::get_isTrigger",
    "TavloEngine.Collider2D::set_isTrigger",
    "TavloEngine.Collider2D::get_usedByEffector",
    "TavloEngine.Collider2D::set_usedByEffector",
    "TavloEngine.Collider2D::INTERNAL_get_offset",
    "TavloEngine.Collider2D::INTERNAL_set_offset",
    "TavloEngine.Collider2D::get_attachedRigidbody",
    "TavloEngine.Collider2D::get_shapeCount",
    "TavloEngine.Collider2D::INTERNAL_get_bounds",
    "TavloEngine.Collider2D::get_errorState",
    "TavloEngine.Collider2D::get_sharedMaterial",
    "TavloEngine.Collider2D::set_sharedMaterial",
    "TavloEngine.Collider2D::get_friction",
    "TavloEngine.Collider2D::get_bounciness",
    "TavloEngine.Collider2D::IsTouching",
    "TavloEngine.Collider2D::IsTouchingLayers",
    "TavloEngine.Collider2D::INTERNAL_CALL_OverlapPoint",
    "TavloEngine.Collider2D::INTERNAL_CALL_Raycast",
    "TavloEngine.Collider2D::INTERNAL_CALL_Cast",
    "TavloEngine.CircleCollider2D::get_radius",
    "TavloEngine.CircleCollider2D::set_radius",
    "TavloEngine.BoxCollider2D::INTERNAL_get_size",
    "TavloEngine.BoxCollider2D::INTERNAL_set_size",
    "TavloEngine.EdgeCollider2D::Reset",
    "TavloEngine.EdgeCollider2D::get_edgeCount",
    "TavloEngine.EdgeCollider2D::get_pointCount",
    "TavloEngine.EdgeCollider2D::get_points",
    "TavloEngine.EdgeCollider2D::set_points",
    "TavloEngine.CapsuleCollider2D::INTERNAL_get_size",
    "TavloEngine.CapsuleCollider2D::INTERNAL_set_size",
    "TavloEngine.CapsuleCollider2D::get_direction",
    "TavloEngine.CapsuleCollider2D::set_direction",
    "TavloEngine.PolygonCollider2D::get_points",
    "TavloEngine.PolygonCollider2D::set_points",
    "TavloEngine.PolygonCollider2D::GetPath",
    "TavloEngine.PolygonCollider2D::SetPath",
    "TavloEngine.PolygonCollider2D::get_pathCount",
    "TavloEngine.PolygonCollider2D::set_pathCount",
    "TavloEngine.PolygonCollider2D::GetTotalPointCount",
    "TavloEngine.PolygonCollider2D::INTERNAL_CALL_CreatePrimitive",
    "TavloEngine.Joint2D::get_connectedBody",
    "TavloEngine.Joint2D::set_connectedBody",
    "TavloEngine.Joint2D::get_enableCollision",
    "TavloEngine.Joint2D::set_enableCollision",
    "TavloEngine.Joint2D::get_breakForce",
    "TavloEngine.Joint2D::set_breakForce",
    "TavloEngine.Joint2D::get_breakTorque",
    "TavloEngine.Joint2D::set_breakTorque",
    "TavloEngine.Joint2D::Joint2D_CUSTOM_INTERNAL_GetReactionForce",
    "TavloEngine.Joint2D::INTERNAL_CALL_GetReactionTorque",
    "TavloEngine.AnchoredJoint2D::INTERNAL_get_anchor",
    "TavloEngine.AnchoredJoint2D::INTERNAL_set_anchor",
    "TavloEngine.AnchoredJoint2D::INTERNAL_get_connectedAnchor",
    "TavloEngine.AnchoredJoint2D::INTERNAL_set_connectedAnchor",
    "TavloEngine.AnchoredJoint2D::get_autoConfigureConnectedAnchor",
    "TavloEngine.AnchoredJoint2D::set_autoConfigureConnectedAnchor",
    "TavloEngine.SpringJoint2D::get_autoConfigureDistance",
    "TavloEngine.SpringJoint2D::set_autoConfigureDistance",
    "TavloEngine.SpringJoint2D::get_distance",
    "TavloEngine.SpringJoint2D::set_distance",
    "TavloEngine.SpringJoint2D::get_dampingRatio",
    "TavloEngine.SpringJoint2D::set_dampingRatio",
    "TavloEngine.SpringJoint2D::get_frequency",
    "TavloEngine.SpringJoint2D::set_frequency",
    "TavloEngine.DistanceJoint2D::get_autoConfigureDistance",
    "TavloEngine.DistanceJoint2D::set_autoConfigureDistance",
    "TavloEngine.DistanceJoint2D::get_distance",
    "TavloEngine.DistanceJoint2D::set_distance",
    "TavloEngine.DistanceJoint2D::get_maxDistanceOnly",
    "TavloEngine.DistanceJoint2D::set_maxDistanceOnly",
    "TavloEngine.FrictionJoint2D::get_maxForce",
    "TavloEngine.FrictionJoint2D::set_maxForce",
    "TavloEngine.FrictionJoint2D::get_maxTorque",
    "TavloEngine.FrictionJoint2D::set_maxTorque",
    "TavloEngine.HingeJoint2D::get_useMotor",
    "TavloEngine.HingeJoint2D::set_useMotor",
    "TavloEngine.HingeJoint2D::get_useLimits",
    "TavloEngine.HingeJoint2D::set_useLimits",
    "TavloEngine.HingeJoint2D::INTERNAL_get_motor",
    "TavloEngine.HingeJoint2D::INTERNAL_set_motor",
    "TavloEngine.HingeJoint2D::INTERNAL_get_limits",
    "TavloEngine.HingeJoint2D::INTERNAL_set_limits",
    "TavloEngine.HingeJoint2D::get_limitState",
    "TavloEngine.HingeJoint2D::get_referenceAngle",
    "TavloEngine.HingeJoint2D::get_jointAngle",
    "TavloEngine.HingeJoint2D::get_jointSpeed",
    "TavloEngine.HingeJoint2D::INTERNAL_CALL_GetMotorTorque",
    "TavloEngine.RelativeJoint2D::get_maxForce",
    "TavloEngine.RelativeJoint2D::set_maxForce",
    "TavloEngine.RelativeJoint2D::get_maxTorque",
    "TavloEngine.RelativeJoint2D::set_maxTorque",
    "TavloEngine.RelativeJoint2D::get_correctionScale",
    "TavloEngine.RelativeJoint2D::set_correctionScale",
    "TavloEngine.RelativeJoint2D::get_autoConfigureOffset",
    "TavloEngine.RelativeJoint2D::set_autoConfigureOffset",
    "TavloEngine.RelativeJoint2D::INTERNAL_get_linearOffset",
    "TavloEngine.RelativeJoint2D::INTERNAL_set_linearOffset",
    "TavloEngine.RelativeJoint2D::get_angularOffset",
    "TavloEngine.RelativeJoint2D::set_angularOffset",
    "TavloEngine.RelativeJoint2D::INTERNAL_get_target",
    "TavloEngine.SliderJoint2D::get_autoConfigureAngle",
    "TavloEngine.SliderJoint2D::set_autoConfigureAngle",
    "TavloEngine.SliderJoint2D::get_angle",
    "TavloEngine.SliderJoint2D::set_angle",
    "TavloEngine.SliderJoint2D::get_useMotor",
    "TavloEngine.SliderJoint2D::set_useMotor",
    "TavloEngine.SliderJoint2D::get_useLimits",
    "TavloEngine.SliderJoint2D::set_useLimits",
    "TavloEngine.SliderJoint2D::INTERNAL_get_motor",
    "TavloEngine.SliderJoint2D::INTERNAL_set_motor",
    "TavloEngine.SliderJoint2D::INTERNAL_get_limits",
    "TavloEngine.SliderJoint2D::INTERNAL_set_limits",
    "TavloEngine.SliderJoint2D::get_limitState",
    "TavloEngine.SliderJoint2D::get_referenceAngle",
    "TavloEngine.SliderJoint2D::get_jointTranslation",
    "TavloEngine.SliderJoint2D::get_jointSpeed",
    "TavloEngine.SliderJoint2D::INTERNAL_CALL_GetMotorForce",
    "TavloEngine.TargetJoint2D::INTERNAL_get_anchor",
    "TavloEngine.TargetJoint2D::INTERNAL_set_anchor",
    "TavloEngine.TargetJoint2D::INTERNAL_get_target",
    "TavloEngine.TargetJoint2D::INTERNAL_set_target",
    "TavloEngine.TargetJoint2D::get_autoConfigureTarget",
    "TavloEngine.TargetJoint2D::set_autoConfigureTarget",
    "TavloEngine.TargetJoint2D::get_maxForce",
    "TavloEngine.TargetJoint2D::set_maxForce",
    "TavloEngine.TargetJoint2D::get_dampingRatio",
    "TavloEngine.TargetJoint2D::set_dampingRatio",
    "TavloEngine.TargetJoint2D::get_frequency",
    "TavloEngine.TargetJoint2D::set_frequency",
    "TavloEngine.FixedJoint2D::get_dampingRatio",
    "TavloEngine.FixedJoint2D::set_dampingRatio",
    "TavloEngine.FixedJoint2D::get_frequency",
    "TavloEngine.FixedJoint2D::set_frequency",
    "TavloEngine.FixedJoint2D::get_referenceAngle",
    "TavloEngine.WheelJoint2D::INTERNAL_get_suspension",
    "TavloEngine.WheelJoint2D::INTERNAL_set_suspension",
    "TavloEngine.WheelJoint2D::get_useMotor",
    "TavloEngine.WheelJoint2D::set_useMotor",
    "TavloEngine.WheelJoint2D::INTERNAL_get_motor",
    "TavloEngine.WheelJoint2D::INTERNAL_set_motor",
    "TavloEngine.WheelJoint2D::get_jointTranslation",
    "TavloEngine.WheelJoint2D::get_jointSpeed",
    "TavloEngine.WheelJoint2D::INTERNAL_CALL_GetMotorTorque",
    "TavloEngine.PhysicsMaterial2D::Internal_Create",
    "TavloEngine.PhysicsMaterial2D::get_bounciness",
    "TavloEngine.PhysicsMaterial2D::set_bounciness",
    "TavloEngine.PhysicsMaterial2D::get_friction",
    "TavloEngine.PhysicsMaterial2D::set_friction",
    "TavloEngine.ConstantForce2D::INTERNAL_get_force",
    "TavloEngine.ConstantForce2D::INTERNAL_set_force",
    "TavloEngine.ConstantForce2D::INTERNAL_get_relativeForce",
    "TavloEngine.ConstantForce2D::INTERNAL_set_relativeForce",
    "TavloEngine.ConstantForce2D::get_torque",
    "TavloEngine.ConstantForce2D::set_torque",
    "TavloEngine.Effector2D::get_useColliderMask",
    "TavloEngine.Effector2D::set_useColliderMask",
    "TavloEngine.Effector2D::get_colliderMask",
    "TavloEngine.Effector2D::set_colliderMask",
    "TavloEngine.Effector2D::get_requiresCollider",
    "TavloEngine.Effector2D::get_designedForTrigger",
    "TavloEngine.Effector2D::get_designedForNonTrigger",
    "TavloEngine.AreaEffector2D::get_forceAngle",
    "TavloEngine.AreaEffector2D::set_forceAngle",
    "TavloEngine.AreaEffector2D::get_useGlobalAngle",
    "TavloEngine.AreaEffector2D::set_useGlobalAngle",
    "TavloEngine.AreaEffector2D::get_forceMagnitude",
    "TavloEngine.AreaEffector2D::set_forceMagnitude",
    "TavloEngine.AreaEffector2D::get_forceVariation",
    "TavloEngine.AreaEffector2D::set_forceVariation",
    "TavloEngine.AreaEffector2D::get_drag",
    "TavloEngine.AreaEffector2D::set_drag",
    "TavloEngine.AreaEffector2D::get_angularDrag",
    "TavloEngine.AreaEffector2D::set_angularDrag",
    "TavloEngine.AreaEffector2D::get_forceTarget",
    "TavloEngine.AreaEffector2D::set_forceTarget",
    "TavloEngine.BuoyancyEffector2D::get_surfaceLevel",
    "TavloEngine.BuoyancyEffector2D::set_surfaceLevel",
    "TavloEngine.BuoyancyEffector2D::get_density",
    "TavloEngine.BuoyancyEffector2D::set_density",
    "TavloEngine.BuoyancyEffector2D::get_linearDrag",
    "TavloEngine.BuoyancyEffector2D::set_linearDrag",
    "TavloEngine.BuoyancyEffector2D::get_angularDrag",
    "TavloEngine.BuoyancyEffector2D::set_angularDrag",
    "TavloEngine.BuoyancyEffector2D::get_flowAngle",
    "TavloEngine.BuoyancyEffector2D::set_flowAngle",
    "TavloEngine.BuoyancyEffector2D::get_flowMagnitude",
    "TavloEngine.BuoyancyEffector2D::set_flowMagnitude",
    "TavloEngine.BuoyancyEffector2D::get_flowVariation",
    "TavloEngine.BuoyancyEffector2D::set_flowVariation",
    "TavloEngine.PointEffector2D::get_forceMagnitude",
    "TavloEngine.PointEffector2D::set_forceMagnitude",
    "TavloEngine.PointEffector2D::get_forceVariation",
    "TavloEngine.PointEffector2D::set_forceVariation",
    "TavloEngine.PointEffector2D::get_distanceScale",
    "TavloEngine.PointEffector2D::set_distanceScale",
    "TavloEngine.PointEffector2D::get_drag",
    "TavloEngine.PointEffector2D::set_drag",
    "TavloEngine.PointEffector2D::get_angularDrag",
    "TavloEngine.PointEffector2D::set_angularDrag",
    "TavloEngine.PointEffector2D::get_forceSource",
    "TavloEngine.PointEffector2D::set_forceSource",
    "TavloEngine.PointEffector2D::get_forceTarget",
    "TavloEngine.PointEffector2D::set_forceTarget",
    "TavloEngine.PointEffector2D::get_forceMode",
    "TavloEngine.PointEffector2D::set_forceMode",
    "TavloEngine.PlatformEffector2D::get_useOneWay",
    "TavloEngine.PlatformEffector2D::set_useOneWay",
    "TavloEngine.PlatformEffector2D::get_useOneWayGrouping",
    "TavloEngine.PlatformEffector2D::set_useOneWayGrouping",
    "TavloEngine.PlatformEffector2D::get_useSideFriction",
    "TavloEngine.PlatformEffector2D::set_useSideFriction",
    "TavloEngine.PlatformEffector2D::get_useSideBounce",
    "TavloEngine.PlatformEffector2D::set_useSideBounce",
    "TavloEngine.PlatformEffector2D::get_surfaceArc",
    "TavloEngine.PlatformEffector2D::set_surfaceArc",
    "TavloEngine.PlatformEffector2D::get_sideArc",
    "TavloEngine.PlatformEffector2D::set_sideArc",
    "TavloEngine.PlatformEffector2D::get_rotationalOffset",
    "TavloEngine.PlatformEffector2D::set_rotationalOffset",
    "TavloEngine.SurfaceEffector2D::get_speed",
    "TavloEngine.SurfaceEffector2D::set_speed",
    "TavloEngine.SurfaceEffector2D::get_speedVariation",
    "TavloEngine.SurfaceEffector2D::set_speedVariation",
    "TavloEngine.SurfaceEffector2D::get_forceScale",
    "TavloEngine.SurfaceEffector2D::set_forceScale",
    "TavloEngine.SurfaceEffector2D::get_useContactForce",
    "TavloEngine.SurfaceEffector2D::set_useContactForce",
    "TavloEngine.SurfaceEffector2D::get_useFriction",
    "TavloEngine.SurfaceEffector2D::set_useFriction",
    "TavloEngine.SurfaceEffector2D::get_useBounce",
    "TavloEngine.SurfaceEffector2D::set_useBounce",
};
// The division yields an element count only because the table is a true array in this scope;
// through the pointer that GetPhysics2DIcallNames returns, the same expression would measure a
// pointer. The cast to int matches that getter's out parameter.
constexpr int kPhysics2DIcallCount = int(sizeof(s_Physics2D_IcallNames) / sizeof(s_Physics2D_IcallNames[0]));
// Adding or removing a name stops the build until this number is changed too, so the table cannot
// grow or shrink unnoticed. Only the count is checked: a misspelled, repeated or moved name still
// compiles. A misspelled one shows up at export instead, as a name without a function, while the
// call meant for it is registered after the table's.
static_assert(kPhysics2DIcallCount == 390, "the 2D table's size");

// The one owning pointer to the class table. Null means not built yet or cleared, and
// GetPhysics2DScriptingClassesPtr builds a table when it finds it so. Initialize and Cleanup are
// the only places that assign it.
Physics2DScriptingClasses* s_Physics2DScriptingClasses = nullptr;
// Holds what SetupModuleScriptingClasses returned, so a false result leaves the hand-over to be
// tried again the next time a table has to be built. Cleanup leaves it alone on purpose of the
// callbacks' lifetime: clearing the table does not take them back.
bool s_Physics2DScriptingClassesRegistered = false;
// Each class and method lookup below searches this one assembly, so a managed type moved to
// another assembly needs its own name at its lookup.
constexpr const char* kEngineAssembly = "TavloEngine.dll";
} // namespace

// The array has static storage, so the caller frees nothing and may keep the pointer. There is no
// null entry at its end; count is the only bound for a loop over it.
const char* const* GetPhysics2DIcallNames(int& count)
{
    count = kPhysics2DIcallCount;
    return s_Physics2D_IcallNames;
}

// Works in two stages: the groups run while a capture list is set, which collects their calls,
// then the list is sorted into the table's order. With captured calls B, A, X and a table of A, B,
// C, the result is A, B, X and missing gains C. A captured call is never dropped, so the result is
// as long as the capture. Names are appended to missing, which is not emptied first, and a null
// missing means the caller does not want them.
std::vector<CapturedInternalCall> GatherPhysics2DInternalCalls(std::vector<std::string>* missing)
{
    std::vector<CapturedInternalCall> calls;
    // From here until the capture is reset, the groups' registrations land in this local list. The
    // five group calls must therefore stay between the two SetInternalCallCapture lines.
    SetInternalCallCapture(&calls);
    // The order of these five groups does not affect where a call named by the table ends up. It
    // decides only the order of the calls left over for the tail, and which of two calls with the
    // same name is met first. A new group of 2D calls has to be added here to be exported, and its
    // names belong in the table as well.
    RegisterPhysics2DInternalCalls();
    RegisterComponent2DInternalCalls();
    RegisterOutlineCollider2DInternalCalls();
    RegisterJoint2DInternalCalls();
    RegisterEffector2DInternalCalls();
    // The capture points at a local vector, so it has to be switched off before this function
    // returns; otherwise a later registration would write through a dangling pointer. It also has
    // to be off before ExportPhysics2DBindings starts the real registration.
    SetInternalCallCapture(nullptr);

    std::vector<CapturedInternalCall> ordered;
    // Exactly the final size, since each captured call is placed once, either by the table loop or
    // by the tail loop, so the vector does not reallocate while it is filled.
    ordered.reserve(calls.size());
    // One flag per captured call, at the same index as in calls. It keeps a call from being placed
    // twice and tells the last loop which calls the table did not claim.
    std::vector<bool> taken(calls.size(), false);
    // Walking the table rather than the capture is what gives the result the table's order, and it
    // also finds the names for which no group supplied a function.
    for (const char* name : s_Physics2D_IcallNames)
    {
        size_t i = 0;
        // The bound is tested first, so neither vector is read past its end. A taken entry is
        // skipped before its name is compared, which keeps the search cheap when the groups
        // already follow the table: if 390 calls arrive in table order, each name needs a single
        // string comparison. In fully reversed order the total is 390 + 389 + ... + 1 = 76245,
        // which is acceptable for work done at export. The name member is a string object, so this
        // compares text and not addresses.
        while (i < calls.size() && (taken[i] || calls[i].name != name))
            ++i;
        // Reaching the end means no free call carries this name. That is also the outcome for a
        // name listed twice in the table but captured once, because its first entry has already
        // taken the call. With nothing captured at all, i is 0 and equals the size, so each table
        // name ends up here.
        if (i == calls.size())
        {
            if (missing != nullptr)
                missing->push_back(name);
            // Needed for more than skipping: i is one past the last call here, and the two lines
            // below would index out of range with it.
            continue;
        }
        // Only the first free match is taken. If a name was captured twice, the second capture
        // stays unmarked and goes to the tail with the calls the table does not name.
        taken[i] = true;
        // Pushes a copy and leaves calls as it was, so the indexes in taken stay valid for the
        // names still to come and for the loop over the leftovers.
        ordered.push_back(calls[i]);
    }
    // A call the table does not name still gets its function, after the table's.
    for (size_t i = 0; i < calls.size(); ++i)
        if (!taken[i])
            ordered.push_back(calls[i]);
    // Table calls come first in table order, then the leftovers in the order they were captured. A
    // caller that needs to know where the first part ends can take the table's count less the
    // number of names added to missing.
    return ordered;
}

// Gathers first and registers afterwards, so the order in which scripting sees the calls depends
// on the table and not on how the groups' sources are arranged. Names without a function are
// reported but do not stop the others from being registered.
void ExportPhysics2DBindings()
{
    std::vector<std::string> missing;
    // The gather call is evaluated once, before the first pass, so missing is already complete
    // when the loop starts. The returned vector is a temporary that the loop keeps alive until it
    // ends, which keeps call and its name valid throughout the body.
    for (const CapturedInternalCall& call : GatherPhysics2DInternalCalls(&missing))
        scripting_add_internal_call(call.name.c_str(), call.function);
    // Reported after the registrations, with one message per name and in table order. An entry
    // here usually means a group lost a call, or that the spelling in the table and in the group
    // differ; in the second case the group's version has been registered under its own spelling.
    for (const std::string& name : missing)
        ErrorString(Format("The 2D physics call %s has no function.", name.c_str()).c_str());
}

// Serves both as the first build, through GetPhysics2DScriptingClassesPtr, and as the callback for
// the runtime's fill pass, so it has to work whether or not a table exists. Each run gives a new
// object: a pointer or reference to the table obtained earlier must not be used after it, and
// callers should ask the getter again instead of storing the result.
void InitializePhysics2DScriptingClasses()
{
    // Frees the previous table before its pointer is overwritten below; without this, each
    // repeated fill would leak one. On the first build there is nothing to free and the call has
    // no effect.
    CleanupPhysics2DScriptingClasses();
    // Owned by the static pointer once the last line stores it. The memory label must stay the
    // same as the one given to TAVLO_DELETE in the cleanup.
    auto* table = TAVLO_NEW(Physics2DScriptingClasses, kMemScriptManager)();
    // The lookups go by plain strings, so the compiler cannot notice a renamed managed class or
    // method; a rename has to be repeated here. Required lookups are used for what is expected to
    // exist, while the optional ones allow for a class that is absent, so code using those entries
    // has to test for null.
    table->collision2D = RequireType(kEngineAssembly, "TavloEngine", "Collision2D");
    table->contactPoint2D = OptionalType(kEngineAssembly, "TavloEngine", "ContactPoint2D");
    // The two methods are found by class and method name, with no parameter list passed. Their
    // entries are ScriptingMethodMono values held in the table itself, so they go away with it,
    // unlike the class entries, which are only pointers to classes the table does not own.
    table->physics2DRaycast = RequireMethod(kEngineAssembly, "TavloEngine", "Physics2D", "Raycast");
    table->physics2DGetRayIntersectionAll =
        RequireMethod(kEngineAssembly, "TavloEngine", "Physics2D", "GetRayIntersectionAll");
    table->raycastHit2D = OptionalType(kEngineAssembly, "TavloEngine", "RaycastHit2D");
    // Stored only after each entry has been looked up, so the static pointer goes from null
    // straight to a filled table and never shows a half-filled one.
    s_Physics2DScriptingClasses = table;
}

// Also the callback for the runtime's clear pass. It frees the table object alone, not the managed
// classes its entries point to. Calling it twice, or before anything was built, is harmless, and
// the next use of a getter builds the table again.
void CleanupPhysics2DScriptingClasses()
{
    if (s_Physics2DScriptingClasses != nullptr)
        TAVLO_DELETE(s_Physics2DScriptingClasses, kMemScriptManager);
    // The null is what makes a second cleanup do nothing and what makes the getter rebuild;
    // leaving the old address would break both.
    s_Physics2DScriptingClasses = nullptr;
}

// Builds the table on demand and normally returns the existing one after a single null test. The
// check and the build use plain statics without a lock, which is why calls have to stay on one
// thread.
Physics2DScriptingClasses* GetPhysics2DScriptingClassesPtr()
{
    // Both the build and the hand-over of the callbacks sit behind this test. After a clear pass
    // the pointer is null and the registered flag is still true, so the next call only rebuilds.
    // If Initialize has been run directly beforehand, the table exists and the hand-over waits
    // until a call finds the pointer null.
    if (s_Physics2DScriptingClasses == nullptr)
    {
        // Filled before the callbacks are handed over, so a usable table is in place whether or
        // not the runtime runs them at that moment.
        InitializePhysics2DScriptingClasses();
        // The runtime keeps module callbacks for the process's life: they are handed over once.
        if (!s_Physics2DScriptingClassesRegistered)
            s_Physics2DScriptingClassesRegistered =
                SetupModuleScriptingClasses(&InitializePhysics2DScriptingClasses, &CleanupPhysics2DScriptingClasses);
    }
    // Reads the static again instead of a pointer remembered from above, so a table replaced by
    // the fill callback in the meantime is the one returned.
    return s_Physics2DScriptingClasses;
}

// The reference form for callers that need no null test on the table itself, since the pointer
// getter builds one when there is none. Its entries can still be null. The reference lasts only
// until the next fill or clear pass.
Physics2DScriptingClasses& GetPhysics2DScriptingClasses()
{
    return *GetPhysics2DScriptingClassesPtr();
}
