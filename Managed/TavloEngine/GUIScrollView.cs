using System;

namespace TavloEngine
{
    // Scroll views placed by the script: the contents are drawn in the view rectangle's coordinates
    // and shown through the position, moved by the scroll position; bars show along the right and
    // bottom edges where the view rectangle is larger than what the position shows.
    public partial class GUI
    {
        // Scroll views begun and not yet ended, so that an end without a begin pops no one else's clip.
        static int s_ScrollViewsOpen;
        // Each script starts with none open; the engine pops what a script left pushed.
        internal static void ResetScrollViews() { s_ScrollViewsOpen = 0; }

        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect)
        {
            return BeginScrollView(position, scrollPosition, viewRect, false, false);
        }

        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal,
                                              bool alwaysShowVertical)
        {
            int horizontalID, verticalID;
            ScrollbarIDs(out horizontalID, out verticalID);
            const float bar = GUILayoutUtility.kScrollbarSize;
            position = FiniteRect(position);
            viewRect = FiniteRect(viewRect);
            bool horizontal = alwaysShowHorizontal || viewRect.m_Width > position.m_Width;
            bool vertical = alwaysShowVertical || viewRect.m_Height > position.m_Height - (horizontal ? bar : 0);
            if (vertical && !horizontal)
                horizontal = viewRect.m_Width > position.m_Width - bar;
            Rect clip = position;
            if (vertical)
                clip.m_Width = Math.Max(0, clip.m_Width - bar);
            if (horizontal)
                clip.m_Height = Math.Max(0, clip.m_Height - bar);
            Vector2 scroll = scrollPosition;
            if (!Finite(scroll.x))
                scroll.x = 0;
            if (!Finite(scroll.y))
                scroll.y = 0;
            float maxX = Math.Max(0, viewRect.m_Width - clip.m_Width);
            float maxY = Math.Max(0, viewRect.m_Height - clip.m_Height);
            Event e = Event.current;
            if (e != null && e.type == EventType.ScrollWheel)
            {
                Vector2 mouse = e.mousePosition;
                Vector2 delta = e.delta;
                if (mouse.x >= position.m_XMin && mouse.x < position.m_XMin + position.m_Width && mouse.y >= position.m_YMin &&
                    mouse.y < position.m_YMin + position.m_Height && Finite(delta.x) && Finite(delta.y))
                {
                    scroll.x += delta.x * GUILayoutUtility.kScrollWheelStep;
                    scroll.y += delta.y * GUILayoutUtility.kScrollWheelStep;
                    e.Use();
                }
            }
            scroll.x = Math.Max(0, Math.Min(scroll.x, maxX));
            scroll.y = Math.Max(0, Math.Min(scroll.y, maxY));
            if (vertical)
            {
                Rect r = new Rect { m_XMin = clip.m_XMin + clip.m_Width, m_YMin = position.m_YMin, m_Width = bar, m_Height = clip.m_Height };
                scroll.y = Scrollbar(verticalID, r, scroll.y, clip.m_Height, 0, Math.Max(viewRect.m_Height, clip.m_Height), true);
            }
            if (horizontal)
            {
                Rect r = new Rect { m_XMin = position.m_XMin, m_YMin = clip.m_YMin + clip.m_Height, m_Width = clip.m_Width, m_Height = bar };
                scroll.x = Scrollbar(horizontalID, r, scroll.x, clip.m_Width, 0, Math.Max(viewRect.m_Width, clip.m_Width), false);
            }
            float offsetX = -scroll.x - viewRect.m_XMin;
            float offsetY = -scroll.y - viewRect.m_YMin;
            GUIClip.Push(clip, new Vector2 { x = offsetX, y = offsetY }, new Vector2(), false);
            s_ScrollViewsOpen++;
            return scroll;
        }

        // A script's rectangle with what is not a number, or infinite, taken as 0.
        static Rect FiniteRect(Rect r)
        {
            return new Rect { m_XMin = Finite(r.m_XMin) ? r.m_XMin : 0, m_YMin = Finite(r.m_YMin) ? r.m_YMin : 0,
                              m_Width = Finite(r.m_Width) ? r.m_Width : 0, m_Height = Finite(r.m_Height) ? r.m_Height : 0 };
        }

        public static void EndScrollView()
        {
            if (s_ScrollViewsOpen == 0)
                return;
            s_ScrollViewsOpen--;
            GUIClip.Pop();
        }

        public static string TextField(Rect position, string text) { return GUILayoutTextField.Do(position, text, 0, textFieldStyle); }
        public static string TextField(Rect position, string text, int maxLength)
        {
            return GUILayoutTextField.Do(position, text, maxLength, textFieldStyle);
        }
        public static string TextField(Rect position, string text, GUIStyle style) { return GUILayoutTextField.Do(position, text, 0, style); }
        public static string TextField(Rect position, string text, int maxLength, GUIStyle style)
        {
            return GUILayoutTextField.Do(position, text, maxLength, style);
        }
    }
}
