#include "Runtime/Animation/RuntimeAnimatorController.h"

#include <zlib.h>

#include "Runtime/Animation/AnimationSetBinding.h"
#include "Runtime/Animation/Velkran/ControllerConstantTransfer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/Transfer/TransferBase.h"

template<>
struct SerializeTraits<AnimatorController::StateKey>
{
    static const char* GetTypeString() { return "StateKey"; }
    static constexpr bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(AnimatorController::StateKey& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_StateID, "m_StateID");
        transfer.Transfer(data.m_LayerIndex, "m_LayerIndex");
    }
};

template<>
struct SerializeTraits<AnimatorController::StateRange>
{
    static const char* GetTypeString() { return "StateRange"; }
    static constexpr bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(AnimatorController::StateRange& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_StartIndex, "m_StartIndex");
        transfer.Transfer(data.m_Count, "m_Count");
    }
};

template<>
struct SerializeTraits<AnimatorController::StateMachineBehaviourVectorDescription>
{
    static const char* GetTypeString() { return "StateMachineBehaviourVectorDescription"; }
    static constexpr bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(AnimatorController::StateMachineBehaviourVectorDescription& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_StateMachineBehaviourRanges, "m_StateMachineBehaviourRanges");
        transfer.Transfer(data.m_StateMachineBehaviourIndices, "m_StateMachineBehaviourIndices");
    }
};

template<class TransferFunction>
void AnimatorController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Align();
    transfer.Transfer(m_ControllerSize, "m_ControllerSize");
    if (m_Controller == nullptr)
        m_Controller = std::make_unique<velkran::animation::ControllerConstant>();
    transfer.Transfer(*m_Controller, "m_Controller");
    transfer.Transfer(m_TOS, "m_TOS");
    transfer.Transfer(m_AnimationClips, "m_AnimationClips");
    transfer.Transfer(m_StateMachineBehaviourVectorDescription, "m_StateMachineBehaviourVectorDescription");
    transfer.Transfer(m_StateMachineBehaviours, "m_StateMachineBehaviours");
    transfer.Transfer(m_MultiThreadedStateMachine, "m_MultiThreadedStateMachine", TransferMetaFlags(1));
    transfer.Align();
    if (transfer.IsReading())
    {
        m_BuiltFromClips = false;
        CheckReadConstant(TransferReadFailed(transfer));
    }
}

TAVLO_IMPLEMENT_MODULE_CLASS(RuntimeAnimatorController, "RuntimeAnimatorController", "", 93, kClassAbstract);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(RuntimeAnimatorController)
TAVLO_IMPLEMENT_MODULE_CLASS_WITH_HOOKS(AnimatorController, "AnimatorController", "", 91, kClassNone,
                                        &AnimatorController::InitializeClass, nullptr, nullptr);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(AnimatorController)

void AnimatorController::CheckReadConstant(bool readFailed)
{
    const char* reason = readFailed ? "its stored data is cut short or corrupt" : nullptr;
    if (reason == nullptr)
        velkran::animation::IsValidStoredControllerConstant(*m_Controller, m_AnimationClips.size(), &reason);
    if (reason == nullptr)
    {
        const auto& description = m_StateMachineBehaviourVectorDescription;
        for (const auto& [key, range] : description.m_StateMachineBehaviourRanges)
        {
            if (uint64_t(range.m_StartIndex) + range.m_Count > description.m_StateMachineBehaviourIndices.size())
                reason = "a state's behaviours lie outside its behaviour index list";
        }
    }
    if (reason == nullptr)
        return;
    ErrorStringObject(
        Format("The Animator Controller '%s' cannot be played (%s): it plays nothing", GetName(), reason).c_str(),
        GetInstanceID());
    *m_Controller = velkran::animation::ControllerConstant();
    m_StateMachineBehaviourVectorDescription = StateMachineBehaviourVectorDescription();
}

void AnimatorController::AwakeFromLoad(AwakeFromLoadMode)
{
    // The value set is made for the loaded clips when first asked for.
    ClearAsset();
    RegisterAnimationClips();
}

core::string AnimatorController::StringFromID(uint32_t id) const
{
    const auto found = m_TOS.lower_bound(id);
    return found != m_TOS.end() && found->first == id ? found->second : core::string();
}

std::vector<PPtr<MonoBehaviour>> AnimatorController::GetBehaviours(MonoClass* klass) const
{
    std::vector<PPtr<MonoBehaviour>> found;
    MonoClass* behaviourClass = GetCoreScriptingClasses().stateMachineBehaviour;
    if (!scripting_class_is_subclass_of(klass, behaviourClass))
    {
        ErrorStringObject(
            Format("'%s' is not a sub class of '%s'", klass != nullptr ? scripting_class_get_name(klass) : "",
                   behaviourClass != nullptr ? scripting_class_get_name(behaviourClass) : "StateMachineBehaviour")
                .c_str(),
            GetInstanceID());
        return found;
    }
    for (const PPtr<MonoBehaviour>& entry : GetBehaviours())
    {
        MonoBehaviour* behaviour = entry.GetInstanceID() != 0 ? static_cast<MonoBehaviour*>(entry) : nullptr;
        MonoClass* own = behaviour != nullptr ? behaviour->GetClass() : nullptr;
        if (own != nullptr && (own == klass || scripting_class_is_subclass_of(own, klass)))
            found.push_back(entry);
    }
    return found;
}

const std::vector<PPtr<MonoBehaviour>>& RuntimeAnimatorController::GetBehaviours() const
{
    static const std::vector<PPtr<MonoBehaviour>> s_None;
    return s_None;
}

const StateMachineBehaviourVectorDescription&
RuntimeAnimatorController::GetStateMachineBehaviourVectorDescription() const
{
    static const StateMachineBehaviourVectorDescription s_None;
    return s_None;
}

void RuntimeAnimatorController::MainThreadCleanup()
{
    NotifyObjectUsers(MessageIdentifier::kDidModifyAnimatorController);
    m_ObjectUsers.Clear();
    Super::MainThreadCleanup();
}

void AnimatorController::InitializeClass()
{
    for (const MessageIdentifier* message :
         {&MessageIdentifier::kDidModifyMotion, &MessageIdentifier::kDidDeleteMotion})
    {
        if (message->messageID >= 0)
            MessageHandler::Get().RegisterMessageCallback(
                TypeOf<AnimatorController>(), *message,
                [](void* receiver, int, MessageData&) { static_cast<AnimatorController*>(receiver)->OnClipChanged(); },
                message->parameterType);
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
        velkran::animation::BuildCustomController(hash, nullptr));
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

void AnimatorController::OnInvalidateAnimatorController()
{
    NotifyObjectUsers(MessageIdentifier::kDidModifyAnimatorController);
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
    // Its clips' curves named like its parameters drive them.
    if (m_AnimationSetBindings == nullptr && !m_AnimationClips.empty())
    {
        const velkran::animation::ControllerConstant* constant = GetAsset();
        m_AnimationSetBindings = TavloEngine::Animation::CreateAnimationSetBindings(
            GetAnimationClips(), 1, constant != nullptr ? constant->m_Values.get() : nullptr);
    }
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
