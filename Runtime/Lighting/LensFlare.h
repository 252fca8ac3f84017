#pragma once
// LensFlare: makes its game object a flare source without a light. While enabled on an active game
// object it holds a slot in the flare manager and keeps it up to date: the asset, colour,
// brightness, fade speed, the layers whose colliders do not hide it, and the position (or, for a
// directional source, the forward axis). Main thread only.
//
// FlareLayer: makes its camera draw flares; while enabled on an active game object the camera
// holds a visibility record in the flare manager. It remembers that camera, so that its removal
// erases the record it made.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

class Camera;
class Flare;

class LensFlare : public Behaviour
{
    TAVLO_DECLARE_OBJECT(LensFlare, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    LensFlare(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    ~LensFlare() override { ThreadedCleanup(); }

    static void InitializeClass();

    // Clear white, brightness 1, fade speed 3, ignoring layers 1 and 2, not directional; the asset stays.
    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void TransformChanged();
    // Pushes the component's state into its slot.
    void UpdateFlare();

    int GetFlareInstanceID() const { return m_Flare.GetInstanceID(); }
    void SetFlare(int flareInstanceID);
    float GetBrightness() const { return m_Brightness; }
    void SetBrightness(float brightness);
    float GetFadeSpeed() const { return m_FadeSpeed; }
    void SetFadeSpeed(float speed);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color);
    uint32_t GetIgnoreLayers() const { return m_IgnoreLayers; }
    bool GetDirectional() const { return m_Directional; }
    // The slot in the flare manager, -1 without one.
    int GetHandle() const { return m_FlareHandle; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

protected:
    void ThreadedCleanup() {}

private:
    PPtr<Flare> m_Flare;
    ColorRGBAf m_Color = ColorRGBAf(1.0F, 1.0F, 1.0F, 0.0F);
    float m_Brightness = 1.0F;
    float m_FadeSpeed = 3.0F;
    uint32_t m_IgnoreLayers = 6;
    int m_FlareHandle = -1;
    bool m_Directional = false;
};

class FlareLayer : public Behaviour
{
    TAVLO_DECLARE_OBJECT(FlareLayer, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    FlareLayer(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    ~FlareLayer() override { ThreadedCleanup(); }

    // Install and withdraw the cameras' flare hook.
    static void InitializeClass();
    static void CleanupClass();

    void AddToManager() override;
    void RemoveFromManager() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }

protected:
    void ThreadedCleanup() {}

private:
    // The camera whose record this layer made; null while it holds none.
    const Camera* m_Camera = nullptr;
};
