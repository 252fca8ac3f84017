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

// Calls the style's internal calls as a careless or hostile script could: through reflection, with
// indices outside the style's arrays and raw style addresses that are not live styles.
public static class GUIStyleMisuseProbe
{
    const System.Reflection.BindingFlags Any = System.Reflection.BindingFlags.Static |
        System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.NonPublic |
        System.Reflection.BindingFlags.Public;

    // "ok" or the exception's class and message.
    static string Outcome(object self, string method, object[] arguments)
    {
        try
        {
            typeof(GUIStyle).GetMethod(method, Any).Invoke(self, arguments);
            return "ok";
        }
        catch (System.Reflection.TargetInvocationException e)
        {
            return e.InnerException.GetType().Name + ":" + e.InnerException.Message;
        }
    }

    static System.IntPtr Ptr(GUIStyle style)
    {
        return (System.IntPtr)typeof(GUIStyle).GetField("m_Ptr", Any).GetValue(style);
    }

    // For each index of the states, then of the offsets: "ptr", "zero" or the exception.
    public static string Indices()
    {
        GUIStyle style = new GUIStyle();
        string result = "";
        foreach (string method in new string[] { "INTERNAL_CALL_GetStyleStatePtr", "INTERNAL_CALL_GetRectOffsetPtr" })
            foreach (int index in new int[] { -1, 0, 3, 7, 8, 100 })
            {
                object[] arguments = { style, index, System.IntPtr.Zero };
                string outcome = Outcome(null, method, arguments);
                if (outcome == "ok")
                    outcome = (System.IntPtr)arguments[2] != System.IntPtr.Zero ? "ptr" : "zero";
                result += index + "=" + outcome + " ";
            }
        return result;
    }

    // The line height and size of a live style, a freed one, an address inside a live style and
    // none.
    public static string RawTargets()
    {
        GUIStyle live = new GUIStyle();
        GUIStyle freed = new GUIStyle();
        System.IntPtr freedPtr = Ptr(freed);
        Outcome(freed, "Cleanup", new object[0]);
        System.IntPtr[] targets = { Ptr(live), freedPtr, new System.IntPtr(Ptr(live).ToInt64() + 8), System.IntPtr.Zero };
        string result = "";
        foreach (System.IntPtr target in targets)
        {
            result += Outcome(null, "Internal_GetLineHeight", new object[] { target }) + " ";
            Rect position = new Rect { m_XMin = 0, m_YMin = 0, m_Width = 10, m_Height = 10 };
            result += Outcome(null, "INTERNAL_CALL_Internal_Draw2",
                new object[] { target, position, new GUIContent("a"), 0, false }) + "|";
        }
        return result;
    }
}

// A script with a button that counts clicks into a label, a toggle, and a draggable window with a
// button of its own; it logs what changed, in order.
public class GUIControlsScript : MonoBehaviour
{
    static Rect At(float x, float y, float width, float height)
    {
        return new Rect { m_XMin = x, m_YMin = y, m_Width = width, m_Height = height };
    }

    static string s_Log = "";
    public static string Take() { string log = s_Log; s_Log = ""; return log; }
    public static int clicks;
    public static bool toggled;
    public static bool nested;
    public static Rect windowRect = At(200, 100, 200, 150);
    public static Rect innerResult = At(1, 1, 1, 1);
    public static void Nest() { nested = true; }
    public static string Inner() { return innerResult.m_Width + "," + innerResult.m_Height; }

    void OnGUI()
    {
        if (GUI.Button(At(10, 10, 100, 20), "Press"))
            s_Log += "click " + (++clicks) + (GUI.changed ? " changed" : "") + ";";
        bool now = GUI.Toggle(At(10, 40, 100, 20), toggled, "Flag");
        if (now != toggled)
            s_Log += "toggle " + now + ";";
        toggled = now;
        GUI.Label(At(10, 70, 100, 20), new GUIContent("Count " + clicks, "tip"));
        windowRect = GUI.Window(7, windowRect, Window, "Title");
    }

    void Window(int id)
    {
        Event e = Event.current;
        if (e.type == EventType.MouseDown)
            s_Log += "window " + id + " down at " + e.mousePosition.x + "," + e.mousePosition.y + ";";
        if (GUI.Button(At(10, 30, 80, 20), "In"))
            s_Log += "inner click;";
        if (nested)
            innerResult = GUI.Window(8, At(0, 0, 10, 10), Window, "Inner");
        GUI.DragWindow(At(0, 0, 10000, 20));
    }
}

// What scripts do with styles: copy them, edit their states through the state objects, name them.
public static class GUIStyleCallsProbe
{
    public static string Run()
    {
        GUIStyle style = new GUIStyle();
        string result = "[" + style.name + "]";
        style.name = "Grün \u00e9t\u00e9 \u2603";
        result += " " + (style.name == "Grün \u00e9t\u00e9 \u2603" ? "name kept" : "name lost:" + style.name);

        style.hover.textColor = new Color { r = 1, g = 0.5f, b = 0, a = 1 };
        result += " hover " + style.hover.textColor.g;
        GUIStyle copy = new GUIStyle(style);
        copy.hover.textColor = new Color { r = 0, g = 0.25f, b = 0, a = 1 };
        result += " copy " + copy.hover.textColor.g + " original " + style.hover.textColor.g;

        GUIStyleState own = new GUIStyleState();
        own.textColor = new Color { r = 0, g = 0.75f, b = 0, a = 1 };
        style.onActive = own;
        result += " assigned " + style.onActive.textColor.g;

        style.contentOffset = new Vector2 { x = 3, y = -4 };
        style.stretchHeight = true;
        style.richText = false;
        style.fontStyle = 2;
        result += " offset " + style.contentOffset.x + "," + style.contentOffset.y + " " + style.stretchHeight + " " +
                  style.richText + " " + style.fontStyle;
        result += " flash " + new GUISettings().cursorFlashSpeed;
        return result;
    }

    // Copies the text, then pastes what the clipboard holds.
    public static string CopyAndPaste(string text)
    {
        GUIUtility.systemCopyBuffer = text;
        return GUIUtility.systemCopyBuffer;
    }
}

// Event calls through a dead record and a null object, and a null command name.
public static class EventMisuseProbe
{
    const System.Reflection.BindingFlags Any = System.Reflection.BindingFlags.Static |
        System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.NonPublic |
        System.Reflection.BindingFlags.Public;

    static string Outcome(System.Reflection.MethodInfo method, object self, object[] arguments)
    {
        try
        {
            method.Invoke(self, arguments);
            return "ok";
        }
        catch (System.Reflection.TargetInvocationException e)
        {
            return e.InnerException.GetType().Name + ":" + e.InnerException.Message;
        }
    }

    public static string Run()
    {
        Event e = new Event();
        e.commandName = "Copy";
        e.commandName = null;
        string result = "[" + e.commandName + "]";
        Outcome(typeof(Event).GetMethod("Cleanup", Any), e, new object[0]);
        result += " " + Outcome(typeof(Event).GetProperty("button").GetGetMethod(), e, new object[0]);
        result += " " + Outcome(typeof(Event).GetProperty("commandName").GetSetMethod(), e, new object[] { "x" });
        result += " " + Outcome(typeof(Event).GetMethod("INTERNAL_CALL_Internal_SetMousePosition", Any), null,
            new object[] { null, new Vector2() });
        return result;
    }
}

// A program of style calls read from bytes, as hostile scripts could make them: styles made,
// copied and freed in four slots, state and offset addresses at indices -2..10, drawing and
// measuring through raw addresses of live, freed and foreign records, fixed sizes, UTF-8 names.
// Every refused call raises; the program goes on.
public static class GUIStyleFuzzProbe
{
    const System.Reflection.BindingFlags Any = System.Reflection.BindingFlags.Static |
        System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.NonPublic |
        System.Reflection.BindingFlags.Public;

    static void Call(object self, string method, object[] arguments)
    {
        try
        {
            typeof(GUIStyle).GetMethod(method, Any).Invoke(self, arguments);
        }
        catch (System.Reflection.TargetInvocationException)
        {
        }
    }

    static System.IntPtr Ptr(object record)
    {
        if (record == null)
            return System.IntPtr.Zero;
        return (System.IntPtr)record.GetType().GetField("m_Ptr", Any).GetValue(record);
    }

    public static int Run(byte[] program)
    {
        GUIStyle[] slots = new GUIStyle[4];
        System.IntPtr[] addresses = new System.IntPtr[8];
        GUIStyleState own = new GUIStyleState();
        int steps = 0;
        for (int i = 0; i + 2 < program.Length && steps < 64; i += 3, ++steps)
        {
            int op = program[i] % 10;
            int slot = program[i + 1] % 4;
            int value = program[i + 2];
            GUIStyle style = slots[slot];
            switch (op)
            {
            case 0:
                slots[slot] = new GUIStyle();
                addresses[slot] = Ptr(slots[slot]);
                break;
            case 1:
                try { slots[slot] = new GUIStyle(slots[value % 4]); } catch (System.Exception) {}
                break;
            case 2:
                if (style != null)
                    Call(style, "Cleanup", new object[0]);
                break;
            case 3:
            case 4:
            {
                object[] arguments = { style, value % 13 - 2, System.IntPtr.Zero };
                Call(null, op == 3 ? "INTERNAL_CALL_GetStyleStatePtr" : "INTERNAL_CALL_GetRectOffsetPtr", arguments);
                addresses[4 + (value & 3)] = (System.IntPtr)arguments[2];
                break;
            }
            case 5:
            {
                // A slot's address as it was made (perhaps freed since), a state or offset address, an
                // address inside a style, or none.
                System.IntPtr target = (value & 7) < 4 ? addresses[value & 3] :
                    (value & 7) < 6 ? addresses[4 + (value & 3)] :
                    (value & 7) == 6 ? new System.IntPtr(addresses[slot].ToInt64() + 4) : System.IntPtr.Zero;
                Rect position = new Rect { m_XMin = 0, m_YMin = 0, m_Width = value, m_Height = 20 };
                Call(null, "Internal_GetLineHeight", new object[] { target });
                Call(null, "Internal_CalcSize", new object[] { target, new GUIContent("ab"), new Vector2() });
                Call(null, "INTERNAL_CALL_Internal_Draw2", new object[] { target, position, new GUIContent("ab"), value, false });
                Call(null, "Internal_GetNumCharactersThatFitWithinWidth", new object[] { target, "abc", (float)value });
                break;
            }
            case 6:
                if (style != null)
                {
                    try
                    {
                        style.fixedWidth = (value - 128) * 1000.5f;
                        style.fixedHeight = value == 255 ? float.NaN : value * 0.25f;
                    }
                    catch (System.Exception) {}
                }
                break;
            case 7:
                if (style != null)
                {
                    int length = System.Math.Min(value % 16, program.Length - i);
                    try { style.name = System.Text.Encoding.UTF8.GetString(program, i, length); } catch (System.Exception) {}
                }
                break;
            case 8:
                Call(style, "AssignStyleState", new object[] { value % 13 - 2, (value & 1) != 0 ? Ptr(own) : addresses[4 + (value & 3)] });
                break;
            case 9:
                Call(style, "AssignRectOffset", new object[] { value % 13 - 2, addresses[(value >> 2) & 7] });
                break;
            }
        }
        return steps;
    }
}

// The internal calls the engine's GUI classes declare, as "TavloEngine.Class::Method", one a line.
public static class GUIInternalCallNames
{
    public static string Declared()
    {
        string result = "";
        System.Type[] classes = { typeof(Event), typeof(GUI), typeof(GUILayoutUtility), typeof(GUISettings),
            typeof(GUIStyleState), typeof(GUIStyle), typeof(GUIUtility), typeof(GUIClip) };
        foreach (System.Type type in classes)
            foreach (System.Reflection.MethodInfo method in type.GetMethods(System.Reflection.BindingFlags.Static |
                System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.Public |
                System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.DeclaredOnly))
                if ((method.GetMethodImplementationFlags() & System.Reflection.MethodImplAttributes.InternalCall) != 0)
                    result += type.FullName + "::" + method.Name + "\n";
        return result;
    }
}
