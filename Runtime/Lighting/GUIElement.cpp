/*
 * Turns the enabling and disabling of a GUI element into queued registry changes, and tests points
 * against the rectangle its subclass reports.
 */
#include "Runtime/Lighting/GUIElement.h"

#include "Runtime/Lighting/GUILayer.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"

TAVLO_IMPLEMENT_CLASS(GUIElement, "GUIElement", "", 133, kClassAbstract);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(GUIElement)

void GUIElement::AddToManager()
{
    // The identifier is queued, not the pointer, so an element destroyed before the replay leaves
    // nothing dangling.
    GUILayer::QueueElementChange(true, GetInstanceID());
}

void GUIElement::RemoveFromManager()
{
    GUILayer::QueueElementChange(false, GetInstanceID());
}

bool GUIElement::HitTest(const Vector2f& position, const Rectf& cameraRect)
{
    const Rectf r = GetScreenRect(cameraRect);
    return r.x <= position.x && position.x < r.x + r.width && r.y <= position.y && position.y < r.y + r.height;
}
