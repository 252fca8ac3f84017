using System;
using System.Runtime.CompilerServices;

namespace TavloEngine
{
    // The immediate-mode GUI's controls and windows for a script's OnGUI. Positions are in the GUI's
    // coordinates: points from the top left corner of the screen, or of the window being drawn.
    public partial class GUI
    {
        public delegate void WindowFunction(int id);

        static GUISkin s_Skin;
        // Styles for what the skin does not style; they draw their text and no background.
        static GUIStyle s_Label, s_Button, s_Toggle, s_Window, s_TextField;

        public static GUISkin skin
        {
            get { return s_Skin != null ? s_Skin : GUIUtility.Internal_GetDefaultSkin(GUIUtility.s_SkinMode); }
            set { s_Skin = value; }
        }

        static GUIStyle Fallback(ref GUIStyle style)
        {
            if (style == null)
                style = new GUIStyle();
            return style;
        }
        // The skin's style when it has one, else the plain one.
        static GUIStyle Skinned(GUIStyle fromSkin, ref GUIStyle plain) { return fromSkin != null ? fromSkin : Fallback(ref plain); }
        internal static GUIStyle labelStyle { get { GUISkin s = skin; return Skinned(s != null ? s.label : null, ref s_Label); } }
        internal static GUIStyle buttonStyle { get { GUISkin s = skin; return Skinned(s != null ? s.button : null, ref s_Button); } }
        internal static GUIStyle toggleStyle { get { GUISkin s = skin; return Skinned(s != null ? s.toggle : null, ref s_Toggle); } }
        internal static GUIStyle windowStyle { get { GUISkin s = skin; return Skinned(s != null ? s.window : null, ref s_Window); } }
        internal static GUIStyle textFieldStyle { get { GUISkin s = skin; return Skinned(s != null ? s.textField : null, ref s_TextField); } }

        public static Color color
        {
            get { Color c; INTERNAL_get_color(out c); return c; }
            set { INTERNAL_set_color(ref value); }
        }
        public static Color backgroundColor
        {
            get { Color c; INTERNAL_get_backgroundColor(out c); return c; }
            set { INTERNAL_set_backgroundColor(ref value); }
        }
        public static Color contentColor
        {
            get { Color c; INTERNAL_get_contentColor(out c); return c; }
            set { INTERNAL_set_contentColor(ref value); }
        }
        public extern static bool changed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern static bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern static int depth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static string tooltip
        {
            get { string t = Internal_GetTooltip(); return t != null ? t : ""; }
            set { Internal_SetTooltip(value); }
        }
        public extern static bool usePageScrollbars { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static void Label(Rect position, string text) { Label(position, new GUIContent(text), labelStyle); }
        public static void Label(Rect position, GUIContent content) { Label(position, content, labelStyle); }
        public static void Label(Rect position, string text, GUIStyle style) { Label(position, new GUIContent(text), style); }
        public static void Label(Rect position, GUIContent content, GUIStyle style)
        {
            INTERNAL_CALL_DoLabel(ref position, content, style.m_Ptr);
        }

        public static bool Button(Rect position, string text) { return Button(position, new GUIContent(text), buttonStyle); }
        public static bool Button(Rect position, GUIContent content) { return Button(position, content, buttonStyle); }
        public static bool Button(Rect position, string text, GUIStyle style) { return Button(position, new GUIContent(text), style); }
        public static bool Button(Rect position, GUIContent content, GUIStyle style)
        {
            return INTERNAL_CALL_DoButton(ref position, content, style.m_Ptr);
        }

        // The toggle's hint, as the native form that finds its own identifier uses.
        const int kToggleHint = unchecked((int)0x95A3A774);
        public static bool Toggle(Rect position, bool value, string text) { return Toggle(position, value, new GUIContent(text), toggleStyle); }
        public static bool Toggle(Rect position, bool value, GUIContent content) { return Toggle(position, value, content, toggleStyle); }
        public static bool Toggle(Rect position, bool value, string text, GUIStyle style) { return Toggle(position, value, new GUIContent(text), style); }
        public static bool Toggle(Rect position, bool value, GUIContent content, GUIStyle style)
        {
            int id = GUIUtility.GetControlID(kToggleHint, FocusType.Native, position);
            return INTERNAL_CALL_DoToggle(ref position, id, value, content, style.m_Ptr);
        }

        public static Rect Window(int id, Rect clientRect, WindowFunction func, string text)
        {
            return DoWindow(id, clientRect, func, new GUIContent(text), windowStyle, skin, true);
        }
        public static Rect Window(int id, Rect clientRect, WindowFunction func, GUIContent content)
        {
            return DoWindow(id, clientRect, func, content, windowStyle, skin, true);
        }
        public static Rect Window(int id, Rect clientRect, WindowFunction func, string text, GUIStyle style)
        {
            return DoWindow(id, clientRect, func, new GUIContent(text), style, skin, true);
        }
        public static Rect Window(int id, Rect clientRect, WindowFunction func, GUIContent content, GUIStyle style)
        {
            return DoWindow(id, clientRect, func, content, style, skin, true);
        }
        static Rect DoWindow(int id, Rect clientRect, WindowFunction func, GUIContent title, GUIStyle style, GUISkin skin, bool forceRectOnLayout)
        {
            Rect result;
            INTERNAL_CALL_DoWindow(id, ref clientRect, func, title, style, skin, forceRectOnLayout, out result);
            return result;
        }
        public static Rect ModalWindow(int id, Rect clientRect, WindowFunction func, string text)
        {
            return ModalWindow(id, clientRect, func, new GUIContent(text), windowStyle);
        }
        public static Rect ModalWindow(int id, Rect clientRect, WindowFunction func, string text, GUIStyle style)
        {
            return ModalWindow(id, clientRect, func, new GUIContent(text), style);
        }
        public static Rect ModalWindow(int id, Rect clientRect, WindowFunction func, GUIContent content, GUIStyle style)
        {
            Rect result;
            INTERNAL_CALL_DoModalWindow(id, ref clientRect, func, content, style, skin, out result);
            return result;
        }
        public static void DragWindow(Rect position) { INTERNAL_CALL_DragWindow(ref position); }
        // The whole window drags.
        public static void DragWindow()
        {
            DragWindow(new Rect { m_XMin = 0, m_YMin = 0, m_Width = 10000, m_Height = 10000 });
        }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void BringWindowToFront(int windowID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void BringWindowToBack(int windowID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void FocusWindow(int windowID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void UnfocusWindow();
        internal static void BeginWindows() { Internal_BeginWindows(); }
        internal static void EndWindows() { Internal_EndWindows(); }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetNextControlName(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetNameOfFocusedControl();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void FocusControl(string name);

        // The engine runs a window's function through here, with the skin the window was declared
        // with current.
        internal static void CallWindowDelegate(WindowFunction func, int id, GUISkin windowSkin, int forceRect, float width, float height, GUIStyle style)
        {
            GUISkin outer = s_Skin;
            if (windowSkin != null)
                s_Skin = windowSkin;
            GUILayoutUtility.BeginWindow(id, width, height);
            try
            {
                if (func != null)
                    func(id);
            }
            finally
            {
                GUILayoutUtility.EndWindow();
                s_Skin = outer;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_color(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_set_color(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_backgroundColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_set_backgroundColor(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_get_contentColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_set_contentColor(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string Internal_GetTooltip();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetTooltip(string value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern string Internal_GetMouseTooltip();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_DoLabel(ref Rect position, GUIContent content, IntPtr style);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InitializeGUIClipTexture();
        internal extern static Material blendMaterial { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal extern static Material blitMaterial { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_DoButton(ref Rect position, GUIContent content, IntPtr style);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_DoToggle(ref Rect position, int id, bool value, GUIContent content, IntPtr style);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InternalRepaintEditorWindow();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_DoModalWindow(int id, ref Rect clientRect, WindowFunction func, GUIContent content, GUIStyle style, GUISkin skin, out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_DoWindow(int id, ref Rect clientRect, WindowFunction func, GUIContent title, GUIStyle style, GUISkin skin, bool forceRectOnLayout, out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_DragWindow(ref Rect position);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_BeginWindows();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_EndWindows();
    }

    public sealed class GUISettings
    {
        public float cursorFlashSpeed { get { return Internal_GetCursorFlashSpeed(); } }

        // The text cursor blinks cursorFlashSpeed times a second from the moment its blinking last
        // restarted (a press, a release or a key): shown for the first half of each blink, hidden
        // for the second. A speed that is not positive, or a time before the restart, shows it.
        internal static bool IsCursorShown(float now, float restarted, float speed)
        {
            float elapsed = now - restarted;
            if (!(speed > 0f) || !(elapsed >= 0f) || float.IsInfinity(elapsed) || float.IsInfinity(speed))
                return true;
            double blinks = (double)elapsed * speed;
            return blinks - System.Math.Floor(blinks) < 0.5;
        }
        internal static bool cursorShown
        {
            get { return IsCursorShown(Time.realtimeSinceStartup, GUIStyle.cursorFlashOffset, Internal_GetCursorFlashSpeed()); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float Internal_GetCursorFlashSpeed();
    }
}
