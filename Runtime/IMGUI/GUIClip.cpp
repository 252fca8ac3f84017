/*
 * Keeps the stack of clip rectangles for a GUI pass and converts points and rectangles between
 * absolute and clip-local coordinates. BeginOnGUI lays down a base clip, Push cuts a new rectangle
 * against the top one, Pop uncovers the one below, and EndOnGUI takes a clip off and gives the
 * event its absolute mouse values back. Changes to the stack or matrix lead to Apply, which works
 * from the stored absolute mouse positions, so repeated calls do not add up. The matrix and its
 * inverse are a pair and must change together.
 */
#include "Runtime/IMGUI/GUIClip.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/IMGUI/GUIClipTexture.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// The base clip covers far more than any screen; its local origin is the absolute origin.
const Rectf kBaseClipRect(-10000.0F, -10000.0F, 40000.0F, 40000.0F);
const Vector2f kBaseClipScroll(10000.0F, 10000.0F);

Vector2f Corner(const Rectf& r)
{
    return Vector2f(r.x, r.y);
}
} // namespace

Vector2f GUIClipTransformPoint(const Matrix4x4f& m, const Vector2f& p)
{
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 3);
    // Written as a negated comparison so that a NaN w also ends here instead of spreading into the
    // result.
    if (!(std::abs(w) > 1e-7F))
        return Vector2f(0.0F, 0.0F);
    // An affine matrix (the usual GUI matrix) divides by exactly 1, which changes no bit.
    const float x = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3);
    const float y = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3);
    if (w == 1.0F)
        return Vector2f(x, y);
    return Vector2f(x / w, y / w);
}

GUIClipState::GUIClipState()
{
    m_Matrix.SetIdentity();
    m_InverseMatrix.SetIdentity();
}

void GUIClipState::BeginOnGUI(InputEvent& event)
{
    m_AbsoluteMousePosition = event.mousePosition;
    // The previous position is stored rather than the delta, so that both ends of the movement can
    // be transformed; EndOnGUI gets the delta back by subtracting.
    m_AbsoluteLastMousePosition = event.mousePosition - event.delta;
    m_Matrix.SetIdentity();
    m_InverseMatrix.SetIdentity();
    m_GUIClips.clear();
    m_GUIClips.emplace_back(kBaseClipRect, kBaseClipRect, kBaseClipScroll, Vector2f(0.0F, 0.0F), Vector2f(0.0F, 0.0F));
    Apply(event, m_GUIClips.back());
}

void GUIClipState::EndOnGUI(InputEvent& event)
{
    // An ignored or used event is not checked for balance.
    if (event.type != InputEvent::kIgnore && event.type != InputEvent::kUsed)
    {
        if (m_GUIClips.size() >= 2)
            ErrorString("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)");
        else if (m_GUIClips.empty())
        {
            ErrorString("GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)");
            return;
        }
    }
    // Takes off one clip only; what an unbalanced pass leaves behind is cleared by the next
    // BeginOnGUI.
    if (!m_GUIClips.empty())
        m_GUIClips.pop_back();
    event.mousePosition = m_AbsoluteMousePosition;
    event.delta = m_AbsoluteMousePosition - m_AbsoluteLastMousePosition;
}

void GUIClipState::Push(InputEvent& event, const Rectf& r, Vector2f s, const Vector2f& o, bool resetOffset)
{
    if (m_GUIClips.empty())
    {
        ErrorString("GUIClip pushing empty stack not allowed.");
        return;
    }
    // These references point into the vector, which emplace_back may move, so nothing may read
    // them after it. The sums passed to it are worked out before the call.
    const GUIClip& parent = m_GUIClips.back();
    const Rectf& p = parent.physicalRect;
    const Vector2f& ps = parent.scrollOffset;
    // Parent-local to absolute: directly on the base clip, x = 20 becomes 20 - 10000 + 10000 = 20.
    float xMin = r.x + p.x + ps.x;
    float yMin = r.y + p.y + ps.y;
    float xMax = r.x + r.width + p.x + ps.x;
    float yMax = r.y + r.height + p.y + ps.y;
    // The scroll offset absorbs what the parent cuts off, so the local origin stays put.
    if (p.x > xMin)
    {
        // With the parent's edge at 100, a child at 80 and a scroll of 0, the scroll becomes -20
        // and the edge 100; the local origin is still 100 - 20 = 80.
        s.x += xMin - p.x;
        xMin = p.x;
    }
    if (p.y > yMin)
    {
        s.y += yMin - p.y;
        yMin = p.y;
    }
    xMax = std::min(xMax, p.x + p.width);
    yMax = std::min(yMax, p.y + p.height);
    // A child wholly outside its parent gets size 0, not a negative one, and is still pushed so
    // that its Pop matches.
    float width = xMax - xMin > 0.0F ? xMax - xMin : 0.0F;
    float height = yMax - yMin > 0.0F ? yMax - yMin : 0.0F;
    if (!resetOffset)
    {
        m_GUIClips.emplace_back(r, Rectf(xMin, yMin, width, height), s, parent.renderOffset + o,
                                parent.globalScrollOffset + s);
    }
    else
    {
        // The small term keeps a scale of 0 from dividing by zero.
        const float ix = 1.0F / (m_Matrix.Get(0, 0) + 1e-6F);
        const float iy = 1.0F / (m_Matrix.Get(1, 1) + 1e-6F);
        // Shrinks the rectangle about its centre, so the edge must move before the size changes.
        // At scale 2, ix is about 0.5: a span from 0 to 200 moves in by 0.5 * 200 * 0.5 = 50 and
        // becomes 50 to 150.
        xMin += (1.0F - ix) * width * 0.5F;
        yMin += (1.0F - iy) * height * 0.5F;
        width *= ix;
        height *= iy;
        // The caller's scroll and the part cut off above are dropped here; the scroll comes from
        // the matrix translation, and the render offset starts afresh instead of adding to the
        // parent's.
        s = Vector2f(ix * m_Matrix.Get(0, 3), iy * m_Matrix.Get(1, 3));
        const Vector2f globalScroll = parent.globalScrollOffset + s;
        m_GUIClips.emplace_back(r, Rectf(xMin, yMin, width, height), s, Vector2f(s.x + xMin + o.x, s.y + yMin + o.y),
                                globalScroll);
    }
    Apply(event, m_GUIClips.back());
}

void GUIClipState::Pop(InputEvent& event)
{
    // The base clip cannot be popped here; only EndOnGUI takes it off.
    if (m_GUIClips.size() < 2)
    {
        ErrorString("Invalid GUIClip stack popping");
        return;
    }
    m_GUIClips.pop_back();
    Apply(event, m_GUIClips.back());
}

void GUIClipState::Reapply(InputEvent& event)
{
    if (!m_GUIClips.empty())
        Apply(event, m_GUIClips.back());
}

void GUIClipState::SetMatrix(InputEvent& event, const Matrix4x4f& matrix)
{
    // Windows and the properties saved around them set the matrix they already hold many times a
    // pass; its inverse is the one held (the same bits give the same inverse).
    if (std::memcmp(matrix.GetPtr(), m_Matrix.GetPtr(), sizeof(float) * 16) == 0)
    {
        // Still applied, because the event passed in may not hold clip-local values yet.
        Reapply(event);
        return;
    }
    // Inverted into a local, so a failure leaves the held pair untouched.
    Matrix4x4f inverse;
    if (!InvertMatrix4x4_Full(matrix.GetPtr(), inverse.GetPtr()))
    {
        ErrorString("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale "
                    "by 0 on Z-axis?");
        return;
    }
    m_Matrix = matrix;
    m_InverseMatrix = inverse;
    Reapply(event);
}

void GUIClipState::CalculateMouseValues(InputEvent& event)
{
    if (m_GUIClips.empty())
        return;
    const GUIClip& top = m_GUIClips.back();
    const Vector2f origin = top.scrollOffset + Corner(top.physicalRect);
    const Vector2f mouse = GUIClipTransformPoint(m_InverseMatrix, m_AbsoluteMousePosition);
    event.mousePosition = mouse - origin;
    // Tests the point before the origin is taken off, since physicalRect is in absolute
    // coordinates.
    m_MouseInClip = top.physicalRect.Contains(mouse.x, mouse.y) ? -1 : 0;
    // A scroll event keeps the delta it came with; the computation below would replace it with one
    // that has passed through the inverse matrix.
    if (event.type != InputEvent::kScrollWheel)
    {
        // Both ends go through the inverse matrix, so the delta is scaled too: at scale 2, a
        // movement of 10 becomes 5. The origin cancels out.
        const Vector2f last = GUIClipTransformPoint(m_InverseMatrix, m_AbsoluteLastMousePosition) - origin;
        event.delta = event.mousePosition - last;
    }
}

void GUIClipState::Apply(InputEvent& event, const GUIClip& clip)
{
    CalculateMouseValues(event);
    // The visible part in local coordinates: a scroll of -20, left by a parent that cut off 20
    // units, makes it start at 20.
    m_VisibleRect =
        Rectf(-clip.scrollOffset.x, -clip.scrollOffset.y, clip.physicalRect.width, clip.physicalRect.height);
    if (event.type != InputEvent::kRepaint)
        return;
    if (IsGfxDevice())
    {
        const float w = std::max(0.0F, clip.physicalRect.width);
        const float h = std::max(0.0F, clip.physicalRect.height);
        float tw = 0.0F;
        float th = 0.0F;
        // An active render texture decides the target size before the screen does. With neither,
        // the size stays 0 and the projection is left alone, which also avoids dividing by zero
        // below.
        if (RenderTexture* active = RenderTexture::GetActive())
        {
            tw = float(active->GetWidth());
            th = float(active->GetHeight());
        }
        else if (ScreenManager* screen = GetScreenManagerPtr())
        {
            tw = float(screen->GetWidth());
            th = float(screen->GetHeight());
        }
        if (tw > 0.0F && th > 0.0F)
        {
            // The share of the target that the clip covers: 400 of 1600 gives 0.25.
            const Vector3f k(w / tw, h / th, 1.0F);
            const Vector2f q = GUIClipTransformPoint(m_Matrix, Vector2f(clip.physicalRect.x - clip.renderOffset.x,
                                                                        clip.physicalRect.y - clip.renderOffset.y));
            Matrix4x4f m0;
            m0.SetTRS(Vector3f(k.x * q.x, k.y * q.y, 0.0F), Quaternionf::identity(), k);
            // The viewport spans the whole target; the clip's place and scale are carried by the
            // projection alone.
            GetGfxDevice().SetViewport(RectInt(0, 0, int(tw), int(th)));
            // The negated scroll is the local coordinate of the clip's top left corner, the same
            // one m_VisibleRect starts at.
            const Vector2f u = GUIClipTransformPoint(m_Matrix, -clip.scrollOffset);
            const float ox = k.x * u.x;
            const float oy = k.y * u.y;
            const float ppp = GetGUIState().m_PixelsPerPoint;
            const float pw = clip.physicalRect.width / ppp;
            const float ph = clip.physicalRect.height / ppp;
            Matrix4x4f projection;
            // Bottom is the larger y, so y grows downwards as in GUI coordinates. The extent is
            // divided by the pixels per point: 400 at 2 gives 200.
            projection.SetOrtho(ox, ox + pw, oy + ph, oy, -1.0F, 100.0F);
            // Multiplied on the right, so a vertex meets m_Matrix first, then m0, then the
            // orthographic projection; swapping the two lines would change the result.
            projection *= m0;
            projection *= m_Matrix;
            Matrix4x4f identity;
            identity.SetIdentity();
            GetGfxDevice().SetProjectionMatrix(projection);
            GetGfxDevice().SetViewMatrix(identity);
        }
    }
    // Set on a repaint even when no projection could be loaded.
    SetGUIClipRect(m_VisibleRect);
}

Vector2f GUIClipState::Unclip(const Vector2f& p) const
{
    if (m_GUIClips.empty())
        return Vector2f(0.0F, 0.0F);
    const GUIClip& top = m_GUIClips.back();
    return GUIClipTransformPoint(m_Matrix, p) + top.scrollOffset + Corner(top.physicalRect);
}

Vector2f GUIClipState::Clip(const Vector2f& p) const
{
    if (m_GUIClips.empty())
        return Vector2f(0.0F, 0.0F);
    const GUIClip& top = m_GUIClips.back();
    return GUIClipTransformPoint(m_InverseMatrix, p) - top.scrollOffset - Corner(top.physicalRect);
}

// Rectangles are only shifted; unlike points they do not go through the matrix, and their size is
// unchanged.
Rectf GUIClipState::Unclip(const Rectf& r) const
{
    if (m_GUIClips.empty())
        return Rectf();
    const GUIClip& top = m_GUIClips.back();
    return Rectf(r.x + top.scrollOffset.x + top.physicalRect.x, r.y + top.scrollOffset.y + top.physicalRect.y, r.width,
                 r.height);
}

Rectf GUIClipState::Clip(const Rectf& r) const
{
    if (m_GUIClips.empty())
        return Rectf();
    const GUIClip& top = m_GUIClips.back();
    return Rectf(r.x - top.globalScrollOffset.x - top.physicalRect.x,
                 r.y - top.globalScrollOffset.y - top.physicalRect.y, r.width, r.height);
}

Vector2f GUIClipState::GetOffset() const
{
    if (m_GUIClips.size() < 3)
        return Vector2f(0.0F, 0.0F);
    // Index 0 is the base clip and 1 the first one pushed, so fewer than three clips means no
    // offset. A first clip at (100, 50) and a top clip at (130, 90) give (30, 40).
    return Corner(m_GUIClips.back().physicalRect) - Corner(m_GUIClips[1].physicalRect);
}

void GUIClipState::LoadPixelMatrix(float a, float b, float c, float d, const Matrix4x4f& m)
{
    if (!IsGfxDevice())
        return;
    Matrix4x4f projection;
    projection.SetOrtho(a, b, c, d, -1.0F, 100.0F);
    projection *= m;
    Matrix4x4f identity;
    identity.SetIdentity();
    GetGfxDevice().SetProjectionMatrix(projection);
    GetGfxDevice().SetViewMatrix(identity);
}
