#pragma once
// The 155 curves a humanoid clip animates: motion and root transforms, the four goals, the body
// muscles, both hands' finger muscles and seven bones' translation degrees of freedom. Filled once
// at start-up, read-only afterwards (any thread).
#include <cstdint>

#include "Runtime/Animation/Velkran/HumanPose.h"
#include "Runtime/Animation/Velkran/MotionOutput.h"

namespace velkran
{
namespace animation
{
constexpr int kMuscleCurveCount = 155;

// Fills the names, their ids (CRC-32 of the name) and the (index, id) pairs sorted by id. Running
// it again rebuilds the same content.
void InitializeMuscleClipTables();
// The name of curve index (0-154).
const char* GetMuscleCurveName(int index);
// The index whose name has that id, -1 when none.
int FindMuscleIndex(uint32_t id);
// The position in a group of seven (0-2 translation, 3-6 rotation) for indices 0-41, else -1.
int GetMuscleCurveTQIndex(int index);
float GetVectorCurveValue(const math::float3& v, int k);
float GetXformCurveValue(const math::trsX& x, int k);
// The pose's (or, for 0-6, the motion's) value of curve index; 0 outside 0-154.
float GetMuscleCurveValue(const human::HumanPose& pose, const math::trsX& motion, int index);
// Whether the human part mask covers curve index: the motion always, nothing past 154.
bool GetMuscleCurveInMask(const HumanPartMask& mask, int index);
} // namespace animation
} // namespace velkran
