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
    if (reason != nullptr)
        *reason = nullptr;
    return true;
}
} // namespace animation
} // namespace velkran
