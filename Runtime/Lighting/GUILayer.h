#pragma once
// GUILayer (persistent class 92): the camera component that draws every enabled GUI element whose
// layer the camera sees over the camera's image, and answers which element lies under a screen
// point. The elements live in one process-wide registry, ordered by instance identifier, whose
// changes are queued by the elements and replayed in order at the start of each RenderGUILayer.
// Main thread only; the registry is not locked.
#include <cstdint>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Objects/Behaviour.h"

class GUIElement;
class ShaderPassContext;

class GUILayer : public Behaviour
{
    TAVLO_DECLARE_OBJECT(GUILayer, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    GUILayer(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    ~GUILayer() override { ThreadedCleanup(); }

    static void InitializeClass();
    static void CleanupClass();

    void AddToManager() override {}
    void RemoveFromManager() override {}

    // Called by the camera after the scene: replays the queued changes, then draws the elements on
    // layers in cullingMask, lower local z first.
    void RenderGUILayer(const Rectf& cameraRect, unsigned cullingMask, ShaderPassContext& context);
    // The element under a screen position (null for none): the hit element of greatest local z,
    // among equal z the lowest instance identifier; layer 2 is never hit, and queued changes are
    // not replayed first.
    GUIElement* HitTest(const Vector2f& screenPosition);

    // The registry, for the elements and the tests.
    static void QueueElementChange(bool add, int32_t instanceID);
    static void ApplyQueuedElementChanges();
    static size_t GetRegisteredElementCount();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }

protected:
    void ThreadedCleanup() {}
};
