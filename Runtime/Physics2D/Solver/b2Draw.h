/*
 * Keeps a mask of the categories to draw and declares the drawing calls that a derived class must
 * supply. The mask is only stored here; the calls do not test it.
 */
#pragma once
// The sink a world draws itself into for debugging; the engine implements it.
#include <cstdint>

#include "Runtime/Physics2D/Solver/b2Math.h"

class b2Draw
{
public:
    // One bit each, so categories combine with a bitwise or.
    enum
    {
        e_shapeBit = 0x0001,
        e_jointBit = 0x0002,
        e_aabbBit = 0x0004,
        e_pairBit = 0x0008,
        e_centerOfMassBit = 0x0010
    };

    b2Draw() = default;
    virtual ~b2Draw() {}

    void SetFlags(uint32_t flags) { m_drawFlags = flags; }
    uint32_t GetFlags() const { return m_drawFlags; }
    // Adds to the mask: 0x0001 with 0x0002 appended is 0x0003, and clearing 0x0001 then leaves
    // 0x0002.
    void AppendFlags(uint32_t flags) { m_drawFlags |= flags; }
    void ClearFlags(uint32_t flags) { m_drawFlags &= ~flags; }

    virtual void DrawPolygonOutline(const b2Vec2* vertices, int32_t vertexCount, const b2Color& color) = 0;
    virtual void DrawPolygonFilled(const b2Vec2* vertices, int32_t vertexCount, const b2Color& color) = 0;
    virtual void DrawCircleOutline(const b2Vec2& center, float radius, const b2Color& color) = 0;
    virtual void DrawCircleFilled(const b2Vec2& center, float radius, const b2Vec2& axis, const b2Color& color) = 0;
    // Nothing calls it; it keeps its place among the others.
    virtual void DrawExtra() = 0;
    virtual void DrawCapsuleFilled(const b2Vec2& p1, const b2Vec2& p2, float radius, const b2Color& color) = 0;
    virtual void DrawLineSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) = 0;
    virtual void DrawTransformAxes(const b2Transform& xf) = 0;

protected:
    // Starts with no category selected.
    uint32_t m_drawFlags = 0;
};
