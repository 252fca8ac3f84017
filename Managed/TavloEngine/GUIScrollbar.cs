using System;

namespace TavloEngine
{
    // Scroll bars: a track with a thumb whose length shows how much of the range is visible. Dragging
    // the thumb moves the value with it; a press on the track beside the thumb moves it by a page
    // (the visible size) toward the press.
    public partial class GUI
    {
        const int kHorizontalScrollbarHint = 0x48534342;
        const int kVerticalScrollbarHint = 0x56534342;
        // A thumb never gets shorter than this, so that it stays easy to grab.
        internal const float kMinThumbLength = 10;

        static GUIStyle s_ScrollbarTrack, s_ScrollbarThumb;
        static GUIStyle TrackStyle(bool vertical)
        {
            GUISkin s = skin;
            return Skinned(s == null ? null : vertical ? s.verticalScrollbar : s.horizontalScrollbar, ref s_ScrollbarTrack);
        }
        static GUIStyle ThumbStyle(bool vertical)
        {
            GUISkin s = skin;
            return Skinned(s == null ? null : vertical ? s.verticalScrollbarThumb : s.horizontalScrollbarThumb, ref s_ScrollbarThumb);
        }
        // Where the thumb was grabbed, from its leading edge, while the bar is the hot control.
        static float s_GrabOffset;

        public static float HorizontalScrollbar(Rect position, float value, float size, float leftValue, float rightValue)
        {
            return Scrollbar(position, value, size, leftValue, rightValue, false);
        }

        public static float VerticalScrollbar(Rect position, float value, float size, float topValue, float bottomValue)
        {
            return Scrollbar(position, value, size, topValue, bottomValue, true);
        }

        static bool Finite(float v) { return !float.IsNaN(v) && !float.IsInfinity(v); }

        // The thumb's leading edge and length along a track of the given start and length.
        internal static void ScrollbarThumb(float trackStart, float trackLength, float value, float size, float start, float end,
                                            out float thumbStart, out float thumbLength)
        {
            float range = end - start;
            if (!(range > 0) || !(size < range))
            {
                thumbStart = trackStart;
                thumbLength = trackLength;
                return;
            }
            thumbLength = Math.Min(trackLength, Math.Max(kMinThumbLength, trackLength * Math.Max(0, size) / range));
            float t = (value - start) / (range - size);
            t = Math.Max(0, Math.Min(1, t));
            thumbStart = trackStart + (trackLength - thumbLength) * t;
        }

        static float Scrollbar(Rect position, float value, float size, float start, float end, bool vertical)
        {
            int id = GUIUtility.GetControlID(vertical ? kVerticalScrollbarHint : kHorizontalScrollbarHint, FocusType.Passive, position);
            return Scrollbar(id, position, value, size, start, end, vertical);
        }

        // A scroll view's bars: their identifiers are taken in every pass, the layout pass too, shown
        // or not, so that the identifiers of the controls after them stay the same.
        internal static void ScrollbarIDs(out int horizontal, out int vertical)
        {
            horizontal = GUIUtility.GetControlID(kHorizontalScrollbarHint, FocusType.Passive);
            vertical = GUIUtility.GetControlID(kVerticalScrollbarHint, FocusType.Passive);
        }

        internal static float Scrollbar(int id, Rect position, float value, float size, float start, float end, bool vertical)
        {
            if (!Finite(value) || !Finite(size) || !Finite(start) || !Finite(end))
                return Finite(value) ? value : start;
            // A negative visible size would let the value run past the end.
            size = Math.Max(0, size);
            float original = value;
            float trackStart = vertical ? position.m_YMin : position.m_XMin;
            float trackLength = vertical ? position.m_Height : position.m_Width;
            float thumbStart, thumbLength;
            ScrollbarThumb(trackStart, trackLength, value, size, start, end, out thumbStart, out thumbLength);
            float range = end - start;
            float highest = range > size ? end - size : start;
            Event e = Event.current;
            switch (e.GetTypeForControl(id))
            {
            case EventType.MouseDown:
            {
                Vector2 m = e.mousePosition;
                bool inside = m.x >= position.m_XMin && m.x < position.m_XMin + position.m_Width && m.y >= position.m_YMin &&
                              m.y < position.m_YMin + position.m_Height;
                if (!inside || !enabled)
                    break;
                float along = vertical ? m.y : m.x;
                if (along < thumbStart)
                    value -= size;
                else if (along >= thumbStart + thumbLength)
                    value += size;
                else
                {
                    GUIUtility.hotControl = id;
                    s_GrabOffset = along - thumbStart;
                }
                e.Use();
                break;
            }
            case EventType.MouseDrag:
                if (GUIUtility.hotControl != id)
                    break;
                {
                    float along = vertical ? e.mousePosition.y : e.mousePosition.x;
                    float travel = trackLength - thumbLength;
                    if (travel > 0 && Finite(along))
                        value = start + (along - s_GrabOffset - trackStart) / travel * (highest - start);
                    e.Use();
                }
                break;
            case EventType.MouseUp:
                if (GUIUtility.hotControl == id)
                {
                    GUIUtility.hotControl = 0;
                    e.Use();
                }
                break;
            case EventType.Repaint:
            {
                TrackStyle(vertical).Draw(position, GUIContent.none, false, false, false, false);
                Rect thumb = position;
                if (vertical)
                {
                    thumb.m_YMin = thumbStart;
                    thumb.m_Height = thumbLength;
                }
                else
                {
                    thumb.m_XMin = thumbStart;
                    thumb.m_Width = thumbLength;
                }
                ThumbStyle(vertical).Draw(thumb, GUIContent.none, false, GUIUtility.hotControl == id, false, false);
                break;
            }
            }
            float clamped = Math.Max(start, Math.Min(value, highest));
            if (clamped != original)
                changed = true;
            return clamped;
        }
    }
}
