#pragma once
// Turns a stream of raw pointer events into the per-frame touch list scripts read: up to 32 touches
// with stable finger identifiers, per-frame phases, deltas and tap counts. The touch source of
// platforms whose system reports raw pointers; the desktop players carry it but make no instance.
// Main thread.
#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"

// The record handed to scripts, copied as one block.
struct Touch
{
    int32_t fingerId;
    Vector2f position;
    Vector2f rawPosition;
    Vector2f positionDelta;
    float timeDelta;
    int32_t tapCount;
    int32_t phase;
    int32_t type;
    float pressure;
    float maximumPossiblePressure;
    float radius;
    float radiusVariance;
    float altitudeAngle;
    float azimuthAngle;
};
static_assert(sizeof(Touch) == 68, "scripts copy a touch as a 68-byte block");

class TouchPhaseEmulation
{
public:
    enum TouchPhase
    {
        kTouchBegan = 0,
        kTouchMoved = 1,
        kTouchStationary = 2,
        kTouchEnded = 3,
        kTouchCanceled = 4
    };

    enum
    {
        kMaxTouchCount = 32
    };

    TouchPhaseEmulation(float dpi, bool singlePointer);
    TouchPhaseEmulation(float dpi, bool singlePointer, bool touchPressureSupported);
    virtual ~TouchPhaseEmulation();
    TouchPhaseEmulation(const TouchPhaseEmulation&) = delete;
    TouchPhaseEmulation& operator=(const TouchPhaseEmulation&) = delete;

    void InitTouches();
    // timeUnit is the time stamp's ticks per second (0 reads as microseconds).
    void AddTouchEvent(int pointerId, float x, float y, TouchPhase phase, uint64_t timestamp, uint64_t timeUnit);
    // Once per frame before the touches are read, and once after.
    void PreprocessTouches();
    void PostprocessTouches();
    void UpdateActiveTouches();

    int GetTouchCount() const;
    bool GetTouch(int index, Touch& touch) const;
    int GetActiveTouchCount() const;

    bool IsMultiTouchEnabled() const { return m_MultiTouchEnabled && !m_SinglePointerLock; }
    void SetMultiTouchEnabled(bool enabled);
    bool IsTouchPressureSupported() const { return m_TouchPressureSupported; }
    bool IsStylusTouchSupported() const { return m_StylusTouchSupported; }
    bool GetMousePresent() const { return true; }

    int CalculateTapCount(uint64_t timestamp, const Vector2f& position) const;

    struct TouchImpl : Touch
    {
        uint64_t timestamp;
        int32_t pointerId;
        uint64_t frame;
        uint64_t beginFrame;
        int32_t pendingPhase;

        void Reset();
        // The fields the emulation does not measure, as every reset and every press leaves them.
        void ResetPressureAndShape();
        bool IsLive() const { return fingerId != -1; }
        bool IsEnded() const { return phase == kTouchEnded || phase == kTouchCanceled; }
        bool isMultitap(uint64_t otherTimestamp, const Vector2f& otherPosition, float dpi) const;
    };

private:
    void DispatchTouchEvent(int pointerId, const Vector2f& position, TouchPhase phase, uint64_t timestamp,
                            uint64_t frame);
    void FreeExpiredTouches(uint64_t timestamp);
    void DiscardRedundantTouches();
    void AdvanceActiveTouches();
    TouchImpl* AllocateNew();
    void ExpireOld(TouchImpl& touch);
    void FreeTouch(TouchImpl& touch);
    void CompactFingerID(TouchImpl& touch);

    TouchImpl* m_Touches;
    uint32_t m_FingerMask = 0;
    uint64_t m_Frame = 1;
    float m_Dpi;
    bool m_TouchPressureSupported;
    bool m_StylusTouchSupported = false;
    bool m_MultiTouchEnabled;
    bool m_SinglePointerLock;
};
