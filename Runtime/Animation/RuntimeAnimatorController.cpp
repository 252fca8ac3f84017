#include "Runtime/Animation/RuntimeAnimatorController.h"

#include <zlib.h>

#include "Runtime/Animation/AnimationSetBinding.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"

TAVLO_IMPLEMENT_CLASS(RuntimeAnimatorController, "RuntimeAnimatorController", "", 93, kClassAbstract);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(RuntimeAnimatorController)
TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(AnimatorController, "AnimatorController", "", 91, kClassNone,
                                 &AnimatorController::InitializeClass, nullptr, nullptr);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(AnimatorController)

void RuntimeAnimatorController::MainThreadCleanup()
{
    NotifyObjectUsers(MessageIdentifier::kDidModifyAnimatorController);
    m_ObjectUsers.Clear();
    Super::MainThreadCleanup();
}

void AnimatorController::InitializeClass()
{
    for (const MessageIdentifier* message : {&MessageIdentifier::kDidModifyMotion, &MessageIdentifier::kDidDeleteMotion})
    {
        if (message->messageID >= 0)
            MessageHandler::Get().RegisterMessageCallback(
                TypeOf<AnimatorController>(), *message, [](void* receiver, int, MessageData&)
                { static_cast<AnimatorController*>(receiver)->OnClipChanged(); }, message->parameterType);
    }
}

void AnimatorController::SetAnimationClips(const std::vector<AnimationClip*>& clips)
{
    ClearAsset();
    m_AnimationClips.assign(clips.begin(), clips.end());
    m_BuiltFromClips = true;
    BuildConstantFromClips();
    RegisterAnimationClips();
    NotifyObjectUsers(MessageIdentifier::kDidModifyAnimatorController);
}

void AnimatorController::BuildConstantFromClips()
{
    m_Controller.reset();
    const std::vector<AnimationClip*> clips = GetAnimationClips();
    if (clips.empty() || clips[0] == nullptr)
        return;
    const std::string name = clips[0]->GetName();
    const uint32_t hash = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(name.data()), uInt(name.size())));
    m_Controller = std::make_unique<velkran::animation::ControllerConstant>(
        velkran::animation::BuildCustomController(hash, clips[0]->GetAverageDuration(), nullptr));
}

void AnimatorController::SetAsset(const velkran::animation::ControllerConstant& constant)
{
    ClearAsset();
    m_BuiltFromClips = false;
    m_Controller = std::make_unique<velkran::animation::ControllerConstant>(constant);
    NotifyObjectUsers(MessageIdentifier::kDidModifyAnimatorController);
}

void AnimatorController::RegisterAnimationClips()
{
    m_ClipDependencies.Clear();
    for (const PPtr<AnimationClip>& reference : m_AnimationClips)
    {
        if (AnimationClip* clip = reference)
            clip->AddObjectUser(m_ClipDependencies);
    }
}

void AnimatorController::OnClipChanged()
{
    ClearAsset();
    // A constant made from the clips follows their durations; one given whole stays.
    if (m_BuiltFromClips)
        BuildConstantFromClips();
    NotifyObjectUsers(MessageIdentifier::kDidModifyAnimatorController);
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
    // The users hear of it (in the base) before the value set they point into goes.
    Super::MainThreadCleanup();
    m_ClipDependencies.Clear();
    ClearAsset();
}
