/*
 * Plays legacy clips through a list of AnimationState objects, one for each accepted clip plus
 * clones for queued playback. The list is built on first use, and the calls that start a clip by
 * name go through GetState, which builds it. Play, CrossFade, QueueCrossFade and Blend then work
 * on the states' weights and enabled flags, or add to the queue. The component owns the states
 * through raw pointers, and the queue only borrows them, so deleting a state also has to clear its
 * queue entries. Changes that affect bindings or layers are noted in m_DirtyMask, and while
 * m_Updating is above zero a state is marked rather than deleted.
 */
#include "Runtime/Animation/Animation.h"

#include <algorithm>
#include <climits>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Player/TimeManager.h"

TAVLO_IMPLEMENT_MODULE_CLASS_WITH_HOOKS(Animation, "Animation", "", 111, kClassNone, &Animation::InitializeClass,
                                        nullptr, &Animation::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Animation)

namespace
{
double AnimationCurrentTime()
{
    // Without a time manager the time is 0, so states can still be created.
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

// Holds a reference to the name, so it must not outlive the caller's string; RemoveClip uses it
// within a single call. List entries that resolve to null do not match.
struct RemoveByName : Animation::ShouldRemoveFunctor
{
    explicit RemoveByName(const std::string& clipName) : name(clipName) {}
    bool ShouldRemoveClip(AnimationClip* clip) const override { return clip != nullptr && clip->GetName() == name; }
    bool ShouldRemoveState(const AnimationState& state) const override { return state.GetName() == name; }
    const std::string& name;
};

// States are compared by clip, so a queued clone, which shares its source's clip, matches as well.
// RemoveByName compares the clone's own longer name instead.
struct RemoveByPtr : Animation::ShouldRemoveFunctor
{
    explicit RemoveByPtr(AnimationClip* removed) : clip(removed) {}
    bool ShouldRemoveClip(AnimationClip* candidate) const override { return candidate == clip; }
    bool ShouldRemoveState(const AnimationState& state) const override { return state.GetClip() == clip; }
    AnimationClip* clip;
};

// A wrap mode of 0 means the clip leaves the choice to the component: a clip with 0 under a
// component with 2 gets 2, while a clip with 1 keeps 1.
int ClipWrapModeOr(AnimationClip& clip, int fallback)
{
    return clip.GetWrapMode() != 0 ? clip.GetWrapMode() : fallback;
}
} // namespace

Animation::Animation(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
}

Animation::~Animation()
{
    // Repeats part of MainThreadCleanup. Where that has already run, the state list is empty and
    // nothing is deleted twice.
    AnimationManager::Unlink(*this);
    ClearContainedRenderers();
    for (AnimationState* state : m_AnimationStates)
        delete state;
    m_AnimationStates.clear();
    ReleaseBoundCurves();
    ThreadedCleanup();
}

void Animation::InitializeClass()
{
    AnimationState::InitializeClass();
    AnimationManager::InitializeClass();
}

void Animation::CleanupClass()
{
    AnimationState::CleanupClass();
    AnimationManager::CleanupClass();
}

void Animation::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    ClearContainedRenderers();
    // With no states yet this step is left out, because BuildAnimationStates does the same work
    // once it has created them.
    if (m_CullingType == kCulling_BasedOnRenderers && !m_AnimationStates.empty())
    {
        RecomputeContainedRenderers();
        CheckRendererVisibleState();
    }
    GameObject* gameObject = GetGameObjectPtr();
    // Starting by itself takes one of three load mode bits, the component's flag, an active game
    // object and a playing world. Play builds the states, so they need not exist yet.
    if ((mode & (1 | 4 | 8)) != 0 && m_PlayAutomatically && gameObject != nullptr && gameObject->IsActive() &&
        IsWorldPlaying())
        Play(kStopAll);
}

void Animation::MainThreadCleanup()
{
    // Leaving the manager comes first, so that it holds no component whose states are being
    // deleted.
    RemoveFromManager();
    // The states leave the clips' shared table, and the renderers' event lists lose this component,
    // here: the destructor runs on the batch-delete thread while the main thread links and unlinks
    // other states and renderers go away.
    ClearContainedRenderers();
    for (AnimationState* state : m_AnimationStates)
        delete state;
    m_AnimationStates.clear();
    // These are the copies AddClip made. They go after the states that point at them; the clips in
    // m_Animations that were attached directly are not destroyed.
    for (const PPtr<AnimationClip>& owned : m_OwnedAnimations)
        if (AnimationClip* clip = owned)
            DestroyObjectHighLevel(clip, false);
    m_OwnedAnimations.clear();
    Super::MainThreadCleanup();
}

// The behaviour's own deactivation runs too: here it is what takes a behaviour out of its manager.
void Animation::Deactivate(DeactivateOperation operation)
{
    // The states are only stopped and stay in the list, so their settings survive until the
    // component is active again. The queue is dropped, so nothing that was waiting starts later.
    for (AnimationState* state : m_AnimationStates)
        state->Stop();
    m_Queued.clear();
    // The flag asks for the curves to be bound again after their release. With nothing bound there
    // is nothing to redo.
    if (!m_BoundCurves.empty())
    {
        ReleaseBoundCurves();
        m_DirtyMask |= kRebindDirtyMask;
    }
    Super::Deactivate(operation);
}

void Animation::ReleaseBoundCurves()
{
    m_TargetsChecked = false;
    // Swapping with an empty vector gives the memory back, which clear() alone would not do.
    std::vector<BoundCurveDeprecated>().swap(m_BoundCurves);
    m_AffectedTransforms.clear();
    m_ActiveAnimationStatesSize = 0;
}

// Entries may resolve to null and are passed over. If two clips share a name, the first one is
// returned.
AnimationClip* Animation::GetClipWithNameSerialized(const std::string& name) const
{
    for (const PPtr<AnimationClip>& entry : m_Animations)
    {
        AnimationClip* clip = entry;
        if (clip != nullptr && clip->GetName() == name)
            return clip;
    }
    return nullptr;
}

// Lets callers filter with a single null test: a null clip gives null silently, a clip that is not
// legacy gives null with a warning, and a legacy clip comes straight back.
AnimationClip* Animation::GetClipLegacyWarning(AnimationClip* clip)
{
    if (clip == nullptr || clip->IsLegacy())
        return clip;
    WarningStringObject(Format("The AnimationClip '%s' used by the Animation component '%s' must be marked as Legacy.",
                               clip->GetName(), GetName())
                            .c_str(),
                        clip->GetInstanceID());
    return nullptr;
}

void Animation::BuildAnimationStates()
{
    // This makes the call cheap enough to precede every lookup. It also means that a list once
    // built is not refreshed from m_Animations, so AddClip and RemoveClip have to keep the two in
    // step themselves.
    if (!m_AnimationStates.empty() || m_Animations.empty())
        return;
    // Read once, so that all the states start from the same time.
    const double now = AnimationCurrentTime();
    for (const PPtr<AnimationClip>& entry : m_Animations)
    {
        AnimationClip* clip = GetClipLegacyWarning(entry);
        // A refused clip gets no state, so there can be fewer states than clips and their indices
        // need not agree.
        if (clip == nullptr)
            continue;
        auto* state = new AnimationState();
        state->Init(clip->GetName(), clip, now, ClipWrapModeOr(*clip, m_WrapMode));
        m_AnimationStates.push_back(state);
    }
    if (m_CullingType == kCulling_BasedOnRenderers)
    {
        RecomputeContainedRenderers();
        CheckRendererVisibleState();
    }
    // The new states have no curves bound yet, so a rebind is requested along with joining the
    // manager.
    m_DirtyMask |= kRebindDirtyMask;
    AddToManager();
}

bool Animation::Has(const AnimationState* state) const
{
    // Only addresses are compared and the state itself is not read, so the pointer may belong to
    // another component.
    return std::find(m_AnimationStates.begin(), m_AnimationStates.end(), state) != m_AnimationStates.end();
}

AnimationState* Animation::GetState(const std::string& name)
{
    BuildAnimationStates();
    // Names are not unique; the first state in the list wins. A queued clone is found only under
    // its own full name.
    for (AnimationState* state : m_AnimationStates)
        if (state->GetName() == name)
            return state;
    return nullptr;
}

AnimationState* Animation::GetState(AnimationClip* clip)
{
    BuildAnimationStates();
    for (AnimationState* state : m_AnimationStates)
        if (state->GetClip() == clip)
            return state;
    return nullptr;
}

AnimationState* Animation::GetState(AnimationState* state)
{
    BuildAnimationStates();
    return Has(state) ? state : nullptr;
}

void Animation::ErrorWrongState(const std::string& name)
{
    ErrorStringObject(Format("The animation state %s could not be played because it couldn't be found!\nPlease attach "
                             "an animation clip with the name '%s' or call this function only for existing animations.",
                             name.c_str(), name.c_str())
                          .c_str(),
                      GetInstanceID());
}

void Animation::ErrorNotAttached(const AnimationState& state)
{
    ErrorStringObject(Format("The animation state %s could not be played because it is not attached to the animation "
                             "component!\nYou have to provide an animation state that is attached to the same "
                             "animation component.",
                             state.GetName().c_str())
                          .c_str(),
                      GetInstanceID());
}

void Animation::DeleteState(size_t index)
{
    AnimationState* state = m_AnimationStates[index];
    // The state leaves both the list and the queue before it is deleted, so neither is left with a
    // dangling pointer. The queue may hold it because queued clones live in both.
    m_AnimationStates.erase(m_AnimationStates.begin() + std::ptrdiff_t(index));
    m_Queued.erase(std::remove_if(m_Queued.begin(), m_Queued.end(),
                                  [state](const QueuedAnimation& queued) { return queued.state == state; }),
                   m_Queued.end());
    delete state;
    m_DirtyMask |= kLayersDirtyMask;
    // The count of active states no longer fits the shortened list, so it is reset as it is when
    // the curves are released.
    m_ActiveAnimationStatesSize = 0;
}

void Animation::DeleteOrMark(size_t index)
{
    // While the component updates, a state (maybe the one whose events fire) is only marked: the
    // update deletes it between states.
    if (m_Updating > 0)
    {
        m_AnimationStates[index]->MarkToBeDestroyed();
        m_AnimationStates[index]->Stop();
        m_AnimationStates[index]->MarkToBeDestroyed();
        m_DirtyMask |= kRebindDirtyMask;
        return;
    }
    DeleteState(index);
}

void Animation::AddClip(AnimationClip& clip)
{
    // The extreme frame numbers stand for "not cut", and the name is the clip's own, so the clip
    // is attached directly without a copy.
    AddClip(clip, clip.GetName(), INT_MIN, INT_MAX, false);
}

void Animation::AddClip(AnimationClip& source, const std::string& newName, int firstFrame, int lastFrame,
                        bool addLoopFrame)
{
    if (GetClipLegacyWarning(&source) == nullptr)
        return;
    AnimationClip* clip = &source;
    // Either limit on its own makes a cut, and so does the request for a loop frame.
    const bool cut = firstFrame != INT_MIN || lastFrame != INT_MAX || addLoopFrame;
    // A new name or a cut range would alter the source, which others may use, so the change is
    // made to a copy that this component owns.
    if (cut || newName != source.GetName())
    {
        auto* copy = static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
        CopySerialized(source, *copy);
        copy->SetName(newName.c_str());
        if (cut)
        {
            // The copy takes over everything from the source, then loses its curves so that
            // ClipAnimation can fill in just the range.
            copy->ClearCurves();
            const float rate = source.GetSampleRate();
            // Frames become seconds through the sample rate: frames 30 to 60 at 30 per second give
            // 1.0 to 2.0.
            ClipAnimation(source, *copy, float(firstFrame) / rate, float(lastFrame) / rate, addLoopFrame);
        }
        const PPtr<AnimationClip> owned(copy);
        // The owned clips stay sorted by instance ID, which the binary search relies on, and each
        // is held once.
        auto at = std::lower_bound(m_OwnedAnimations.begin(), m_OwnedAnimations.end(), owned,
                                   [](const PPtr<AnimationClip>& a, const PPtr<AnimationClip>& b)
                                   { return a.GetInstanceID() < b.GetInstanceID(); });
        if (at == m_OwnedAnimations.end() || *at != owned)
            m_OwnedAnimations.insert(at, owned);
        clip = copy;
    }
    bool replaced = false;
    // A clip of the same name is replaced in its place, so the order of the list stays the same;
    // only the first match is changed.
    for (PPtr<AnimationClip>& entry : m_Animations)
    {
        AnimationClip* existing = entry;
        if (existing != nullptr && existing->GetName() == newName)
        {
            entry = clip;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        m_Animations.push_back(clip);
    // With no states built, the next BuildAnimationStates picks the clip up from the list.
    if (m_AnimationStates.empty())
        return;
    m_DirtyMask |= kRebindDirtyMask;
    // The loop ends right after the removal, because deleting shifts the indices. During an update
    // the old state is only marked, so it stays in the list beside its replacement for a while.
    for (size_t i = 0; i < m_AnimationStates.size(); ++i)
        if (m_AnimationStates[i]->GetName() == newName)
        {
            DeleteOrMark(i);
            break;
        }
    auto* state = new AnimationState();
    state->Init(newName, clip, AnimationCurrentTime(), ClipWrapModeOr(*clip, m_WrapMode));
    m_AnimationStates.push_back(state);
}

void Animation::RemoveClip(AnimationClip& clip)
{
    // The temporary functor lives until the call returns, which is as long as it is needed.
    RemoveClip(RemoveByPtr(&clip));
}

void Animation::RemoveClip(const std::string& name)
{
    RemoveClip(RemoveByName(name));
}

void Animation::RemoveClip(const ShouldRemoveFunctor& functor)
{
    bool erased = false;
    // Going backwards means an erase shifts only the entries already visited.
    for (size_t i = m_Animations.size(); i-- > 0;)
        if (functor.ShouldRemoveClip(m_Animations[i]))
        {
            m_Animations.erase(m_Animations.begin() + std::ptrdiff_t(i));
            erased = true;
        }
    // States are considered only when a clip was really taken off the list, so an unknown name
    // changes nothing.
    if (!erased)
        return;
    // Backwards again, since DeleteOrMark may shorten the list. States already marked for
    // destruction are passed over.
    for (size_t i = m_AnimationStates.size(); i-- > 0;)
        if (!m_AnimationStates[i]->ShouldDestroy() && functor.ShouldRemoveState(*m_AnimationStates[i]))
            DeleteOrMark(i);
    m_DirtyMask |= kRebindDirtyMask;
}

bool Animation::Play(int playMode)
{
    // Without a default clip the answer is false and nothing is logged. With one, it must also be
    // among the attached clips, since only those have states.
    AnimationClip* clip = m_Animation;
    if (clip == nullptr)
        return false;
    BuildAnimationStates();
    AnimationState* state = nullptr;
    for (AnimationState* candidate : m_AnimationStates)
        if (candidate->GetClip() == clip)
        {
            state = candidate;
            break;
        }
    if (state == nullptr)
    {
        DebugStringToFile("Default clip could not be found in attached animations list.", 0, "", __LINE__, kLogModeLog,
                          GetInstanceID());
        return false;
    }
    Play(*state, playMode);
    return true;
}

bool Animation::Play(const std::string& name, int playMode)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        ErrorWrongState(name);
        return true;
    }
    // Queued play waits its turn in the queue with no fade. The other modes start at once as a
    // cross fade of length 0.
    if (playMode == kPlayQueuedDeprecated)
        QueueCrossFade(*state, 0.0f, 0, kStopSameLayer);
    else
        CrossFade(*state, 0.0f, playMode, true);
    return true;
}

bool Animation::Play(AnimationState& state, int playMode)
{
    if (playMode == kPlayQueuedDeprecated)
        return QueueCrossFade(state, 0.0f, 0, kStopSameLayer) != nullptr;
    return CrossFade(state, 0.0f, playMode, true);
}

void Animation::CrossFade(const std::string& name, float fadeLength, int playMode)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        ErrorWrongState(name);
        return;
    }
    CrossFade(*state, fadeLength, playMode, true);
}

bool Animation::CrossFade(AnimationState& given, float fadeLength, int playMode, bool stopQueued)
{
    // Without kStopAll only the layer of the given state is touched, so animations on other layers
    // play on.
    const bool all = (playMode & kStopAll) != 0;
    const int layer = given.GetLayer();
    bool found = false;
    for (AnimationState* state : m_AnimationStates)
    {
        if (!all && state->GetLayer() != layer)
            continue;
        if (state == &given)
        {
            state->SetEnabled(true);
            // Fades no longer than the minimum are done at once. Play passes 0, so its state jumps
            // to weight 1 while the others in reach are stopped and set to 0.
            if (fadeLength > AnimationState::kMinFadeLength)
                state->SetWeightTarget(1.0f, fadeLength, false);
            else
                state->SetWeightTargetImmediate(1.0f, false);
            state->SetupFadeout(fadeLength);
            found = true;
        }
        else if (fadeLength > AnimationState::kMinFadeLength)
            state->SetWeightTarget(0.0f, fadeLength, true);
        else
        {
            state->Stop();
            state->SetWeight(0.0f);
        }
    }
    if (stopQueued)
    {
        // The index moves on only when nothing was erased, so the entry that slides into the gap
        // is not missed.
        for (size_t i = 0; i < m_Queued.size();)
        {
            AnimationState* clone = m_Queued[i].state;
            if (all || clone->GetLayer() == layer)
            {
                // A clone dropped from the queue stays in m_AnimationStates, so it is marked for
                // destruction and not deleted on the spot.
                clone->SetDestroyWhenStopped();
                clone->Stop();
                clone->MarkToBeDestroyed();
                m_Queued.erase(m_Queued.begin() + std::ptrdiff_t(i));
            }
            else
                ++i;
        }
    }
    // This is known only after the loop, so when the state turns out not to be attached the other
    // states in reach have already been faded or stopped.
    if (!found)
    {
        ErrorNotAttached(given);
        return false;
    }
    return true;
}

AnimationState* Animation::QueueCrossFade(const std::string& name, float fadeLength, int queueMode, int playMode)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        ErrorWrongState(name);
        return nullptr;
    }
    return QueueCrossFade(*state, fadeLength, queueMode, playMode);
}

AnimationState* Animation::QueueCrossFade(AnimationState& state, float fadeLength, int queueMode, int playMode)
{
    // Playing a clone lets the original carry on, and the same animation can be queued several
    // times. Null means the state is not one of this component's.
    AnimationState* clone = CloneAnimation(&state);
    if (clone == nullptr)
    {
        ErrorNotAttached(state);
        return nullptr;
    }
    clone->SetDestroyWhenStopped();
    // A mode other than 0 starts the clone now. It is not in the queue, so the clearing of queued
    // entries in CrossFade does not hit it.
    if (queueMode != 0)
        CrossFade(*clone, fadeLength, playMode, true);
    else
    {
        QueuedAnimation queued;
        queued.mode = playMode;
        queued.fadeTime = fadeLength;
        // The queue only borrows the clone, which m_AnimationStates owns. The fade time and play
        // mode are stored for when its turn comes.
        queued.state = clone;
        m_Queued.push_back(queued);
    }
    return clone;
}

AnimationState* Animation::CloneAnimation(AnimationState* state)
{
    BuildAnimationStates();
    if (state == nullptr || !Has(state))
        return nullptr;
    auto* clone = new AnimationState();
    // A clone of "Walk" is called "Walk - Queued Clone", so a lookup of "Walk" does not return it.
    clone->Init(state->GetName() + " - Queued Clone", state->GetClip(), AnimationCurrentTime(), state->GetWrapMode(),
                true);
    // The parent name is how Stop and IsPlaying find the clone under the name its caller knows.
    clone->SetParentName(state->GetName());
    clone->SetLayer(state->GetLayer());
    // The curves are taken from the source state, so the clone starts with a clean mask and the
    // component flags only its layers, not a full rebind.
    clone->SetClonedCurves(*state);
    clone->SetDirtyMask(0);
    m_AnimationStates.push_back(clone);
    m_DirtyMask |= kLayersDirtyMask;
    return clone;
}

void Animation::Blend(const std::string& name, float targetWeight, float fadeLength)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        ErrorWrongState(name);
        return;
    }
    Blend(*state, targetWeight, fadeLength);
}

void Animation::Blend(AnimationState& given, float targetWeight, float fadeLength)
{
    bool found = false;
    // Unlike CrossFade, only the given state changes. The others keep their weights, so several
    // can be mixed on one layer.
    for (AnimationState* state : m_AnimationStates)
        if (state == &given)
        {
            state->SetEnabled(true);
            state->SetWeightTarget(targetWeight, fadeLength, false);
            state->SetupFadeout(fadeLength);
            found = true;
        }
    if (!found)
        ErrorNotAttached(given);
}

void Animation::Stop()
{
    for (AnimationState* state : m_AnimationStates)
        state->Stop();
    // Without this, entries still waiting in the queue could start after the stop.
    m_Queued.clear();
}

void Animation::Stop(const std::string& name)
{
    // A clone is compared by its parent's name, so stopping "Walk" also stops "Walk - Queued
    // Clone".
    for (AnimationState* state : m_AnimationStates)
        if ((state->IsClone() ? state->GetParentName() : state->GetName()) == name)
            state->Stop();
    // Entries still waiting for the same animation go too; those of other animations keep their
    // place in the queue.
    m_Queued.erase(std::remove_if(m_Queued.begin(), m_Queued.end(),
                                  [&name](const QueuedAnimation& queued)
                                  { return queued.state->GetParentName() == name; }),
                   m_Queued.end());
}

void Animation::Rewind()
{
    // Only the time is set. A playing state plays on from the start, and a stopped one stays
    // stopped.
    for (AnimationState* state : m_AnimationStates)
        state->SetTime(0.0f);
}

void Animation::Rewind(const std::string& name)
{
    // Just the first state of that name is rewound, and clones, having other names, keep their
    // time.
    for (AnimationState* state : m_AnimationStates)
        if (state->GetName() == name)
        {
            state->SetTime(0.0f);
            return;
        }
}

bool Animation::IsPlaying()
{
    // The states are not built for this question: where none exist, none can be enabled. Being
    // enabled is what counts, whatever the weight.
    for (AnimationState* state : m_AnimationStates)
        if (state->GetEnabled())
            return true;
    return false;
}

bool Animation::IsPlaying(const std::string& name)
{
    BuildAnimationStates();
    bool first = true;
    for (AnimationState* state : m_AnimationStates)
    {
        // Only the first state of that name is tested. If it is disabled the search goes on for
        // clones, so "Walk" counts as playing while an enabled "Walk - Queued Clone" is.
        if (first && state->GetName() == name)
        {
            if (state->GetEnabled())
                return true;
            first = false;
        }
        if (state->IsClone() && state->GetParentName() == name && state->GetEnabled())
            return true;
    }
    return false;
}

bool Animation::IsPlayingLayer(int layer)
{
    for (AnimationState* state : m_AnimationStates)
        if (state->GetEnabled() && state->GetLayer() == layer)
            return true;
    return false;
}

void Animation::SyncLayer(int layer)
{
    // The layers stay sorted and without duplicates: adding 2 to {0, 3} gives {0, 2, 3}, and
    // adding it again changes nothing.
    auto at = std::lower_bound(m_SyncedLayers.begin(), m_SyncedLayers.end(), layer);
    if (at == m_SyncedLayers.end() || *at != layer)
        m_SyncedLayers.insert(at, layer);
}

void Animation::SetWrapMode(int mode)
{
    m_WrapMode = mode;
    // States that already exist take the new mode even where their clip has its own. States
    // created later ask ClipWrapModeOr, which prefers the clip's mode.
    for (AnimationState* state : m_AnimationStates)
        state->SetWrapMode(mode);
}
