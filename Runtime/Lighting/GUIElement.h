#pragma once
// GUIElement (persistent class 133, abstract): a legacy screen-space GUI element placed by its
// transform in viewport units (the GUI texture; the GUI text of the text subsystem). Every enabled
// element on an active game object is in the one process-wide element registry of the GUI layers:
// enabling and disabling only queue the change, which takes effect when a camera's GUI layer next
// renders. Main thread only.
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Objects/Behaviour.h"

class ShaderPassContext;

class GUIElement : public Behaviour
{
    TAVLO_DECLARE_OBJECT(GUIElement, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    GUIElement(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    ~GUIElement() override { ThreadedCleanup(); }

    // Queue this element's entry into (or exit from) the registry.
    void AddToManager() override;
    void RemoveFromManager() override;

    // Draws the element for a camera whose pixel rectangle is cameraRect.
    virtual void RenderGUIElement(const Rectf& cameraRect, ShaderPassContext& context) = 0;
    // The element's rectangle for a camera rectangle, in the pixel space of HitTest's position.
    virtual Rectf GetScreenRect(const Rectf& cameraRect) = 0;

    // Left and bottom edges inside, right and top edges outside.
    bool HitTest(const Vector2f& position, const Rectf& cameraRect);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }

protected:
    void ThreadedCleanup() {}
};
