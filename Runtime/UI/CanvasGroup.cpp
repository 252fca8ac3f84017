/*
 * Holds a group's alpha and input flags and tells the transform branch when they change. Setters
 * and hierarchy messages go through SendCanvasGroupChanged, which needs the group enabled; loading
 * goes straight to SendCanvasGroupChangedAlways; both end in Announce. CalculateNestedAlpha is the
 * reading side, multiplying the groups found on the way up.
 */
#include "Runtime/UI/CanvasGroup.h"

#include <cmath>

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(UI::CanvasGroup, "CanvasGroup", "UI", 225, kClassSealed,
                                 &UI::CanvasGroup::InitializeClass, nullptr, nullptr);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(UI::CanvasGroup)

namespace UI
{
namespace
{
// Awake modes: loaded from a file, and instantiated or made by code.
constexpr int kAwakeLoadedFromFile = 1;
constexpr int kAwakeInstantiatedOrCreated = 4;

float ClampAlpha(float alpha)
{
    // A NaN compares false both ways; it is taken as fully transparent rather than passed on.
    if (!(alpha > 0.0F))
        return 0.0F;
    return alpha < 1.0F ? alpha : 1.0F;
}

// The static cast holds because InitializeClass registers this callback for CanvasGroup only.
void OnBranchChanged(void* receiver, int, MessageData&)
{
    static_cast<CanvasGroup*>(receiver)->SendCanvasGroupChanged();
}
} // namespace

void CanvasGroup::InitializeClass()
{
    // Hosts that bring the classes up before the messages are numbered register again once they are.
    if (MessageIdentifier::kTransformParentChanged.messageID < 0)
        return;
    MessageHandler& handler = MessageHandler::Get();
    handler.RegisterMessageCallback(TypeOf<CanvasGroup>(), MessageIdentifier::kTransformParentChanged, &OnBranchChanged,
                                    nullptr);
    handler.RegisterMessageCallback(TypeOf<CanvasGroup>(), MessageIdentifier::kTransformChildrenChanged,
                                    &OnBranchChanged, nullptr);
}

template<class TransferFunction>
void CanvasGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Order and names are the stored format; changing either affects data already saved.
    transfer.Transfer(m_Alpha, "m_Alpha");
    transfer.Transfer(m_Interactable, "m_Interactable");
    transfer.Transfer(m_BlocksRaycasts, "m_BlocksRaycasts");
    transfer.Transfer(m_IgnoreParentGroups, "m_IgnoreParentGroups");
    transfer.Align();
}

void CanvasGroup::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    const int both = kAwakeLoadedFromFile | kAwakeInstantiatedOrCreated;
    // Skipped only when both bits are set: modes 1 and 4 announce, 5 does not. The enabled test is
    // bypassed, so a disabled group is announced too.
    if ((mode & both) != both)
        SendCanvasGroupChangedAlways();
}

void CanvasGroup::CheckConsistency()
{
    Super::CheckConsistency();
    // Loaded values do not pass through SetAlpha, so the range is enforced here as well.
    m_Alpha = ClampAlpha(m_Alpha);
}

void CanvasGroup::SetAlpha(float alpha)
{
    // Compares the raw argument, before clamping: with 1 stored, setting 2 stores 1 again and
    // still announces.
    if (alpha == m_Alpha)
        return;
    m_Alpha = ClampAlpha(alpha);
    SendCanvasGroupChanged();
}

void CanvasGroup::SetInteractable(bool value)
{
    if (value == m_Interactable)
        return;
    m_Interactable = value;
    SendCanvasGroupChanged();
}

void CanvasGroup::SetBlocksRaycasts(bool value)
{
    if (value == m_BlocksRaycasts)
        return;
    m_BlocksRaycasts = value;
    SendCanvasGroupChanged();
}

void CanvasGroup::SetIgnoreParentGroups(bool value)
{
    if (value == m_IgnoreParentGroups)
        return;
    m_IgnoreParentGroups = value;
    SendCanvasGroupChanged();
}

void CanvasGroup::SendCanvasGroupChanged()
{
    if (GetEnabled())
        SendCanvasGroupChangedAlways();
}

void CanvasGroup::SendCanvasGroupChangedAlways()
{
    // An inactive group, or one without a game object, stays silent.
    if (GetGameObjectPtr() != nullptr && IsActive())
        Announce();
}

void CanvasGroup::Announce()
{
    Transform* transform = GetGameObject().QueryComponentTransform();
    if (transform == nullptr)
        return;
    MessageData data;
    transform->BroadcastMessageAny(MessageIdentifier::kCanvasGroupChanged, data);
}

// Walks from the transform up to, but not including, stopAt, multiplying enabled groups. Groups of
// 0.5 and 0.8 under a parentAlpha of 0.5 give 0.5 * 0.8 * 0.5 = 0.2. If stopAt is the transform
// itself, the result is parentAlpha.
float CalculateNestedAlpha(Transform& transform, Transform* stopAt, float parentAlpha)
{
    float alpha = 1.0F;
    for (Transform* at = &transform; at != nullptr && at != stopAt; at = at->GetParent())
    {
        // A loaded transform may have no game object: it holds no group.
        GameObject* go = at->GetGameObjectPtr();
        for (int i = 0; go != nullptr && i < go->GetComponentCount(); ++i)
        {
            CanvasGroup* group = dynamic_pptr_cast<CanvasGroup>(go->GetComponentPtrAtIndex(i));
            if (group == nullptr || !group->GetEnabled())
                continue;
            alpha *= group->GetAlpha();
            // Leaves out everything further up, parentAlpha included: if the 0.5 group ignores its
            // parents, the result is 0.5. Its own alpha is already multiplied in.
            if (group->GetIgnoreParentGroups())
                return alpha;
        }
    }
    return alpha * parentAlpha;
}
} // namespace UI
