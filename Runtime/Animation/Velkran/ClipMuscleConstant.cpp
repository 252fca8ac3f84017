#include "Runtime/Animation/Velkran/ClipMuscleConstant.h"

namespace velkran
{
namespace animation
{
bool IsValidMuscleClip(const ClipMuscleConstant& clip, const char** reason)
{
    if (!IsValidClip(clip.m_Clip, reason))
        return false;
    const int64_t total = int64_t(clip.m_Clip.GetTotalCurveCount());
    for (int32_t index : clip.m_IndexArray)
    {
        if (index < -1 || index >= total)
        {
            if (reason != nullptr)
                *reason = "an entry of its index array names no curve";
            return false;
        }
    }
    // Start and stop values (and a reference pose, when there is one) are looked up by curve.
    if (int64_t(clip.m_ValueArrayDelta.size()) != total)
    {
        if (reason != nullptr)
            *reason = "its start and stop values are not one per curve";
        return false;
    }
    if (!clip.m_ValueArrayReferencePose.empty() && int64_t(clip.m_ValueArrayReferencePose.size()) != total)
    {
        if (reason != nullptr)
            *reason = "its reference pose is not one value per curve";
        return false;
    }
    if (reason != nullptr)
        *reason = nullptr;
    return true;
}
} // namespace animation
} // namespace velkran
