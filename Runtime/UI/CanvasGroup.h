#pragma once
// UI::CanvasGroup: one alpha and two switches for a whole branch of the user interface. The group
// stores its values and tells the branch ("OnCanvasGroupChanged") when one changes; canvas renderers
// and canvases multiply the alphas themselves (CalculateNestedAlpha). Main thread only.
#include "Runtime/Objects/Behaviour.h"

class Transform;

namespace UI
{
class CanvasGroup : public Behaviour
{
    TAVLO_DECLARE_OBJECT(CanvasGroup, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    CanvasGroup(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    ~CanvasGroup() override { ThreadedCleanup(); }

    // The parent-changed and children-changed handlers.
    static void InitializeClass();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void AddToManager() override { SendCanvasGroupChangedAlways(); }
    void RemoveFromManager() override { SendCanvasGroupChangedAlways(); }

    float GetAlpha() const { return m_Alpha; }
    bool GetInteractable() const { return m_Interactable; }
    bool GetBlocksRaycasts() const { return m_BlocksRaycasts; }
    bool GetIgnoreParentGroups() const { return m_IgnoreParentGroups; }
    // Unchanged values do nothing; a new alpha is clamped to [0, 1] (a NaN is stored as 0).
    void SetAlpha(float alpha);
    void SetInteractable(bool value);
    void SetBlocksRaycasts(bool value);
    void SetIgnoreParentGroups(bool value);

    // Broadcast to the group's game object and everything below it: only while enabled and active,
    // or, for the second, while active whatever the enabled state.
    void SendCanvasGroupChanged();
    void SendCanvasGroupChangedAlways();

protected:
    void ThreadedCleanup() {}

private:
    void Announce();

    float m_Alpha = 1.0F;
    bool m_Interactable = true;
    bool m_BlocksRaycasts = true;
    bool m_IgnoreParentGroups = false;
};

// The product of the alphas of the enabled groups from transform up to, not including, stopAt (the
// root when null), times parentAlpha; the walk ends after the first group that ignores its parent
// groups, whose product is returned without parentAlpha.
float CalculateNestedAlpha(Transform& transform, Transform* stopAt, float parentAlpha);
} // namespace UI
