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
            }
            s_Editor.text = text;
            s_Editor.Clamp();
            return s_Editor;
        }

        static int IndexAt(Rect position, GUIStyle style, string text, Vector2 mouse)
        {
            int index = style.GetCursorStringIndex(position, new GUIContent(text), mouse);
            return index < 0 ? 0 : (index > text.Length ? text.Length : index);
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
                    ed.cursorIndex = IndexAt(position, style, text, m);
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
                    ed.cursorIndex = IndexAt(position, style, text, e.mousePosition);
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
                    e.Use();
                }
                break;
            }
            case EventType.Repaint:
                if (focused)
                {
                    TextEditor ed = EditorFor(id, text);
                    style.DrawWithTextSelection(position, new GUIContent(text), id, ed.cursorIndex, ed.selectIndex);
                }
                else
                    style.Draw(position, new GUIContent(text), id, false);
                break;
            }
            return text;
        }
    }
}
