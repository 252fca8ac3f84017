#include "Runtime/Animation/RuntimeAnimatorController.h"

#include "Runtime/Animation/AnimationSetBinding.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"

TAVLO_IMPLEMENT_CLASS(RuntimeAnimatorController, "RuntimeAnimatorController", "", 93, kClassAbstract);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(RuntimeAnimatorController)
TAVLO_IMPLEMENT_CLASS(AnimatorController, "AnimatorController", "", 91, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(AnimatorController)

void RuntimeAnimatorController::MainThreadCleanup()
{
    m_ObjectUsers.Clear();
    Super::MainThreadCleanup();
}

void AnimatorController::SetAnimationClips(const std::vector<AnimationClip*>& clips)
{
    ClearAsset();
    m_AnimationClips.assign(clips.begin(), clips.end());
}

std::vector<AnimationClip*> AnimatorController::GetAnimationClips() const
{
    std::vector<AnimationClip*> clips;
    clips.reserve(m_AnimationClips.size());
    for (const PPtr<AnimationClip>& clip : m_AnimationClips)
        clips.push_back(clip);
    return clips;
}

TavloEngine::Animation::AnimationSetBindings* AnimatorController::GetAnimationSetBindings()
{
    if (m_AnimationSetBindings == nullptr && !m_AnimationClips.empty())
        m_AnimationSetBindings = TavloEngine::Animation::CreateAnimationSetBindings(GetAnimationClips(), 1, nullptr);
    return m_AnimationSetBindings;
}

void AnimatorController::ClearAsset()
{
    TavloEngine::Animation::DestroyAnimationSetBindings(m_AnimationSetBindings);
    m_AnimationSetBindings = nullptr;
}

void AnimatorController::MainThreadCleanup()
{
    ClearAsset();
    Super::MainThreadCleanup();
}
