#pragma once
// LensFlare: a component that draws a flare asset's elements where its position shows on screen,
// with its own colour, brightness and fade speed. Main thread only.
//
// Least real so far: there is no flare manager yet, so a flare has no entry there (handle -1),
// draws nothing, and its setters only store the value.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

class Flare;

class LensFlare : public Behaviour
{
    TAVLO_DECLARE_OBJECT(LensFlare, Behaviour)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    LensFlare(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    ~LensFlare() override { ThreadedCleanup(); }

    void AddToManager() override {}
    void RemoveFromManager() override {}

    int GetFlareInstanceID() const { return m_Flare.GetInstanceID(); }
    void SetFlare(int flareInstanceID);
    float GetBrightness() const { return m_Brightness; }
    void SetBrightness(float brightness);
    float GetFadeSpeed() const { return m_FadeSpeed; }
    void SetFadeSpeed(float speed);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color);
    // The entry in the flare manager, -1 without one.
    int GetHandle() const { return m_Handle; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }

protected:
    void ThreadedCleanup() {}

private:
    PPtr<Flare> m_Flare;
    ColorRGBAf m_Color = ColorRGBAf(1.0F, 1.0F, 1.0F, 0.0F);
    float m_Brightness = 1.0F;
    float m_FadeSpeed = 3.0F;
    int m_Handle = -1;
};
