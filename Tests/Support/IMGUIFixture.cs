using TavloEngine;

// Measures and draws through the engine's managed GUI style, as the GUI's layout and text fields do.
public static class GUIStyleProbe
{
    static GUIContent Text(string text) { return new GUIContent(text); }

    // Width and height of a text, the fixed width's answer, and the word-wrapping minimum and maximum.
    public static float[] Measure(string text)
    {
        GUIStyle style = new GUIStyle();
        Vector2 natural = style.CalcSize(Text(text));
        style.fixedWidth = 120;
        Vector2 fixedWidth = style.CalcSize(Text(text));
        style.fixedWidth = 0;
        style.wordWrap = true;
        float min, max;
        style.CalcMinMaxWidth(Text(text), out min, out max);
        return new float[] { natural.x, natural.y, fixedWidth.x, fixedWidth.y, min, max, style.lineHeight };
    }

    // Draws a focused text field with the cursor or selection between the two characters; returns
    // the cursor's pixel position of the last character and the index found back at that position.
    public static float[] DrawField(string text, int first, int last)
    {
        GUIStyle style = new GUIStyle();
        int id = GUIUtility.GetControlID(FocusType.Keyboard);
        GUIUtility.keyboardControl = id;
        Rect field = new Rect { m_XMin = 10, m_YMin = 5, m_Width = 40, m_Height = 60 };
        style.DrawWithTextSelection(field, Text(text), id, first, last);
        Vector2 p = style.GetCursorPixelPosition(field, Text(text), last);
        return new float[] { p.x, p.y, style.GetCursorStringIndex(field, Text(text), p) };
    }

    public static string NullContent()
    {
        GUIStyle style = new GUIStyle();
        Vector2 size = style.CalcSize(null);
        return size.x + "," + size.y;
    }
}

// A script whose OnGUI asks for two focusable controls, reads the mouse inside a scrolled clip and
// uses key presses of 'u'; it throws on '!'.
public class GUIProbeScript : MonoBehaviour
{
    static string s_Log = "";
    public static string Take() { string log = s_Log; s_Log = ""; return log; }
    public static int firstControl;

    void OnGUI()
    {
        Event e = Event.current;
        firstControl = GUIUtility.GetControlID(FocusType.Keyboard);
        int second = GUIUtility.GetControlID(FocusType.Keyboard);
        GUIClip.Push(new Rect { m_XMin = 10, m_YMin = 10, m_Width = 100, m_Height = 50 },
                     new Vector2 { x = 0, y = -20 }, new Vector2(), false);
        Vector2 local = e.mousePosition;
        bool inside = GUIClip.enabled;
        if (e.type == EventType.KeyDown && e.character == '!')
            throw new System.InvalidOperationException("probe");
        GUIClip.Pop();
        s_Log += e.type + " " + firstControl + "," + second + " " + local.x + "," + local.y + (inside ? " in" : " out") + ";";
        if (e.type == EventType.KeyDown && e.character == 'u')
            e.Use();
    }
}
