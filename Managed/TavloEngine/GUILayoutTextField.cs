namespace TavloEngine
{
    // A one-line text field for laid-out GUIs: a press inside takes keyboard focus (a press outside
    // gives it up), typed characters are added at the end and Backspace takes the last one away.
    internal static class GUILayoutTextField
    {
        const int kTextFieldHint = 0x54584644;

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
                    GUIUtility.keyboardControl = id;
                    GUIUtility.hotControl = id;
                    e.Use();
                }
                else if (focused)
                    GUIUtility.keyboardControl = 0;
                break;
            }
            case EventType.MouseUp:
                if (GUIUtility.hotControl == id)
                {
                    GUIUtility.hotControl = 0;
                    e.Use();
                }
                break;
            case EventType.KeyDown:
                if (!focused)
                    break;
                if (e.keyCode == KeyCode.Backspace)
                {
                    if (text.Length > 0)
                    {
                        text = text.Substring(0, text.Length - 1);
                        GUI.changed = true;
                    }
                    e.Use();
                }
                else if (e.character >= ' ' && e.character != (char)127)
                {
                    if (maxLength <= 0 || text.Length < maxLength)
                    {
                        text += e.character;
                        GUI.changed = true;
                    }
                    e.Use();
                }
                break;
            case EventType.Repaint:
                if (focused)
                    style.DrawWithTextSelection(position, new GUIContent(text), id, text.Length, text.Length);
                else
                    style.Draw(position, new GUIContent(text), id, false);
                break;
            }
            return text;
        }
    }
}
