#pragma once
// The slip-to-force curve of a tire: rising from 0 to the extremum value at the extremum slip, then
// easing to the asymptote value at the asymptote slip and staying there; the stiffness scales the
// force. Five floats, in this order (the tire-force function reads them so).
struct WheelFrictionCurve
{
    enum CurveType
    {
        kForward = 0,
        kSideways = 1
    };
    static const char* GetTypeString() { return "WheelFrictionCurve"; }

    float m_ExtremumSlip = 0.0f;
    float m_ExtremumValue = 0.0f;
    float m_AsymptoteSlip = 0.0f;
    float m_AsymptoteValue = 0.0f;
    float m_Stiffness = 0.0f;

    // Forward (0.4, 1, 0.8, 0.5, 1), sideways (0.2, 1, 0.5, 0.75, 1); another type leaves it.
    void SetToDefault(int type)
    {
        if (type == kForward)
            *this = WheelFrictionCurve{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
        else if (type == kSideways)
            *this = WheelFrictionCurve{0.2f, 1.0f, 0.5f, 0.75f, 1.0f};
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ExtremumSlip, "m_ExtremumSlip");
        transfer.Transfer(m_ExtremumValue, "m_ExtremumValue");
        transfer.Transfer(m_AsymptoteSlip, "m_AsymptoteSlip");
        transfer.Transfer(m_AsymptoteValue, "m_AsymptoteValue");
        transfer.Transfer(m_Stiffness, "m_Stiffness");
    }
};
static_assert(sizeof(WheelFrictionCurve) == 20, "the tire-force function reads five floats");
