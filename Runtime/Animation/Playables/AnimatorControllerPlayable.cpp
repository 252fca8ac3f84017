#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"

#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/PlayableController.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Core/Memory/MemoryMacros.h"

AnimatorControllerPlayable::AnimatorControllerPlayable() = default;

AnimatorControllerPlayable::~AnimatorControllerPlayable()
{
    ClearGraph();
}

void AnimatorControllerPlayable::ClearGraph()
{
    if (m_StatePlayable == nullptr)
        return;
    Playable::Disconnect(this, 0);
    // The director deletes nodes at its next stage, after their handles were made invalid.
    GetDirectorManager().ScheduleForDestruction(m_StatePlayable);
    m_StatePlayable = nullptr;
}

void AnimatorControllerPlayable::SetAnimatorController(RuntimeAnimatorController* controller)
{
    ClearGraph();
    m_Controller = controller;
    m_StateTime = 0.0f;
    if (controller == nullptr)
        return;
    // The default state of the one layer plays the first clip.
    const std::vector<AnimationClip*> clips = controller->GetAnimationClips();
    m_StatePlayable = TAVLO_NEW(AnimationClipPlayable, kMemDirector)(clips.empty() ? nullptr : clips[0], 0);
    Playable::Connect(m_StatePlayable, this, 0, 0);
    SetInputWeight(0, 1.0f);
}

void AnimatorControllerPlayable::UpdateGraph(float deltaTime)
{
    if (!IsInitialized())
        return;
    m_StateTime += deltaTime * m_Speed;
    if (m_StatePlayable != nullptr)
        m_StatePlayable->SetTime(double(m_StateTime));
}

void AnimatorControllerPlayable::PrepareFrame(const FrameData& frame, Playable*)
{
    // The binding's first preparation (frame 0) only starts the machine.
    if (frame.m_FrameID != 0)
        UpdateGraph(float(frame.m_Time - frame.m_LastTime));
}

void AnimatorControllerPlayable::GetAnimationClips(std::vector<AnimationClip*>& clips) const
{
    if (m_StatePlayable != nullptr)
        m_StatePlayable->GetAnimationClips(clips);
}
