#pragma once
// The base of every particle module (its stored "enabled" flag).
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Persistence/Transfer/TransferBase.h"

struct ParticleSystemModule
{
    explicit ParticleSystemModule(bool enabledByDefault = false) : enabled(enabledByDefault) {}

    bool GetEnabled() const { return enabled; }
    void SetEnabled(bool value) { enabled = value; }
    void CheckConsistency() {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
    }

    bool enabled;
};

// The speeds of a by-speed module's range mapped onto the curve's or gradient's time: range.x to 0,
// range.y to 1, clamped (a range of no width, written past the load's check, reads the start).
struct ParticleSpeedMapping
{
    explicit ParticleSpeedMapping(const Vector2f& range) : scale(1.0F / (range.y - range.x)), offset(-range.x * scale)
    {
    }
    float Time(float speed) const
    {
        const float t = speed * scale + offset;
        return t >= 0.0F ? (t < 1.0F ? t : 1.0F) : 0.0F;
    }
    float scale;
    float offset;
};
