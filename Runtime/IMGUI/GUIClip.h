#pragma once
// The clip stack of one display's GUI: scroll views and windows push a rectangle with a scroll
// offset, draw in its local coordinates and pop it. Every push, pop or matrix change re-applies
// the top clip: the current event's mouse values move into its local coordinates, the mouse-in-clip
// flag is worked out, and during a repaint the projection and the GUI clip rectangle are loaded
// so local drawing lands in the right pixels. Main thread only.
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"

class InputEvent;

struct GUIClip
{
    GUIClip() = default;
    GUIClip(const Rectf& screen, const Rectf& physical, const Vector2f& scroll, const Vector2f& render,
            const Vector2f& globalScroll)
        : physicalRect(physical), screenRect(screen), scrollOffset(scroll), globalScrollOffset(globalScroll),
          renderOffset(render)
    {
    }
    Rectf physicalRect; // clipped against the parent, absolute GUI coordinates
    Rectf screenRect;   // as pushed, in the parent's local coordinates
    Vector2f scrollOffset;
    Vector2f globalScrollOffset;
    Vector2f renderOffset;
};

// The point transform of the clip code: z = 0, divided by w; (0, 0) when w is about 0.
Vector2f GUIClipTransformPoint(const Matrix4x4f& m, const Vector2f& p);

class GUIClipState
{
public:
    GUIClipState();

    void BeginOnGUI(InputEvent& event);
    void EndOnGUI(InputEvent& event);
    void EndThroughException() { m_GUIClips.clear(); }

    void Push(InputEvent& event, const Rectf& screenRect, Vector2f scrollOffset, const Vector2f& renderOffset,
              bool resetOffset);
    void Pop(InputEvent& event);
    void Reapply(InputEvent& event);
    // A matrix that cannot be inverted is refused with an error and changes nothing.
    void SetMatrix(InputEvent& event, const Matrix4x4f& matrix);
    const Matrix4x4f& GetMatrix() const { return m_Matrix; }

    void Apply(InputEvent& event, const GUIClip& clip);
    void CalculateMouseValues(InputEvent& event);

    Vector2f Unclip(const Vector2f& p) const;
    Vector2f Clip(const Vector2f& p) const;
    Rectf Unclip(const Rectf& r) const;
    Rectf Clip(const Rectf& r) const;

    Rectf GetTopRect() const { return m_GUIClips.empty() ? Rectf() : m_GUIClips.back().screenRect; }
    Rectf GetTopMostPhysicalRect() const { return m_GUIClips.empty() ? Rectf() : m_GUIClips.back().physicalRect; }
    Vector2f GetOffset() const;
    void SetAbsoluteMousePosition(const Vector2f& p) { m_AbsoluteMousePosition = p; }
    const Vector2f& GetAbsoluteMousePosition() const { return m_AbsoluteMousePosition; }
    const Rectf& GetVisibleRect() const { return m_VisibleRect; }
    bool IsMouseInClip() const { return m_MouseInClip != 0; }
    int GetClipCount() const { return int(m_GUIClips.size()); }
    const GUIClip& GetClip(int index) const { return m_GUIClips[size_t(index)]; }

    // Orthographic projection left a, right b, bottom c, top d, times m, with an identity view.
    static void LoadPixelMatrix(float a, float b, float c, float d, const Matrix4x4f& m);

private:
    std::vector<GUIClip> m_GUIClips;
    Matrix4x4f m_Matrix;
    Matrix4x4f m_InverseMatrix;
    Vector2f m_AbsoluteMousePosition;
    Vector2f m_AbsoluteLastMousePosition;
    Rectf m_VisibleRect;
    int m_MouseInClip = 0; // 0 or -1
};
