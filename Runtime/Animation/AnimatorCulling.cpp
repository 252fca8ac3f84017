/*
 * Tracks whether any renderer at or below the Animator's object is visible, and pauses or resumes
 * the bound playable to match. A hierarchy walk lists the renderers by instance ID and registers
 * one callback on each; their events then update m_Visible through SetVisibleRenderers, which also
 * catches the pose up when the Animator comes into view. The list and the registrations must
 * change together, so a rescan starts by clearing both.
 */
#include "Runtime/Animation/Animator.h"

#include <algorithm>

#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Renderers/Renderer.h"

void Animator::SetCullingMode(int mode)
{
    if (mode == m_CullingMode)
        return;
    // Stored before the rescan, which reads it to decide whether renderers are tracked at all.
    m_CullingMode = mode;
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
        InitializeVisibilityCulling();
    SyncPlayStateToCulling();
}

void Animator::InitializeVisibilityCulling()
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return;
    // Without this a second scan would list and register every renderer twice. It also runs for
    // kCullingNone, which then needs no events because m_Visible stays true.
    ClearContainedRenderers();
    if (m_CullingMode == kCullingNone)
    {
        m_Visible = true;
        return;
    }
    if (Transform* transform = GetGameObject().QueryComponent<Transform>())
        RecomputeContainedRenderersRecurse(*transform);
    m_Visible = IsAnyRendererVisible();
}

void Animator::RecomputeContainedRenderersRecurse(Transform& transform)
{
    if (transform.GetGameObjectPtr() != nullptr)
        if (Renderer* renderer = transform.GetGameObject().QueryComponent<Renderer>())
        {
            m_ContainedRenderers.push_back(renderer->GetInstanceID());
            renderer->AddEvent(&Animator::AnimatorVisibilityCallback, this);
        }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        RecomputeContainedRenderersRecurse(transform.GetChild(i));
}

bool Animator::IsAnyRendererVisible() const
{
    // IDs are resolved on each pass, so one whose object is gone is skipped instead of leaving a
    // dangling pointer.
    for (int id : m_ContainedRenderers)
        if (const Renderer* renderer = dynamic_cast<Renderer*>(Object::IDToPointer(id)))
            if (renderer->IsInScene() && renderer->IsVisibleInScene())
                return true;
    return false;
}

void Animator::RemoveContainedRenderer(int instanceID)
{
    const auto found = std::find(m_ContainedRenderers.begin(), m_ContainedRenderers.end(), instanceID);
    if (found == m_ContainedRenderers.end())
        return;
    *found = m_ContainedRenderers.back();
    // The last entry has filled the gap, so order is not kept: removing 5 from {5, 8, 9} leaves
    // {9, 8}.
    m_ContainedRenderers.pop_back();
}

void Animator::ClearContainedRenderers()
{
    for (int id : m_ContainedRenderers)
        if (Renderer* renderer = dynamic_cast<Renderer*>(Object::IDToPointer(id)))
            renderer->RemoveEvent(&Animator::AnimatorVisibilityCallback, this);
    m_ContainedRenderers.clear();
}

void Animator::AnimatorVisibilityCallback(void* animator, void* renderer, int event)
{
    Animator& self = *static_cast<Animator*>(animator);
    switch (event)
    {
    case kRendererBecameVisible:
        self.SetVisibleRenderers(true);
        break;
    case kRendererBecameInvisible:
        // One renderer going out of view does not hide the Animator while another is still seen,
        // so the whole list is asked again.
        self.SetVisibleRenderers(self.IsAnyRendererVisible());
        break;
    case kWillDestroyObject:
        self.RemoveContainedRenderer(static_cast<Object*>(renderer)->GetInstanceID());
        break;
    default:
        break;
    }
}

void Animator::OnComponentAdded(void* receiver, int, MessageData& data)
{
    Animator& self = *static_cast<Animator*>(receiver);
    const Tavlo::Component* added = data.GetData<Tavlo::Component*>();
    // The whole hierarchy is scanned again, which also refreshes m_Visible.
    if (dynamic_cast<const Renderer*>(added) != nullptr && self.GetGameObjectPtr() != nullptr &&
        self.GetGameObject().IsActive())
        self.InitializeVisibilityCulling();
}

void Animator::SyncPlayStateToCulling()
{
    if (Playable* bound = GetPlaying().GetPlayable())
        bound->SetPlayState(IsCulledAndPaused() ? kPlayStatePaused : kPlayStatePlaying);
}

void Animator::SetVisibleRenderers(bool visible)
{
    // Taken before m_Visible is overwritten; a second renderer appearing while one is already
    // visible triggers no catch-up.
    const bool becameVisible = visible && !m_Visible;
    m_Visible = visible;
    if (!IsWorldPlaying())
        return;
    if (becameVisible)
    {
        const TimeManager* time = GetTimeManagerPtr();
        const float delta = time != nullptr ? time->GetDeltaTime() : 0.0f;
        // With time stopped nothing is caught up; the next change syncs the play state.
        if (delta == 0.0f || GetPlayableController() == nullptr)
            return;
        if (Prepare())
        {
            // Read before the flag is set below, which would make it true every time. When false,
            // EvaluateNow skips the graph update and events and only runs the IK pass, for a
            // human, and the write.
            const bool fk = m_CullingMode == kCullingPause || IsFirstEvaluation();
            SetFirstEvaluation(true);
            if (m_ControllerPlayable != nullptr)
            {
                GetPlayableController()->Tick(delta);
                EvaluateNow(delta, fk);
            }
        }
    }
    SyncPlayStateToCulling();
}
