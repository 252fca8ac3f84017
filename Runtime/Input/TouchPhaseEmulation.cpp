#include "Runtime/Input/TouchPhaseEmulation.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"

namespace
{
// A touch that ended this long before a new event gives its slot back.
const int64_t kTouchExpiryMicroseconds = 150000;
// A press this soon after and this near the previous touch of the pointer continues its taps.
const int64_t kMultitapMicroseconds = 149999;
// 4 millimetres, in inches.
const float kMultitapInches = 0.4F * 0.393701F;

// Every emulation in the process shares one radius, taken from the screen density of the first one
// that asks for it.
float MultitapRadius(float dpi)
{
    static const float radius = dpi * kMultitapInches;
    return radius;
}

float SquaredDistance(const Vector2f& a, const Vector2f& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

uint64_t ToMicroseconds(uint64_t timestamp, uint64_t timeUnit)
{
    const uint64_t kMicrosecondsPerSecond = 1000000;
    // A platform that reports no unit gets its stamps read as microseconds rather than divided by 0.
    if (timeUnit == 0 || timeUnit == kMicrosecondsPerSecond)
        return timestamp;
    if (timeUnit < kMicrosecondsPerSecond)
        return timestamp * (kMicrosecondsPerSecond / timeUnit);
    return timestamp / (timeUnit / kMicrosecondsPerSecond);
}
} // namespace

void TouchPhaseEmulation::TouchImpl::Reset()
{
    fingerId = -1;
    position = Vector2f();
    rawPosition = Vector2f();
    positionDelta = Vector2f();
    timeDelta = 0.0F;
    tapCount = 0;
    phase = kTouchCanceled;
    type = 0;
    ResetPressureAndShape();
    timestamp = 0;
    pointerId = -1;
    frame = 0;
    beginFrame = 0;
    pendingPhase = 0;
}

void TouchPhaseEmulation::TouchImpl::ResetPressureAndShape()
{
    pressure = 1.0F;
    maximumPossiblePressure = 1.0F;
    radius = 0.0F;
    radiusVariance = 0.0F;
    altitudeAngle = 0.0F;
    azimuthAngle = 0.0F;
}

bool TouchPhaseEmulation::TouchImpl::isMultitap(uint64_t otherTimestamp, const Vector2f& otherPosition, float dpi) const
{
    const float radius = MultitapRadius(dpi);
    return int64_t(otherTimestamp - timestamp) <= kMultitapMicroseconds &&
           SquaredDistance(otherPosition, position) < radius * radius;
}

TouchPhaseEmulation::TouchPhaseEmulation(float dpi, bool singlePointer) : TouchPhaseEmulation(dpi, singlePointer, false)
{
}

TouchPhaseEmulation::TouchPhaseEmulation(float dpi, bool singlePointer, bool touchPressureSupported)
    : m_Touches(static_cast<TouchImpl*>(TAVLO_MALLOC(kMemInput, sizeof(TouchImpl) * kMaxTouchCount))), m_Dpi(dpi),
      m_TouchPressureSupported(touchPressureSupported), m_MultiTouchEnabled(!singlePointer),
      m_SinglePointerLock(singlePointer)
{
    InitTouches();
}

TouchPhaseEmulation::~TouchPhaseEmulation()
{
    TAVLO_FREE(kMemInput, m_Touches);
}

void TouchPhaseEmulation::InitTouches()
{
    for (int i = 0; i < kMaxTouchCount; ++i)
        m_Touches[i].Reset();
    m_FingerMask = 0;
    m_Frame = 1;
}

void TouchPhaseEmulation::SetMultiTouchEnabled(bool enabled)
{
    if (!m_SinglePointerLock)
        m_MultiTouchEnabled = enabled;
}

void TouchPhaseEmulation::AddTouchEvent(int pointerId, float x, float y, TouchPhase phase, uint64_t timestamp,
                                        uint64_t timeUnit)
{
    if (pointerId > 0 && !m_MultiTouchEnabled)
        return;
    DispatchTouchEvent(pointerId, Vector2f(x, y), phase, ToMicroseconds(timestamp, timeUnit), m_Frame);
}

void TouchPhaseEmulation::PreprocessTouches()
{
    DiscardRedundantTouches();
}

void TouchPhaseEmulation::PostprocessTouches()
{
    ++m_Frame;
    AdvanceActiveTouches();
}

void TouchPhaseEmulation::UpdateActiveTouches()
{
    AdvanceActiveTouches();
}

void TouchPhaseEmulation::AdvanceActiveTouches()
{
    for (int i = 0; i < kMaxTouchCount; ++i)
    {
        TouchImpl& touch = m_Touches[i];
        if (!touch.IsLive() || touch.IsEnded())
            continue;
        if (touch.pendingPhase == kTouchEnded || touch.pendingPhase == kTouchCanceled)
        {
            touch.phase = touch.pendingPhase;
            touch.pendingPhase = 0;
        }
        else
            touch.phase = kTouchStationary;
        touch.positionDelta = Vector2f();
        touch.frame = m_Frame;
    }
}

int TouchPhaseEmulation::GetTouchCount() const
{
    int count = 0;
    for (int i = 0; i < kMaxTouchCount; ++i)
        if (m_Touches[i].IsLive() && m_Touches[i].frame == m_Frame)
            ++count;
    return count;
}

bool TouchPhaseEmulation::GetTouch(int index, Touch& touch) const
{
    if (index < 0)
        return false;
    for (int i = 0; i < kMaxTouchCount; ++i)
    {
        const TouchImpl& slot = m_Touches[i];
        if (!slot.IsLive() || slot.frame != m_Frame)
            continue;
        if (index-- == 0)
        {
            touch = slot;
            return true;
        }
    }
    return false;
}

int TouchPhaseEmulation::GetActiveTouchCount() const
{
    int count = 0;
    for (int i = 0; i < kMaxTouchCount; ++i)
        if (m_Touches[i].IsLive() && !m_Touches[i].IsEnded())
            ++count;
    return count;
}

int TouchPhaseEmulation::CalculateTapCount(uint64_t timestamp, const Vector2f& position) const
{
    int tapCount = 0;
    for (int i = 0; i < kMaxTouchCount; ++i)
    {
        const TouchImpl& touch = m_Touches[i];
        if (touch.IsLive() && touch.isMultitap(timestamp, position, m_Dpi) && touch.tapCount > tapCount)
            tapCount = touch.tapCount;
    }
    return tapCount;
}

void TouchPhaseEmulation::FreeTouch(TouchImpl& touch)
{
    if (touch.fingerId >= 0 && touch.fingerId < kMaxTouchCount)
        m_FingerMask &= ~(1U << touch.fingerId);
    touch.Reset();
}

void TouchPhaseEmulation::FreeExpiredTouches(uint64_t timestamp)
{
    for (int i = 0; i < kMaxTouchCount; ++i)
    {
        TouchImpl& touch = m_Touches[i];
        if (touch.IsLive() && touch.IsEnded() && touch.frame < m_Frame &&
            int64_t(timestamp - touch.timestamp) > kTouchExpiryMicroseconds)
            FreeTouch(touch);
    }
}

void TouchPhaseEmulation::ExpireOld(TouchImpl& touch)
{
    if (!touch.IsLive())
    {
        ErrorString("Trying to expire empty touch slot!");
        return;
    }
    FreeTouch(touch);
}

TouchPhaseEmulation::TouchImpl* TouchPhaseEmulation::AllocateNew()
{
    int fingerId = 0;
    while (fingerId < kMaxTouchCount && (m_FingerMask & (1U << fingerId)) != 0)
        ++fingerId;
    if (fingerId == kMaxTouchCount)
        return nullptr;
    for (int i = 0; i < kMaxTouchCount; ++i)
    {
        TouchImpl& touch = m_Touches[i];
        if (touch.IsLive())
            continue;
        m_FingerMask |= 1U << fingerId;
        touch.fingerId = fingerId;
        touch.positionDelta = Vector2f();
        touch.timeDelta = 0.0F;
        touch.pendingPhase = 0;
        return &touch;
    }
    return nullptr;
}

void TouchPhaseEmulation::CompactFingerID(TouchImpl& touch)
{
    for (int fingerId = 0; fingerId < touch.fingerId; ++fingerId)
    {
        if ((m_FingerMask & (1U << fingerId)) != 0)
            continue;
        m_FingerMask &= ~(1U << touch.fingerId);
        m_FingerMask |= 1U << fingerId;
        touch.fingerId = fingerId;
        return;
    }
}

void TouchPhaseEmulation::DispatchTouchEvent(int pointerId, const Vector2f& position, TouchPhase phase,
                                             uint64_t timestamp, uint64_t frame)
{
    FreeExpiredTouches(timestamp);

    TouchImpl* chosen = nullptr;
    int previousTapCount = 0;
    for (int i = 0; i < kMaxTouchCount; ++i)
    {
        TouchImpl& touch = m_Touches[i];
        if (touch.pointerId != pointerId)
            continue;
        if (phase == kTouchBegan)
        {
            if (!touch.IsLive() || !(touch.IsEnded() || touch.pendingPhase != 0))
                continue;
            // A touch that ended this frame is not taken over, but still counts as the previous tap.
            if (touch.frame < m_Frame)
                chosen = &touch;
            if (touch.isMultitap(timestamp, position, m_Dpi))
                previousTapCount = touch.tapCount;
        }
        else if (!touch.IsLive() || (!touch.IsEnded() && touch.pendingPhase == 0))
        {
            if (chosen != nullptr)
                ExpireOld(*chosen);
            chosen = &touch;
        }
    }

    if (chosen == nullptr)
    {
        if (phase != kTouchBegan)
            return;
        chosen = AllocateNew();
        if (chosen == nullptr)
            return;
    }
    TouchImpl& touch = *chosen;

    if (phase == kTouchBegan)
    {
        touch.tapCount = MultitapRadius(m_Dpi) == 0.0F ? 1 : previousTapCount + 1;
        touch.pointerId = pointerId;
        touch.position = position;
        touch.rawPosition = position;
        touch.phase = kTouchBegan;
        // A reused slot must not carry the end of its previous touch into this one.
        touch.pendingPhase = 0;
        touch.beginFrame = frame;
        touch.frame = frame;
        touch.timestamp = timestamp;
        touch.ResetPressureAndShape();
        CompactFingerID(touch);
        return;
    }

    if (phase == kTouchEnded || phase == kTouchCanceled)
    {
        // An end in the frame the touch began waits, so scripts see it began.
        if (touch.beginFrame == frame)
            touch.pendingPhase = phase;
        else
            touch.phase = phase;
        if (phase == kTouchCanceled)
        {
            for (int i = 0; i < kMaxTouchCount; ++i)
            {
                TouchImpl& other = m_Touches[i];
                if (&other != &touch && other.IsLive() && !other.IsEnded() && other.pendingPhase == 0)
                    other.pendingPhase = kTouchCanceled;
            }
        }
    }
    else if (phase == kTouchMoved)
    {
        if (touch.phase == kTouchStationary && SquaredDistance(position, touch.position) >= 0.5F * 0.5F)
            touch.phase = kTouchMoved;
    }

    if (SquaredDistance(touch.position, Vector2f()) > 1e-5F * 1e-5F)
        touch.positionDelta = Vector2f(position.x - touch.position.x, position.y - touch.position.y);
    touch.position = position;
    if (touch.timestamp != 0)
        touch.timeDelta = float(int64_t(timestamp - touch.timestamp)) / 1000000.0F;
    touch.timestamp = timestamp;
    touch.frame = frame;
}

void TouchPhaseEmulation::DiscardRedundantTouches()
{
    for (int a = 0; a < kMaxTouchCount; ++a)
    {
        TouchImpl& first = m_Touches[a];
        if (!first.IsLive() || first.beginFrame != m_Frame || first.frame != first.beginFrame ||
            first.pendingPhase == 0 || first.IsEnded())
            continue;
        TouchImpl* superseding = nullptr;
        for (int b = 0; b < kMaxTouchCount && superseding == nullptr; ++b)
        {
            TouchImpl& other = m_Touches[b];
            if (b != a && other.IsLive() && other.pointerId == first.pointerId && other.beginFrame == m_Frame &&
                other.frame == other.beginFrame && other.tapCount > first.tapCount &&
                first.isMultitap(other.timestamp, other.position, m_Dpi) && !other.IsEnded())
                superseding = &other;
        }
        if (superseding != nullptr)
        {
            // A quick tap the next tap already superseded.
            FreeTouch(first);
            CompactFingerID(*superseding);
        }
        else
            CompactFingerID(first);
    }
}
