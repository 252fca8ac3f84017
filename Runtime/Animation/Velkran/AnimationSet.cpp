#include "Runtime/Animation/Velkran/AnimationSet.h"

namespace velkran
{
namespace animation
{
namespace
{
void RunsOf(const std::vector<int16_t>& index, int count, std::vector<CurveRun>& runs)
{
    runs.clear();
    for (size_t i = 0; i < index.size(); ++i)
    {
        if (index[i] < 0)
            continue;
        if (!runs.empty())
        {
            CurveRun& last = runs.back();
            if (last.m_Value + last.m_Length == i && last.m_Curve + int32_t(last.m_Length) * count == index[i])
            {
                ++last.m_Length;
                continue;
            }
        }
        runs.push_back(CurveRun{uint32_t(i), index[i], 1});
    }
}
} // namespace

void BuildCurveRuns(AnimationSetClip& record)
{
    RunsOf(record.m_PositionIndex, 3, record.m_PositionRuns);
    RunsOf(record.m_QuaternionIndex, 4, record.m_QuaternionRuns);
    RunsOf(record.m_ScaleIndex, 3, record.m_ScaleRuns);
    RunsOf(record.m_FloatIndex, 1, record.m_FloatRuns);
    record.m_HasCurveRuns = true;
}
} // namespace animation
} // namespace velkran
