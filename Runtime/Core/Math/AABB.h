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
    // Inclusive; each axis only rejects a coordinate below the minimum or above the maximum, so a
    // NaN coordinate is accepted.
    bool IsInside(const Vector3f& p) const
    {
        for (int i = 0; i < 3; ++i)
        {
            if (p[i] < m_Center[i] - m_Extent[i] || p[i] > m_Center[i] + m_Extent[i])
                return false;
        }
        return true;
    }
    // Corner i takes the maximum on x when bit 0 is set, on y with bit 1 and on z with bit 2.
    void CalculateVertices(Vector3f outVertices[8]) const
    {
        const Vector3f mn = GetMin(), mx = GetMax();
        for (int i = 0; i < 8; ++i)
            outVertices[i] = Vector3f((i & 1) ? mx.x : mn.x, (i & 2) ? mx.y : mn.y, (i & 4) ? mx.z : mn.z);
    }
    bool operator==(const AABB& o) const { return m_Center == o.m_Center && m_Extent == o.m_Extent; }

    // No bounds: centre and extent all zero.
    static const AABB zero;
};

inline const AABB AABB::zero(Vector3f(0.0F, 0.0F, 0.0F), Vector3f(0.0F, 0.0F, 0.0F));

// Axis-aligned box stored as its smallest and largest corner. The default box is empty (min +inf,
// max -inf), so encapsulating the first point makes it that point.
class MinMaxAABB
{
public:
    Vector3f m_Min;
    Vector3f m_Max;

    MinMaxAABB() { Init(); }
    MinMaxAABB(const Vector3f& mn, const Vector3f& mx) : m_Min(mn), m_Max(mx) {}
    explicit MinMaxAABB(const AABB& box) : m_Min(box.GetMin()), m_Max(box.GetMax()) {}

    void Init()
    {
        m_Min = Vector3f::infinityVec;
        m_Max = -Vector3f::infinityVec;
    }
    void Encapsulate(const Vector3f& p)
    {
        m_Min = Min(m_Min, p);
        m_Max = Max(m_Max, p);
    }
    Vector3f GetCenter() const { return (m_Min + m_Max) * 0.5F; }
    Vector3f GetExtent() const { return (m_Max - m_Min) * 0.5F; }
    bool IsInside(const Vector3f& p) const
    {
        for (int i = 0; i < 3; ++i)
        {
            if (p[i] < m_Min[i] || p[i] > m_Max[i])
                return false;
        }
        return true;
    }
    // Corners 0-3 go around the z = min face, 4-7 around the z = max face in the same order.
    void CalculateVertices(Vector3f outVertices[8]) const
    {
        outVertices[0] = Vector3f(m_Min.x, m_Min.y, m_Min.z);
        outVertices[1] = Vector3f(m_Max.x, m_Min.y, m_Min.z);
        outVertices[2] = Vector3f(m_Max.x, m_Max.y, m_Min.z);
        outVertices[3] = Vector3f(m_Min.x, m_Max.y, m_Min.z);
        outVertices[4] = Vector3f(m_Min.x, m_Min.y, m_Max.z);
        outVertices[5] = Vector3f(m_Max.x, m_Min.y, m_Max.z);
        outVertices[6] = Vector3f(m_Max.x, m_Max.y, m_Max.z);
        outVertices[7] = Vector3f(m_Min.x, m_Max.y, m_Max.z);
    }
};
