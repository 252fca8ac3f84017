/*
 * Answers for the overridden controller by passing questions on to it, and swaps its clips through
 * a list of original and override pairs. Forward carries the questions, and a per-thread list
 * stops a chain that loops back. The binding set is built from the forwarded constant and the
 * effective clips, on load or on request; a null m_AnimationSetBindings means there is none yet.
 * Changes of the controller or a clip arrive as messages through the two user links, and
 * Invalidate drops the set and tells the users. SetClip can leave that drop to a later
 * ManualDirty.
 */
#include "Runtime/Animation/AnimatorOverrideController.h"

#include <algorithm>

#include "Runtime/Animation/AnimationSetBinding.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/Transfer/TransferBase.h"

// Lets a pair be transferred as an element of m_Clips. The two strings are the field names handed
// to the transfer, so they have to stay in step with stored data.
template<>
struct SerializeTraits<AnimationClipOverride>
{
    static const char* GetTypeString() { return "AnimationClipOverride"; }
    static constexpr bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(AnimationClipOverride& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_OriginalClip, "m_OriginalClip");
        transfer.Transfer(data.m_OverrideClip, "m_OverrideClip");
    }
};

// Just the controller reference and the pairs are transferred here. The binding set and the user
// links are runtime state, which AwakeFromLoad sets up again.
template<class TransferFunction>
void AnimatorOverrideController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Controller, "m_Controller");
    transfer.Transfer(m_Clips, "m_Clips");
}

TAVLO_IMPLEMENT_MODULE_CLASS_WITH_HOOKS(AnimatorOverrideController, "AnimatorOverrideController", "", 221, kClassNone,
                                        &AnimatorOverrideController::InitializeClass, nullptr, nullptr);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(AnimatorOverrideController)

namespace
{
// The override controllers whose forwarding runs on this thread: stored data may chain them into a
// loop, and one met again answers as without controller.
thread_local std::vector<const AnimatorOverrideController*> t_Forwarding;

// Marks a controller as being visited for the length of a scope. Scopes end in reverse order of
// their start, so the last entry is the scope's own when it pops.
class ForwardingScope
{
public:
    explicit ForwardingScope(const AnimatorOverrideController* controller)
        : m_First(std::find(t_Forwarding.begin(), t_Forwarding.end(), controller) == t_Forwarding.end())
    {
        // A repeated visit adds no entry, and its destructor must then remove none, or it would
        // drop the mark of the outer visit still running.
        if (m_First)
            t_Forwarding.push_back(controller);
    }
    ~ForwardingScope()
    {
        if (m_First)
            t_Forwarding.pop_back();
    }
    // A copy would carry m_First along and pop a second time.
    ForwardingScope(const ForwardingScope&) = delete;
    ForwardingScope& operator=(const ForwardingScope&) = delete;
    bool First() const { return m_First; }

private:
    bool m_First;
};
} // namespace

// Result is deduced from none, so callers give none the exact type they return. For a loop A to B
// to A, a question to A marks A, goes to B, marks B and returns to A, which is marked already and
// answers none; B and A pass that back.
template<class Call, class Result>
Result AnimatorOverrideController::Forward(Call call, Result none) const
{
    // The scope has to outlive the call below, since the nested visits look for this mark.
    const ForwardingScope scope(this);
    RuntimeAnimatorController* controller = m_Controller;
    if (!scope.First() || controller == nullptr)
        return none;
    return call(*controller);
}

void AnimatorOverrideController::InitializeClass()
{
    // A change of the overridden controller or of a clip reaches the Animators through here.
    for (const MessageIdentifier* message :
         {&MessageIdentifier::kDidModifyAnimatorController, &MessageIdentifier::kDidModifyMotion,
          &MessageIdentifier::kDidDeleteMotion})
    {
        // A message with a negative ID is not registered. The cast in the callback relies on the
        // registration being for this very type.
        if (message->messageID >= 0)
            MessageHandler::Get().RegisterMessageCallback(
                TypeOf<AnimatorOverrideController>(), *message,
                [](void* receiver, int, MessageData&)
                { static_cast<AnimatorOverrideController*>(receiver)->Invalidate(); },
                message->parameterType);
    }
}

void AnimatorOverrideController::AwakeFromLoad(AwakeFromLoadMode)
{
    // Unlinked first, so that a repeated load leaves the node with the controller read now and not
    // with an earlier one.
    m_ControllerUser.Clear();
    if (RuntimeAnimatorController* controller = m_Controller)
        controller->AddObjectUser(m_ControllerUser);
    NotifyObjectUsers(MessageIdentifier::kDidModifyAnimatorController);
    if (m_AnimationSetBindings == nullptr)
        BuildAsset();
}

void AnimatorOverrideController::MainThreadCleanup()
{
    // The links go before the set, so that no message from the controller or a clip reaches an
    // object half taken down.
    m_ControllerUser.Clear();
    Super::MainThreadCleanup();
    m_ClipDependencies.Clear();
    ClearAsset();
}

void AnimatorOverrideController::Invalidate()
{
    // In a loop of overrides the news comes round again: it has been passed on already.
    const ForwardingScope scope(this);
    if (!scope.First())
        return;
    // The old set goes before the news, so a user that reacts at once can't pick it up again.
    ClearAsset();
    NotifyObjectUsers(MessageIdentifier::kDidModifyAnimatorController);
}

void AnimatorOverrideController::ClearAsset()
{
    TavloEngine::Animation::DestroyAnimationSetBindings(m_AnimationSetBindings);
    // The null makes a second call harmless to the old set, as when the destructor follows
    // MainThreadCleanup, and makes GetAnimationSetBindings build anew.
    m_AnimationSetBindings = nullptr;
}

void AnimatorOverrideController::BuildAsset()
{
    // Frees a set left from before, which the assignment at the end would otherwise leak.
    ClearAsset();
    const velkran::animation::ControllerConstant* constant = GetAsset();
    if (constant == nullptr)
    {
        // Without a controller that plays, the list has nothing to override.
        m_Clips.clear();
        return;
    }
    // The clips it plays tell it of their changes.
    m_ClipDependencies.Clear();
    for (AnimationClip* clip : GetOverrideClips())
    {
        // An entry is null where a pair has no override.
        if (clip != nullptr)
            clip->AddObjectUser(m_ClipDependencies);
    }
    // These are the effective clips in the controller's order. With an empty list no set is made,
    // the pointer stays null and the next request tries again.
    const std::vector<AnimationClip*> clips = GetAnimationClips();
    if (!clips.empty())
        m_AnimationSetBindings = TavloEngine::Animation::CreateAnimationSetBindings(constant, clips);
}

// Nothing is cached: the constant belongs to the controller at the end of the chain. The cast on
// nullptr gives Forward the pointer type to return.
const velkran::animation::ControllerConstant* AnimatorOverrideController::GetAsset()
{
    return Forward([](RuntimeAnimatorController& controller) { return controller.GetAsset(); },
                   static_cast<const velkran::animation::ControllerConstant*>(nullptr));
}

TavloEngine::Animation::AnimationSetBindings* AnimatorOverrideController::GetAnimationSetBindings()
{
    if (m_AnimationSetBindings == nullptr)
        BuildAsset();
    return m_AnimationSetBindings;
}

core::string AnimatorOverrideController::StringFromID(uint32_t id) const
{
    return Forward([id](RuntimeAnimatorController& controller) { return controller.StringFromID(id); }, core::string());
}

const std::vector<PPtr<MonoBehaviour>>& AnimatorOverrideController::GetBehaviours() const
{
    // Pointers travel through Forward so that the vector is not copied. The qualified call picks
    // the base class's own version as the fallback; an unqualified one would come back to this
    // override.
    return *Forward([](RuntimeAnimatorController& controller) { return &controller.GetBehaviours(); },
                    &RuntimeAnimatorController::GetBehaviours());
}

const StateMachineBehaviourVectorDescription&
AnimatorOverrideController::GetStateMachineBehaviourVectorDescription() const
{
    return *Forward([](RuntimeAnimatorController& controller)
                    { return &controller.GetStateMachineBehaviourVectorDescription(); },
                    &RuntimeAnimatorController::GetStateMachineBehaviourVectorDescription());
}

bool AnimatorOverrideController::HasMultiThreadedStateMachine() const
{
    return Forward([](RuntimeAnimatorController& controller) { return controller.HasMultiThreadedStateMachine(); },
                   false);
}

// The call is virtual: if the overridden controller is itself an override controller, the
// originals seen here are its effective clips.
std::vector<AnimationClip*> AnimatorOverrideController::GetOriginalClips() const
{
    return Forward([](RuntimeAnimatorController& controller) { return controller.GetAnimationClips(); },
                   std::vector<AnimationClip*>());
}

const AnimationClipOverride* AnimatorOverrideController::FindPair(const AnimationClip* original) const
{
    if (original == nullptr)
        return nullptr;
    for (const AnimationClipOverride& pair : m_Clips)
    {
        // Compares IDs, so the stored reference need not be resolved. If two pairs name the same
        // clip, the first one counts.
        if (pair.m_OriginalClip.GetInstanceID() == original->GetInstanceID())
            return &pair;
    }
    return nullptr;
}

AnimationClipOverride* AnimatorOverrideController::FindPair(const AnimationClip* original)
{
    return const_cast<AnimationClipOverride*>(static_cast<const AnimatorOverrideController*>(this)->FindPair(original));
}

// With clips A, B, C and the pairs A to X and B to null, this gives X, B, C, while
// GetOverrideClips gives X, null, C.
std::vector<AnimationClip*> AnimatorOverrideController::GetAnimationClips() const
{
    std::vector<AnimationClip*> clips = GetOriginalClips();
    for (AnimationClip*& clip : clips)
    {
        const AnimationClipOverride* pair = FindPair(clip);
        AnimationClip* replacement = pair != nullptr ? static_cast<AnimationClip*>(pair->m_OverrideClip) : nullptr;
        if (replacement != nullptr)
            clip = replacement;
    }
    return clips;
}

std::vector<AnimationClip*> AnimatorOverrideController::GetOverrideClips() const
{
    std::vector<AnimationClip*> clips = GetOriginalClips();
    for (AnimationClip*& clip : clips)
    {
        if (const AnimationClipOverride* pair = FindPair(clip))
            clip = pair->m_OverrideClip;
    }
    return clips;
}

AnimationClip* AnimatorOverrideController::FindOriginalClip(const std::string& name) const
{
    for (AnimationClip* clip : GetOriginalClips())
    {
        if (clip != nullptr && name == clip->GetName())
            return clip;
    }
    return nullptr;
}

// Guards the clip overloads of GetClip and SetClip, so a clip from elsewhere can't be read through
// them or enter the list. An unknown name arrives here as null and fails too.
bool AnimatorOverrideController::IsOriginalClip(const AnimationClip* clip) const
{
    if (clip == nullptr)
        return false;
    const std::vector<AnimationClip*> originals = GetOriginalClips();
    return std::find(originals.begin(), originals.end(), clip) != originals.end();
}

AnimationClip* AnimatorOverrideController::GetClip(const std::string& name, bool returnEffective) const
{
    return GetClip(FindOriginalClip(name), returnEffective);
}

AnimationClip* AnimatorOverrideController::GetClip(AnimationClip* original, bool returnEffective) const
{
    if (!IsOriginalClip(original))
        return nullptr;
    const AnimationClipOverride* pair = FindPair(original);
    if (pair == nullptr)
        return original;
    AnimationClip* replacement = pair->m_OverrideClip;
    // For a pair whose override is null, returnEffective true gives the original and false gives
    // null.
    return replacement != nullptr || !returnEffective ? replacement : original;
}

void AnimatorOverrideController::SetClip(const std::string& name, AnimationClip* clip, bool clearAsset)
{
    SetClip(FindOriginalClip(name), clip, clearAsset);
}

void AnimatorOverrideController::SetClip(AnimationClip* original, AnimationClip* clip, bool clearAsset)
{
    if (!IsOriginalClip(original))
        return;
    // A null clip keeps the pair with an empty override, so the list doesn't shrink when an
    // override is taken back.
    if (AnimationClipOverride* pair = FindPair(original))
        pair->m_OverrideClip = clip;
    else
        m_Clips.push_back(AnimationClipOverride{PPtr<AnimationClip>(original), PPtr<AnimationClip>(clip)});
    // Without clearing, the set built earlier stays in use until something drops it, which lets a
    // caller change several clips and pay for one rebuild. The users are told either way.
    if (clearAsset)
        ClearAsset();
    NotifyObjectUsers(MessageIdentifier::kDidModifyAnimatorController);
}

void AnimatorOverrideController::SetAnimatorController(RuntimeAnimatorController* controller)
{
    // Checked before anything changes, so a refused controller leaves the old one linked.
    if (controller != nullptr && controller->Is<AnimatorOverrideController>())
    {
        ErrorStringObject(
            Format("Cannot nest AnimatorOverrideController '%s' with '%s'.", controller->GetName(), GetName()).c_str(),
            GetInstanceID());
        return;
    }
    // Setting the same controller again keeps the set and sends no news.
    if (m_Controller == PPtr<RuntimeAnimatorController>(controller))
        return;
    // The node moves from the old controller's users to the new one's; with null it stays
    // unlinked.
    m_ControllerUser.Clear();
    m_Controller = controller;
    if (controller != nullptr)
        controller->AddObjectUser(m_ControllerUser);
    Invalidate();
}

// For A to B to a plain controller C this returns C; for A to B to A it returns null. A controller
// that is no override comes straight back.
RuntimeAnimatorController* AnimatorOverrideController::GetEffectiveController(RuntimeAnimatorController* controller)
{
    // A chain of override controllers is followed as far as it resolves; one met twice (stored data
    // may close a loop) ends it with none.
    std::vector<const AnimatorOverrideController*> met;
    while (controller != nullptr)
    {
        const AnimatorOverrideController* override = dynamic_cast<const AnimatorOverrideController*>(controller);
        if (override == nullptr)
            return controller;
        if (std::find(met.begin(), met.end(), override) != met.end())
            return nullptr;
        met.push_back(override);
        controller = override->m_Controller;
    }
    return nullptr;
}
