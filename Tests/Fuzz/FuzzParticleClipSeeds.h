#pragma once
// A clip seed for the asset harnesses whose curves animate particle system properties by path: float
// curves of the particle system's class on paths its modules list (and one they do not), and the
// muscle clip's bindings of the particle properties' own kind with their paths' CRC-32.
#include <cstring>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Velkran/Clip.h"
#include "Runtime/Animation/Velkran/ClipMuscleConstant.h"
#include "Runtime/Core/Hashing/CRC32.h"

namespace fuzz
{
inline void FillParticlePropertyClip(AnimationClip& clip)
{
    static const char* const kPaths[3] = {"EmissionModule.rateOverTime.scalar", "InitialModule.startColor.maxColor.r",
                                          "VelocityModule.w.scalar"};
    AnimationClip::ClipBindingConstant bindings;
    velkran::animation::ClipDraft curves;
    velkran::animation::DenseClipDraft& dense = curves.m_DenseClip;
    dense.m_FrameCount = 3;
    dense.m_CurveCount = 3;
    dense.m_SampleRate = 2.0F;
    dense.m_SampleArray = {10.0F, 0.0F, 1.0F, 50.0F, 300.7F, -2.5F, 90.0F, -1.0F, 1e30F};
    auto muscle = velkran::animation::MuscleClipBlob();
    for (int i = 0; i < 3; ++i)
    {
        AnimationClip::FloatCurve value;
        value.path = "Emitter";
        value.attribute = kPaths[i];
        value.classID = 198;
        value.curve.AddKey(Keyframe(0.0F, dense.m_SampleArray[size_t(i)]));
        value.curve.AddKey(Keyframe(1.0F, dense.m_SampleArray[size_t(6 + i)]));
        clip.GetFloatCurves().push_back(value);
        bindings.genericBindings.push_back({0u, CRC32(kPaths[i], strlen(kPaths[i])), 0, 198, 27, 0});
        muscle->m_ValueArrayDelta.PushBack(muscle.Allocator(),
                                           {dense.m_SampleArray[size_t(i)], dense.m_SampleArray[size_t(6 + i)]});
    }
    muscle.SetClip(curves);
    muscle->m_StopTime = 1.0F;
    clip.SetMuscleClip(std::move(muscle), 1024, bindings);
}
} // namespace fuzz
