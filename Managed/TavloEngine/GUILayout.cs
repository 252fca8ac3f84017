using System;

namespace TavloEngine
{
    // A size or stretch rule a script gives a laid-out control or group.
    public sealed class GUILayoutOption
    {
        internal enum Type { Width, Height, MinWidth, MaxWidth, MinHeight, MaxHeight, ExpandWidth, ExpandHeight }
        internal readonly Type type;
        internal readonly float value;
        internal GUILayoutOption(Type type, float value)
        {
            this.type = type;
            this.value = value;
        }
    }

    // Controls that find their own place: the script lists them in groups and the layout pass sizes
    // and places them. A control with no size rule takes its style's measured size; in a vertical
    // group it stretches to the group's width. Neighbours are apart by the larger of their styles'
    // facing margins, and at least four points.
    public class GUILayout
    {
        public static GUILayoutOption Width(float width) { return new GUILayoutOption(GUILayoutOption.Type.Width, width); }
        public static GUILayoutOption Height(float height) { return new GUILayoutOption(GUILayoutOption.Type.Height, height); }
        public static GUILayoutOption MinWidth(float width) { return new GUILayoutOption(GUILayoutOption.Type.MinWidth, width); }
        public static GUILayoutOption MaxWidth(float width) { return new GUILayoutOption(GUILayoutOption.Type.MaxWidth, width); }
        public static GUILayoutOption MinHeight(float height) { return new GUILayoutOption(GUILayoutOption.Type.MinHeight, height); }
        public static GUILayoutOption MaxHeight(float height) { return new GUILayoutOption(GUILayoutOption.Type.MaxHeight, height); }
        public static GUILayoutOption ExpandWidth(bool expand) { return new GUILayoutOption(GUILayoutOption.Type.ExpandWidth, expand ? 1 : 0); }
        public static GUILayoutOption ExpandHeight(bool expand) { return new GUILayoutOption(GUILayoutOption.Type.ExpandHeight, expand ? 1 : 0); }

        public static void BeginHorizontal(params GUILayoutOption[] options) { GUILayoutUtility.BeginGroup(false, options); }
        public static void BeginHorizontal(GUIStyle style, params GUILayoutOption[] options) { GUILayoutUtility.BeginGroup(false, style, options); }
        public static void EndHorizontal() { GUILayoutUtility.EndGroup(); }
        public static void BeginVertical(params GUILayoutOption[] options) { GUILayoutUtility.BeginGroup(true, options); }
        public static void BeginVertical(GUIStyle style, params GUILayoutOption[] options) { GUILayoutUtility.BeginGroup(true, style, options); }
        public static void EndVertical() { GUILayoutUtility.EndGroup(); }
        public static void BeginArea(Rect screenRect) { GUILayoutUtility.BeginArea(screenRect); }
        public static void EndArea() { GUILayoutUtility.EndArea(); }
        public static Vector2 BeginScrollView(Vector2 scrollPosition, params GUILayoutOption[] options)
        {
            return GUILayoutUtility.BeginScrollView(scrollPosition, options);
        }
        public static void EndScrollView() { GUILayoutUtility.EndScrollView(); }

        // A fixed gap along the open group's direction.
        public static void Space(float pixels)
        {
            bool vertical = GUILayoutUtility.isOpenGroupVertical;
            GUILayoutUtility.GetRect(vertical ? 0 : pixels, vertical ? pixels : 0, false, false, null);
        }
        // A gap that takes the room the other items of the group leave.
        public static void FlexibleSpace()
        {
            bool vertical = GUILayoutUtility.isOpenGroupVertical;
            GUILayoutUtility.GetRect(0, 0, !vertical, vertical, null);
        }

        static Rect Place(GUIContent content, GUIStyle style, GUILayoutOption[] options)
        {
            Vector2 size = style.CalcSize(content);
            float width = style.fixedWidth > 0 ? style.fixedWidth : size.x;
            float height = style.fixedHeight > 0 ? style.fixedHeight : size.y;
            return GUILayoutUtility.GetRect(width, height, style.stretchWidth && style.fixedWidth <= 0,
                                            style.stretchHeight && style.fixedHeight <= 0, style, options);
        }

        public static void Label(string text, params GUILayoutOption[] options) { Label(new GUIContent(text), GUI.labelStyle, options); }
        public static void Label(GUIContent content, params GUILayoutOption[] options) { Label(content, GUI.labelStyle, options); }
        public static void Label(string text, GUIStyle style, params GUILayoutOption[] options) { Label(new GUIContent(text), style, options); }
        public static void Label(GUIContent content, GUIStyle style, params GUILayoutOption[] options)
        {
            GUI.Label(Place(content, style, options), content, style);
        }

        public static bool Button(string text, params GUILayoutOption[] options) { return Button(new GUIContent(text), GUI.buttonStyle, options); }
        public static bool Button(GUIContent content, params GUILayoutOption[] options) { return Button(content, GUI.buttonStyle, options); }
        public static bool Button(string text, GUIStyle style, params GUILayoutOption[] options) { return Button(new GUIContent(text), style, options); }
        public static bool Button(GUIContent content, GUIStyle style, params GUILayoutOption[] options)
        {
            return GUI.Button(Place(content, style, options), content, style);
        }

        public static string TextField(string text, params GUILayoutOption[] options) { return TextField(text, 0, GUI.textFieldStyle, options); }
        public static string TextField(string text, int maxLength, params GUILayoutOption[] options) { return TextField(text, maxLength, GUI.textFieldStyle, options); }
        public static string TextField(string text, GUIStyle style, params GUILayoutOption[] options) { return TextField(text, 0, style, options); }
        public static string TextField(string text, int maxLength, GUIStyle style, params GUILayoutOption[] options)
        {
            GUIContent shown = new GUIContent(text != null && text.Length > 0 ? text : " ");
            return GUILayoutTextField.Do(Place(shown, style, options), text, maxLength, style);
        }

        public static bool Toggle(bool value, string text, params GUILayoutOption[] options) { return Toggle(value, new GUIContent(text), GUI.toggleStyle, options); }
        public static bool Toggle(bool value, GUIContent content, params GUILayoutOption[] options) { return Toggle(value, content, GUI.toggleStyle, options); }
        public static bool Toggle(bool value, string text, GUIStyle style, params GUILayoutOption[] options) { return Toggle(value, new GUIContent(text), style, options); }
        public static bool Toggle(bool value, GUIContent content, GUIStyle style, params GUILayoutOption[] options)
        {
            return GUI.Toggle(Place(content, style, options), value, content, style);
        }
    }
}
