#pragma once
// The seeds of the 2D physics script calls: each pattern below is one seed that makes every call
// once, in the harness's order (see FuzzPhysics2DScriptCalls.cpp for how a step is read), so that
// every call is replayed on an instance without a component, a destroyed one and a live one, with null and short
// arrays, NaN and huge values and enumeration values outside their range.
#include <cstdint>

namespace fuzz
{
// The managed classes whose internal calls are fuzzed: the Physics2D class, the components and the
// material.
constexpr const char* kPhysics2DScriptClassNames[] = {
    "Physics2D",         "Rigidbody2D",    "Collider2D",         "BoxCollider2D",   "CircleCollider2D",
    "CapsuleCollider2D", "EdgeCollider2D", "PolygonCollider2D",  "ConstantForce2D", "PhysicsMaterial2D",
    "Effector2D",        "AreaEffector2D", "BuoyancyEffector2D", "PointEffector2D", "PlatformEffector2D",
    "SurfaceEffector2D", "Joint2D",        "AnchoredJoint2D",    "SpringJoint2D",   "DistanceJoint2D",
    "FrictionJoint2D",   "HingeJoint2D",   "RelativeJoint2D",    "SliderJoint2D",   "TargetJoint2D",
    "FixedJoint2D",      "WheelJoint2D",
};

// Value selectors: 0 zero, 1 one, 2 minus one, 3 2.5, 4 NaN, 5 infinity, 6 minus infinity, 7 1e30,
// 8 the largest float, 9 -0.5; above, the next four bytes as a float. Integer selectors: 0 zero,
// 1 one, 2 two, 3 three, 4 minus one, 5 seven, 6 the largest, 7 the smallest; above, as a signed byte.
// Object selector: bits 0-2 the argument object (0 null, 1 a box collider, 2 a circle collider,
// 3 a body, 4 a destroyed collider, 5 the game object, 6 and 7 null), bits 3-4 the array length
// (0 null, 1 empty, 2 one, 3 four), bit 5 makes a string argument empty instead of null.
// Control: bits 0-1 the instance (0 one a script made with new, 1 live, 2 destroyed, 3 live), bit 2 steps the world
// after the call, bit 3 steps it five times, bit 6 destroys the live instance after the call (not the body).
struct Physics2DScriptCallPattern
{
    const char* name;
    uint8_t value;
    uint8_t integer;
    uint8_t object;
    uint8_t control;
};

constexpr Physics2DScriptCallPattern kPhysics2DScriptCallPatterns[] = {
    {"every-call-instance-without-component-null-arrays", 0, 0, 0x00, 0x00},
    {"every-call-destroyed-instance", 4, 4, 0x04, 0x02},
    {"every-call-live-enum-seven-short-arrays", 3, 5, 0x11, 0x05},
    {"every-call-live-enum-minus-one-nan", 4, 4, 0x1b, 0x01},
    {"every-call-live-huge-values-empty-arrays", 8, 6, 0x09 | 0x20, 0x0d},
    {"every-call-live-smallest-integer-infinity", 6, 7, 0x02, 0x05},
};
} // namespace fuzz
