using TavloEngine;

// A script laid out by the GUI's automatic layout: groups of buttons in areas, with the rectangles
// its controls get reported at each repaint.
public class GUILayoutScript : MonoBehaviour
{
    static Rect At(float x, float y, float width, float height)
    {
        return new Rect { m_XMin = x, m_YMin = y, m_Width = width, m_Height = height };
    }
    static string Text(Rect r) { return r.m_XMin + "," + r.m_YMin + "," + r.m_Width + "," + r.m_Height; }

    // 0: three buttons in a vertical group; 1: two buttons apart in a horizontal group;
    // 2: a group and an area left open; 3: an end with no begin; 4: a window laid out inside;
    // 5: a column of buttons taller than its scroll view; 6: a label over a toggle;
    // 7: a text field; 8: buttons with margins in a column and a row; 9: a button in a padded group;
    // 10: a column taller than its scroll view, moved by its bar; 11: a row wider than its view;
    // 12: a placed scroll view with a button inside; 13: hostile sizes, margins and scroll values;
    // 14: a button and a text field styled by the script's skin; 15: a window under a new
    // identifier in each layout pass.
    public static int mode;
    static Vector2 scroll;
    static bool flag;
    static string field = "";
    static string s_Log = "";
    static int s_WindowSerial;
    // How many scripts' layouts the layout code holds now.
    public static int HeldLayouts()
    {
        System.Reflection.FieldInfo scripts = typeof(GUILayoutUtility).GetField(
            "s_Scripts", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static);
        return ((System.Collections.ICollection)scripts.GetValue(null)).Count;
    }
    // How many windows' layouts it holds.
    public static int HeldWindowLayouts()
    {
        System.Reflection.FieldInfo windows = typeof(GUILayoutUtility).GetField(
            "s_Windows", System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static);
        return ((System.Collections.ICollection)windows.GetValue(null)).Count;
    }
    // Offsets made by the modes own native records that only their finalizers free: run them
    // before the process ends, so that the leak checker sees every record freed.
    public static void Collect()
    {
        System.GC.Collect();
        System.GC.WaitForPendingFinalizers();
    }
    public static string Take() { string log = s_Log; s_Log = ""; return log; }
    public static void Mode(int value) { mode = value; s_Log = ""; scroll = new Vector2(); flag = false; field = ""; }

    bool Button(string name, params GUILayoutOption[] options)
    {
        bool clicked = GUILayout.Button(name, options);
        if (Event.current.type == EventType.Repaint)
            s_Log += name + "=" + Text(GUILayoutUtility.GetLastRect()) + ";";
        if (clicked)
            s_Log += name + " clicked;";
        return clicked;
    }

    bool StyledButton(string name, GUIStyle style, params GUILayoutOption[] options)
    {
        bool clicked = GUILayout.Button(name, style, options);
        if (Event.current.type == EventType.Repaint)
            s_Log += name + "=" + Text(GUILayoutUtility.GetLastRect()) + ";";
        if (clicked)
            s_Log += name + " clicked;";
        return clicked;
    }

    void OnGUI()
    {
        switch (mode)
        {
        case 0:
            GUILayout.BeginArea(At(10, 10, 200, 300));
            GUILayout.BeginVertical();
            Button("A", GUILayout.Height(20));
            Button("B", GUILayout.Height(20));
            Button("C", GUILayout.Height(20));
            GUILayout.EndVertical();
            GUILayout.EndArea();
            break;
        case 1:
            GUILayout.BeginArea(At(0, 0, 300, 100));
            GUILayout.BeginHorizontal();
            Button("L", GUILayout.Width(50), GUILayout.Height(20));
            GUILayout.FlexibleSpace();
            Button("R", GUILayout.Width(60), GUILayout.Height(20));
            GUILayout.EndHorizontal();
            GUILayout.Space(10);
            Button("S", GUILayout.Width(30), GUILayout.Height(20));
            GUILayout.EndArea();
            break;
        case 2:
            GUILayout.BeginArea(At(0, 0, 300, 100));
            GUILayout.BeginVertical();
            Button("O", GUILayout.Height(20));
            break;
        case 3:
            Button("E", GUILayout.Width(40), GUILayout.Height(20));
            GUILayout.EndHorizontal();
            GUILayout.EndArea();
            break;
        case 4:
            GUI.Window(3, At(100, 100, 120, 80), Window, "Laid out");
            break;
        case 15:
            if (Event.current.type == EventType.Layout)
                s_WindowSerial++;
            GUI.Window(1000 + s_WindowSerial, At(100, 100, 120, 80), Window, "Fresh");
            break;
        case 6:
            GUILayout.BeginArea(At(20, 20, 150, 100));
            GUILayout.Label("Options", GUILayout.Height(16));
            if (Event.current.type == EventType.Repaint)
                s_Log += "label=" + Text(GUILayoutUtility.GetLastRect()) + ";";
            bool on = GUILayout.Toggle(flag, "Flag", GUILayout.Width(80), GUILayout.Height(18));
            if (Event.current.type == EventType.Repaint)
                s_Log += "toggle=" + Text(GUILayoutUtility.GetLastRect()) + ";";
            if (on != flag)
                s_Log += "flag " + on + ";";
            flag = on;
            GUILayout.EndArea();
            break;
        case 7:
            GUILayout.BeginArea(At(0, 0, 200, 100));
            GUI.changed = false;
            string typed = GUILayout.TextField(field, GUILayout.Width(100), GUILayout.Height(20));
            if (typed != field)
                s_Log += "[" + typed + "]" + (GUI.changed ? " changed" : "") + ";";
            field = typed;
            GUILayout.EndArea();
            break;
        case 8:
        {
            GUIStyle spaced = new GUIStyle();
            spaced.margin = new RectOffset(3, 5, 10, 6);
            GUILayout.BeginArea(At(0, 0, 200, 200));
            Button("M0", GUILayout.Height(20));
            StyledButton("M1", spaced, GUILayout.Height(20));
            Button("M2", GUILayout.Height(20));
            GUILayout.BeginHorizontal();
            Button("H0", GUILayout.Width(30), GUILayout.Height(20));
            StyledButton("H1", spaced, GUILayout.Width(30), GUILayout.Height(20));
            GUILayout.EndHorizontal();
            GUILayout.EndArea();
            break;
        }
        case 9:
        {
            GUIStyle padded = new GUIStyle();
            padded.padding = new RectOffset(6, 4, 8, 2);
            GUILayout.BeginArea(At(0, 0, 100, 100));
            GUILayout.BeginVertical(padded);
            Button("Q", GUILayout.Height(20));
            GUILayout.EndVertical();
            if (Event.current.type == EventType.Repaint)
                s_Log += "G=" + Text(GUILayoutUtility.GetLastRect()) + ";";
            GUILayout.EndArea();
            break;
        }
        case 10:
        case 11:
        {
            GUILayout.BeginArea(At(0, 0, 100, 60));
            Vector2 moved = GUILayout.BeginScrollView(scroll);
            if (mode == 10)
                for (int i = 0; i < 10; i++)
                    GUILayout.Button("R" + i, GUILayout.Height(20));
            else
                Button("W", GUILayout.Width(150), GUILayout.Height(20));
            GUILayout.EndScrollView();
            GUILayout.EndArea();
            if (moved.x != scroll.x || moved.y != scroll.y)
                s_Log += "scroll=" + System.Math.Round(moved.x) + "," + System.Math.Round(moved.y) + ";";
            scroll = moved;
            break;
        }
        case 12:
        {
            Vector2 moved = GUI.BeginScrollView(At(10, 10, 100, 60), scroll, At(0, 0, 200, 120));
            if (GUI.Button(At(100, 50, 30, 20), "V"))
                s_Log += "V clicked;";
            GUI.EndScrollView();
            GUI.EndScrollView();
            if (moved.x != scroll.x || moved.y != scroll.y)
                s_Log += "scroll=" + System.Math.Round(moved.x) + "," + System.Math.Round(moved.y) + ";";
            scroll = moved;
            break;
        }
        case 13:
            Hostile();
            break;
        case 14:
        {
            GUISkin own = ScriptableObject.CreateInstance<GUISkin>();
            own.button = new GUIStyle();
            own.button.fixedWidth = 70;
            own.button.fixedHeight = 30;
            own.button.margin = new RectOffset(0, 0, 6, 0);
            own.textField = new GUIStyle();
            own.textField.fixedWidth = 50;
            own.textField.fixedHeight = 18;
            GUI.skin = own;
            GUILayout.BeginArea(At(0, 0, 200, 200));
            Button("S");
            GUILayout.TextField("t");
            if (Event.current.type == EventType.Repaint)
                s_Log += "T=" + Text(GUILayoutUtility.GetLastRect()) + ";";
            GUILayout.EndArea();
            GUI.skin = null;
            Object.Destroy(own);
            break;
        }
        case 5:
            GUILayout.BeginArea(At(0, 0, 100, 60));
            Vector2 now = GUILayout.BeginScrollView(scroll);
            for (int i = 0; i < 5; i++)
                Button("P" + i, GUILayout.Height(20));
            GUILayout.EndScrollView();
            GUILayout.EndArea();
            if (now.x != scroll.x || now.y != scroll.y)
                s_Log += "scroll=" + now.x + "," + now.y + ";";
            scroll = now;
            break;
        }
    }

    static bool Finite(float v) { return !float.IsNaN(v) && !float.IsInfinity(v); }
    static bool Finite(Rect r) { return Finite(r.m_XMin) && Finite(r.m_YMin) && Finite(r.m_Width) && Finite(r.m_Height); }
    static void Check(string what, Rect r)
    {
        if (Event.current.type == EventType.Repaint && !Finite(r))
            s_Log += what + " not finite;";
    }
    static void Check(string what, float v)
    {
        if (!Finite(v))
            s_Log += what + " not finite;";
    }

    void Hostile()
    {
        GUIStyle wide = new GUIStyle();
        wide.margin = new RectOffset(int.MinValue, int.MaxValue, int.MaxValue, int.MinValue);
        wide.padding = new RectOffset(int.MaxValue, int.MaxValue, int.MinValue, int.MaxValue);
        GUILayout.BeginArea(At(0, 0, 200, 200));
        GUILayout.BeginVertical(wide, GUILayout.Width(float.PositiveInfinity));
        GUILayout.Button("a", wide, GUILayout.Width(float.NaN), GUILayout.Height(float.PositiveInfinity));
        Check("a", GUILayoutUtility.GetLastRect());
        GUILayout.Button("b", GUILayout.MinWidth(float.PositiveInfinity), GUILayout.MaxHeight(-1));
        Check("b", GUILayoutUtility.GetLastRect());
        GUILayout.EndVertical();
        Check("group", GUILayoutUtility.GetLastRect());
        Vector2 s = GUILayout.BeginScrollView(new Vector2 { x = float.NaN, y = float.NegativeInfinity }, GUILayout.Height(float.NaN));
        Check("scroll x", s.x);
        Check("scroll y", s.y);
        GUILayout.Button("c", GUILayout.Width(1e30f), GUILayout.Height(1e30f));
        Check("c", GUILayoutUtility.GetLastRect());
        GUILayout.EndScrollView();
        GUILayout.TextField(null, -5, GUILayout.Width(float.NegativeInfinity));
        GUILayout.EndArea();
        Vector2 placed = GUI.BeginScrollView(At(float.NaN, 0, float.PositiveInfinity, -10), new Vector2 { x = float.NaN, y = 1e30f },
                                             At(float.NegativeInfinity, float.NaN, 1e30f, float.NaN));
        GUI.EndScrollView();
        Check("placed x", placed.x);
        Check("placed y", placed.y);
        Rect bar = At(0, 0, 15, 100);
        Check("nan value", GUI.VerticalScrollbar(bar, float.NaN, 10, 0, 100));
        Check("nan size", GUI.VerticalScrollbar(bar, 5, float.NaN, 0, 100));
        float reversed = GUI.HorizontalScrollbar(bar, 50, 10, 100, 0);
        float negative = GUI.VerticalScrollbar(bar, 500, -30, 0, 100);
        float nanRect = GUI.VerticalScrollbar(At(float.NaN, float.NaN, float.NaN, float.NaN), 20, 10, 0, 100);
        if (Event.current.type == EventType.Repaint)
            s_Log += "reversed=" + reversed + ";negative=" + negative + ";nanRect=" + nanRect + ";";
    }

    void Window(int id)
    {
        GUILayout.Space(20);
        Button("W", GUILayout.Height(20));
    }
}
