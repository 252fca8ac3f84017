using System;

namespace TavloEngine
{
    // A one-line text field for laid-out GUIs. A press inside takes keyboard focus and puts the
    // cursor at the character pressed (with Shift: extends the selection there), a drag selects, and a
    // press outside gives focus up. While focused, typed characters replace the selection at the
    // cursor; the arrows, Home and End move the cursor (with Shift: select), Backspace and Delete
    // remove, and Control (or Command) with A, C, X and V selects all, copies, cuts and pastes.
    internal static class GUILayoutTextField
    {
        const int kTextFieldHint = 0x54584644;

        // One field has keyboard focus at a time: its editor follows it.
        static readonly TextEditor s_Editor = new TextEditor();

        internal static TextEditor editor { get { return s_Editor; } }

        static TextEditor EditorFor(int id, string text)
        {
            if (s_Editor.controlID != id)
            {
                // Focus that came another way than a press (a script, a window's focus): the cursor
                // starts at the end.
                s_Editor.controlID = id;
                s_Editor.cursorIndex = s_Editor.selectIndex = text.Length;
                s_Editor.scrollOffset = new Vector2();
            }
            s_Editor.text = text;
            s_Editor.Clamp();
            return s_Editor;
        }

        // The style's content offset moved by the editor's scroll while the field measures or draws.
        static Vector2 ScrollStyle(GUIStyle style, TextEditor ed)
        {
            Vector2 own = style.contentOffset;
            style.contentOffset = new Vector2 { x = own.x - ed.scrollOffset.x, y = own.y };
            return own;
        }

        static int IndexAt(Rect position, GUIStyle style, TextEditor ed, string text, Vector2 mouse)
        {
            Vector2 own = ScrollStyle(style, ed);
            int index = style.GetCursorStringIndex(position, new GUIContent(text), mouse);
            style.contentOffset = own;
            // The layout counts units: a press on the second half of a pair is on its character.
            return ed.CharacterStart(index);
        }

        // Keeps the cursor inside the field's content: text wider than the field moves left as the
        // cursor goes right past its edge, and back as it goes left; never further than the text.
        static void KeepCursorVisible(Rect position, GUIStyle style, TextEditor ed, string text)
        {
            GUIContent content = new GUIContent(text);
            float cursor = style.GetCursorPixelPosition(position, content, ed.cursorIndex).x;
            float end = style.GetCursorPixelPosition(position, content, text.Length).x;
            int padLeft, padRight, padTop, padBottom;
            style.GetPadding(out padLeft, out padRight, out padTop, out padBottom);
            float left = position.m_XMin + padLeft;
            float right = position.m_XMin + position.m_Width - padRight;
            if (float.IsNaN(cursor) || float.IsNaN(end) || float.IsInfinity(cursor) || float.IsInfinity(end) || !(right > left))
            {
                ed.scrollOffset = new Vector2();
                return;
            }
            float scroll = ed.scrollOffset.x;
            if (cursor - scroll > right - 1)
                scroll = cursor - right + 1;
            if (cursor - scroll < left)
                scroll = cursor - left;
            scroll = Math.Min(scroll, Math.Max(0, end - right + 1));
            ed.scrollOffset = new Vector2 { x = Math.Max(0, scroll), y = 0 };
        }

        internal static string Do(Rect position, string text, int maxLength, GUIStyle style)
        {
            if (text == null)
                text = "";
            int id = GUIUtility.GetControlID(kTextFieldHint, FocusType.Keyboard, position);
            Event e = Event.current;
            bool focused = GUIUtility.keyboardControl == id;
            switch (e.GetTypeForControl(id))
            {
            case EventType.MouseDown:
            {
                Vector2 m = e.mousePosition;
                bool inside = m.x >= position.m_XMin && m.x < position.m_XMin + position.m_Width &&
                              m.y >= position.m_YMin && m.y < position.m_YMin + position.m_Height;
                if (inside)
                {
                    TextEditor ed = EditorFor(id, text);
                    ed.cursorIndex = IndexAt(position, style, ed, text, m);
                    if (!(focused && e.shift))
                        ed.selectIndex = ed.cursorIndex;
                    GUIUtility.keyboardControl = id;
                    GUIUtility.hotControl = id;
                    e.Use();
                }
                else if (focused)
                    GUIUtility.keyboardControl = 0;
                break;
            }
            case EventType.MouseDrag:
                if (GUIUtility.hotControl == id)
                {
                    TextEditor ed = EditorFor(id, text);
                    ed.cursorIndex = IndexAt(position, style, ed, text, e.mousePosition);
                    KeepCursorVisible(position, style, ed, text);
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
            case EventType.KeyDown:
            {
                if (!focused)
                    break;
                TextEditor ed = EditorFor(id, text);
                bool changed;
                if (ed.HandleKey(e, maxLength, out changed))
                {
                    if (changed)
                    {
                        text = ed.text;
                        GUI.changed = true;
                    }
                    KeepCursorVisible(position, style, ed, text);
                    e.Use();
                }
                break;
            }
            case EventType.Repaint:
                if (focused)
                {
                    TextEditor ed = EditorFor(id, text);
                    Vector2 own = ScrollStyle(style, ed);
                    style.DrawWithTextSelection(position, new GUIContent(text), id, ed.cursorIndex, ed.selectIndex);
                    style.contentOffset = own;
                }
                else
                    style.Draw(position, new GUIContent(text), id, false);
                break;
            }
            return text;
        }
    }
}
