#pragma once
// Axis-aligned bounding box stored as centre and extent (half size), a plain value.
#include "Runtime/Core/Math/Vector3.h"

class AABB
{
public:
    Vector3f m_Center;
    Vector3f m_Extent;

    AABB() {}
    AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}

    static const char* GetTypeString() { return "AABB"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Center, "m_Center");
        transfer.Transfer(m_Extent, "m_Extent");
    }

    Vector3f GetMin() const { return m_Center - m_Extent; }
    Vector3f GetMax() const { return m_Center + m_Extent; }
    void SetCenterAndExtent(const Vector3f& c, const Vector3f& e)
    {
        m_Center = c;
        m_Extent = e;
    }
    void FromMinMax(const Vector3f& mn, const Vector3f& mx)
    {
        m_Center = (mn + mx) * 0.5F;
        m_Extent = (mx - mn) * 0.5F;
    }
    // Grows the box to hold p.
    void Encapsulate(const Vector3f& p) { FromMinMax(Min(GetMin(), p), Max(GetMax(), p)); }
    bool IsInside(const Vector3f& p) const
    {
        const Vector3f mn = GetMin(), mx = GetMax();
        return p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y && p.z >= mn.z && p.z <= mx.z;
    }
    bool operator==(const AABB& o) const { return m_Center == o.m_Center && m_Extent == o.m_Extent; }
};
