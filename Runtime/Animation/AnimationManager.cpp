/*
 * Updates the listed legacy Animation components once per fixed step or frame, and decides which
 * components are listed. The player loop calls the manager, which walks the list for the current
 * kind of step; each component then syncs layers, advances its states, starts queued fades and
 * samples at most once. The lists are linked through the components themselves, so a component is
 * in one list at a time and moving it means unlinking it first. Renderer events feed the
 * visibility flag, which in play mode adds or removes the component again.
 */
#include "Runtime/Animation/AnimationManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationStateNetworkProvider.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Renderers/Renderer.h"

namespace
{
// Null before InitializeClass and after CleanupClass, which is why the component functions test it
// before they reach for a list.
AnimationManager* s_AnimationManager = nullptr;

// Both player loop slots point here; Update itself finds out which of the two lists is due.
void LegacyAnimationUpdate()
{
    if (IsWorldPlayingThisFrame() && s_AnimationManager != nullptr)
        s_AnimationManager->Update();
}

double ManagerTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

bool InsideFixedStep()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr && time->IsUsingFixedTimeStep();
}
} // namespace

// The types' start-up may run again without their clean-up (tests do): the manager is made once.
void AnimationManager::InitializeClass()
{
    if (s_AnimationManager == nullptr)
        s_AnimationManager = new AnimationManager();
    // Outside the guard on purpose of effect: a repeated start-up sets the callbacks again even
    // when the manager already exists.
    InstallPlayerLoopCallbacks();
    InitializeAnimationStateNetworkProvider();
}

void AnimationManager::CleanupClass()
{
    // The callbacks go first, so the player loop has no way in while the manager is deleted.
    RemovePlayerLoopCallbacks();
    delete s_AnimationManager;
    s_AnimationManager = nullptr;
    CleanupAnimationStateNetworkProvider();
}

void AnimationManager::InstallPlayerLoopCallbacks()
{
    gPlayerLoopCallbacks.FixedUpdateLegacyFixedAnimationUpdate = &LegacyAnimationUpdate;
    gPlayerLoopCallbacks.PreLateUpdateLegacyAnimationUpdate = &LegacyAnimationUpdate;
}

void AnimationManager::RemovePlayerLoopCallbacks()
{
    gPlayerLoopCallbacks.FixedUpdateLegacyFixedAnimationUpdate = nullptr;
    gPlayerLoopCallbacks.PreLateUpdateLegacyAnimationUpdate = nullptr;
}

// Dereferences without a test, so it may be called only between InitializeClass and CleanupClass.
// GetAnimationManagerPtr gives null outside that span.
AnimationManager& GetAnimationManager()
{
    return *s_AnimationManager;
}

AnimationManager* GetAnimationManagerPtr()
{
    return s_AnimationManager;
}

// Unlinking first makes this a move: a component from another list changes over, and one already
// in this list goes to its end. The list owns nothing, it only links.
void AnimationManager::Append(AnimationList& list, Animation& animation)
{
    Unlink(animation);
    animation.m_ManagerList = &list;
    animation.m_ListPrev = list.tail;
    animation.m_ListNext = nullptr;
    if (list.tail != nullptr)
        list.tail->m_ListNext = &animation;
    else
        list.head = &animation;
    list.tail = &animation;
}

void AnimationManager::Unlink(Animation& animation)
{
    // The component remembers its list, so the right head and tail are mended without the caller
    // naming it. For an unlisted component this does nothing, which allows repeated calls.
    AnimationList* list = animation.m_ManagerList;
    if (list == nullptr)
        return;
    if (animation.m_ListPrev != nullptr)
        animation.m_ListPrev->m_ListNext = animation.m_ListNext;
    else
        list->head = animation.m_ListNext;
    if (animation.m_ListNext != nullptr)
        animation.m_ListNext->m_ListPrev = animation.m_ListPrev;
    else
        list->tail = animation.m_ListPrev;
    animation.m_ManagerList = nullptr;
    animation.m_ListPrev = animation.m_ListNext = nullptr;
}

void AnimationManager::Update()
{
    const double time = ManagerTime();
    AnimationList& list = InsideFixedStep() ? m_Fixed : m_Update;
    // Every component listed now goes to a pass list; each is put back at the end of its list
    // before its turn, so one that leaves (or moves) during the pass is no longer in the pass list.
    AnimationList pass = list;
    for (Animation* a = pass.head; a != nullptr; a = a->m_ListNext)
        a->m_ManagerList = &pass;
    // Emptied so that it can be refilled in order. A component added by a handler lands here and
    // is not visited by this pass.
    list = AnimationList();
    while (pass.head != nullptr)
    {
        Animation& animation = *pass.head;
        // Appending also unlinks from the pass, which is what advances the loop. With A, B, C
        // listed, A moves over and updates; if it removes B, the pass holds just C.
        Append(list, animation);
        animation.UpdateAnimation(time);
    }
}

// ---- the component's side

bool Animation::IsInFixedList() const
{
    return s_AnimationManager != nullptr && m_ManagerList == &s_AnimationManager->GetFixedList();
}

void Animation::AddToManager()
{
    if (s_AnimationManager == nullptr)
        return;
    // Membership is worked out afresh: the component is taken out first, so any early return below
    // leaves it unlisted. Calling this can therefore remove as well as add.
    AnimationManager::Unlink(*this);
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    if (IsWorldPlaying())
    {
        // In play mode a component needs to be enabled, to have at least one state, and to be
        // visible or set to animate regardless. Outside play mode an active game object is enough.
        if (!GetEnabled() || !(m_Visible || m_CullingType == kCulling_AlwaysAnimate) || m_AnimationStates.empty())
            return;
        AnimationManager::Append(
            m_AnimatePhysics ? s_AnimationManager->GetFixedList() : s_AnimationManager->GetUpdateList(), *this);
    }
    else
        AnimationManager::Append(s_AnimationManager->GetUpdateList(), *this);
}

void Animation::RemoveFromManager()
{
    AnimationManager::Unlink(*this);
}

void Animation::SetAnimatePhysics(bool value)
{
    m_AnimatePhysics = value;
    // An unlisted component only stores the flag, which AddToManager reads when it next picks a
    // list.
    if (m_ManagerList != nullptr && s_AnimationManager != nullptr)
        AnimationManager::Append(value ? s_AnimationManager->GetFixedList() : s_AnimationManager->GetUpdateList(),
                                 *this);
}

void Animation::SetCullingType(int type)
{
    // Types 2 and 3 are both stored as the renderer-based mode, so the branches below have one
    // case to handle.
    const int newType = (type == 2 || type == 3) ? kCulling_BasedOnRenderers : type;
    // The old mode is undone before the new one is set up, so setting the same mode again rebuilds
    // it. The new type must be stored before AddToManager, which reads it.
    if (m_CullingType == kCulling_AlwaysAnimate)
        RemoveFromManager();
    else if (m_CullingType == kCulling_BasedOnRenderers)
        ClearContainedRenderers();
    m_CullingType = newType;
    if (newType == kCulling_AlwaysAnimate)
    {
        if (m_ManagerList == nullptr)
            AddToManager();
    }
    else if (newType == kCulling_BasedOnRenderers && !m_AnimationStates.empty())
    {
        // The renderers must be collected before the check, which derives visibility from that
        // list.
        RecomputeContainedRenderers();
        CheckRendererVisibleState();
    }
}

void Animation::UpdateAnimation(double time)
{
    // A counter rather than a flag, so nested updates balance.
    ++m_Updating;
    // Runs over a copy, so a change to the member cannot upset the loop. Syncing comes before the
    // states advance, so they move on from a common phase.
    for (int layer : std::vector<int>(m_SyncedLayers))
        SyncLayerTime(layer);
    std::vector<AnimationState*> stopped;
    bool needsSampling = false;
    for (size_t i = 0; i < m_AnimationStates.size();)
    {
        AnimationState* state = m_AnimationStates[i];
        if (state->GetEnabled() && state->UpdateAnimationState(time, *this) && !state->ShouldDestroy())
            stopped.push_back(state);
        // The handlers may have changed the list: find the state again.
        if (i >= m_AnimationStates.size() || m_AnimationStates[i] != state)
        {
            // If the state is gone, i stays where it is, since another state may now occupy that
            // slot.
            auto at = std::find(m_AnimationStates.begin(), m_AnimationStates.end(), state);
            if (at == m_AnimationStates.end())
                continue;
            i = size_t(at - m_AnimationStates.begin());
        }
        if (state->GetClip() != nullptr && state->GetEnabled() && state->GetWeight() > AnimationState::kWeightThreshold)
            needsSampling = true;
        // Taken over before a possible deletion, so the changes of a state about to go still
        // count, and cleared so they are not reported twice.
        m_DirtyMask |= state->GetDirtyMask();
        state->ClearDirtyMask();
        if (state->ShouldDestroy())
        {
            // A deleted state must leave the stopped list too, or the loops after the queue would
            // use a dangling pointer. The index is not advanced, so whatever is at i after the
            // deletion gets its turn.
            stopped.erase(std::remove(stopped.begin(), stopped.end(), state), stopped.end());
            DeleteState(i);
            continue;
        }
        ++i;
    }
    bool started = false;
    // Runs after the states have advanced, so the remaining times it measures are current. A fade
    // that starts forces a sample even if no state asked for one.
    UpdateQueuedAnimations(started);
    needsSampling |= started;
    if (!stopped.empty())
    {
        // Stopped states are set up just for this sample and must be cleaned up right after it.
        for (AnimationState* state : stopped)
            state->SetupUnstoppedState();
        SampleInternal();
        for (AnimationState* state : stopped)
            state->CleanupUnstoppedState();
    }
    else if (needsSampling)
        SampleInternal();
    --m_Updating;
}

// Averages phase and speed, as fractions of length, by weight. Lengths 1 and 2, weights 0.5 each
// and both times at 0.5 give phases 0.5 and 0.25, mean 0.375, so the times become 0.375 and 0.75.
void Animation::SyncLayerTime(int layer)
{
    float weights = 0.0f, speeds = 0.0f, times = 0.0f;
    for (AnimationState* state : m_AnimationStates)
    {
        if (!state->GetEnabled() || state->GetLayer() != layer)
            continue;
        const float w = std::max(state->GetWeight(), 0.0f);
        const float length = state->GetLength();
        weights += w;
        speeds += state->GetSpeed() / length * w;
        times += state->GetTime() / length * w;
    }
    // Avoids dividing by a total weight near zero; the layer then keeps its times.
    if (weights <= AnimationState::kWeightThreshold)
        return;
    // A second pass, because the averages must be complete before any state is changed. Enabled
    // states of zero weight are aligned too, though they did not contribute.
    for (AnimationState* state : m_AnimationStates)
    {
        if (!state->GetEnabled() || state->GetLayer() != layer)
            continue;
        const float length = state->GetLength();
        state->SetSyncedSpeed(speeds / weights * length);
        state->SetTime(times / weights * length);
    }
}

// Starts a queued animation once the longest remaining time it waits for fits into its fade. With
// an end at 2.0, a time of 1.75 and a fade of 0.3, the 0.25 left is enough.
void Animation::UpdateQueuedAnimations(bool& started)
{
    // Negative means not yet measured. The helper returns zero or more, so the two cannot be
    // confused.
    float layerMax = -1.0f, allMax = -1.0f;
    int layerOfMax = 0;
    const auto remaining = [this](bool all, int layer)
    {
        float result = 0.0f;
        for (AnimationState* state : m_AnimationStates)
        {
            if (!state->GetEnabled() || (!all && state->GetLayer() != layer))
                continue;
            const int mode = state->GetWrapMode();
            // Other wrap modes have no end, so while such a state is enabled the entries waiting
            // on it do not start. With no enabled state the result is 0.
            const float left = (mode == kWrapModeDefault || mode == kWrapModeOnce)
                                   ? state->GetRange().second - state->GetTime()
                                   : std::numeric_limits<float>::infinity();
            result = std::max(result, left);
        }
        return result;
    };
    for (size_t i = 0; i < m_Queued.size();)
    {
        const QueuedAnimation queued = m_Queued[i];
        const int layer = queued.state->GetLayer();
        float maximum;
        // A stop-all entry waits for the states of every layer, any other only for those of its
        // own.
        if ((queued.mode & kStopAll) != 0)
        {
            if (allMax < 0.0f)
                allMax = remaining(true, 0);
            maximum = allMax;
        }
        else
        {
            if (layerMax < 0.0f || layerOfMax != layer)
            {
                layerMax = remaining(false, layer);
                layerOfMax = layer;
            }
            maximum = layerMax;
        }
        if (maximum <= queued.fadeTime)
        {
            CrossFade(*queued.state, queued.fadeTime, queued.mode, false);
            m_Queued.erase(m_Queued.begin() + std::ptrdiff_t(i));
            started = true;
            // The fade may have changed what is playing, so the next entry must be measured anew.
            // The index stays, since erasing moved that entry into this slot.
            layerMax = allMax = -1.0f;
        }
        else
            ++i;
    }
}

// ---- visibility

void AnimationVisibilityCallback(void* userData, void* sender, int event)
{
    // The user data is the component that registered itself in RecomputeContainedRenderersRecurse.
    auto* animation = static_cast<Animation*>(userData);
    switch (event)
    {
    // One visible renderer is enough, so the others are not asked.
    case 0:
        animation->m_Visible = true;
        if (IsWorldPlaying())
            animation->ReregisterAndUpdate();
        break;
    // Other renderers may still be visible, so all are checked before the flag drops.
    case 1:
        animation->CheckRendererVisibleState();
        break;
    case 2:
        // The sender leaves the list first, so the check that follows does not query it.
        animation->RemoveContainedRenderer(static_cast<Renderer*>(sender));
        animation->CheckRendererVisibleState();
        break;
    default:
        break;
    }
}

void Animation::ReregisterAndUpdate()
{
    const bool wasListed = m_ManagerList != nullptr;
    AddToManager();
    // Updates at once only when the component has just become listed, so it need not wait for the
    // manager's next pass with an old pose. One that was already listed gets no extra update.
    if (!wasListed && m_ManagerList != nullptr)
        UpdateAnimation(ManagerTime());
}

void Animation::SetVisible(bool visible)
{
    m_Visible = visible;
    if (IsWorldPlaying())
        ReregisterAndUpdate();
}

void Animation::CheckRendererVisibleState()
{
    // With no renderers collected the result is false, which in play mode unlists a component that
    // is culled by renderers.
    bool visible = false;
    for (Renderer* renderer : m_ContainedRenderers)
        visible = visible || renderer->IsVisibleInScene();
    m_Visible = visible;
    if (IsWorldPlaying())
        ReregisterAndUpdate();
}

void Animation::ClearContainedRenderers()
{
    // Removal needs the same function and pointer pair as registration, and must happen before the
    // list is cleared, as the list is the only record here of where the component registered.
    for (Renderer* renderer : m_ContainedRenderers)
        renderer->RemoveEvent(&AnimationVisibilityCallback, this);
    m_ContainedRenderers.clear();
}

void Animation::RemoveContainedRenderer(Renderer* renderer)
{
    for (size_t i = 0; i < m_ContainedRenderers.size(); ++i)
        if (m_ContainedRenderers[i] == renderer)
        {
            // Fills the gap with the last entry; order does not matter, since visibility asks
            // whether any is visible.
            m_ContainedRenderers[i] = m_ContainedRenderers.back();
            m_ContainedRenderers.pop_back();
            return;
        }
}

void Animation::RecomputeContainedRenderers()
{
    // Without this a second run would register the callback twice. Visibility is not refreshed
    // here, so SetCullingType checks it afterwards.
    ClearContainedRenderers();
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    if (transform != nullptr)
        RecomputeContainedRenderersRecurse(*transform);
}

void Animation::RecomputeContainedRenderersRecurse(Transform& transform)
{
    // Goes depth first and takes what a single renderer query returns for each game object, the
    // root included; objects without one are still searched for children.
    if (Renderer* renderer = transform.GetGameObject().QueryComponent<Renderer>())
    {
        m_ContainedRenderers.push_back(renderer);
        renderer->AddEvent(&AnimationVisibilityCallback, this);
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        RecomputeContainedRenderersRecurse(transform.GetChild(i));
}
