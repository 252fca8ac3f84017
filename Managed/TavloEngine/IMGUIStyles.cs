using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace TavloEngine
{
    // What a style looks like in one state; a style's own states wrap its native records.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class GUIStyleState
    {
        internal IntPtr m_Ptr;
        readonly GUIStyle m_SourceStyle;

        public GUIStyleState() { Init(); }
        internal GUIStyleState(GUIStyle owner, IntPtr ptr) { m_SourceStyle = owner; m_Ptr = ptr; }
        ~GUIStyleState() { if (m_SourceStyle == null) Cleanup(); }

        public Color textColor
        {
            get { Color c; INTERNAL_get_textColor(out c); return c; }
            set { INTERNAL_set_textColor(ref value); }
        }
        public Texture2D background { get { return GetBackgroundInternal(); } set { SetBackgroundInternal(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern Texture2D GetBackgroundInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern Texture2D GetBackgroundInternalFromDeserialization();

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetBackgroundInternal(Texture2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_textColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_textColor(ref Color value);
    }

    // The skin: the styles the GUI's controls draw with.
    public partial class GUISkin : ScriptableObject
    {
        public Font font;
        public GUIStyle box;
        public GUIStyle label;
        public GUIStyle textField;
    }

    [StructLayout(LayoutKind.Sequential)]
    struct GUIStyleDrawArguments
    {
        public IntPtr target;
        public Rect position;
        public int isHover, isActive, on, hasKeyboardFocus;
    }

    [StructLayout(LayoutKind.Sequential)]
    struct GUIStyleTextSelectionArguments
    {
        public IntPtr target;
        public Rect position;
        public int firstPos, lastPos;
        public Color cursorColor, selectionColor;
        public int isHover, isActive, on, hasKeyboardFocus, drawSelectionAsComposition;
    }

    public sealed partial class GUIStyle
    {
        public GUIStyle(GUIStyle other) { InitCopy(other); }

        public GUIStyleState normal { get { return State(0); } set { AssignStyleState(0, value.m_Ptr); } }
        public GUIStyleState hover { get { return State(1); } set { AssignStyleState(1, value.m_Ptr); } }
        public GUIStyleState active { get { return State(2); } set { AssignStyleState(2, value.m_Ptr); } }
        public GUIStyleState focused { get { return State(3); } set { AssignStyleState(3, value.m_Ptr); } }
        public GUIStyleState onNormal { get { return State(4); } set { AssignStyleState(4, value.m_Ptr); } }
        public GUIStyleState onHover { get { return State(5); } set { AssignStyleState(5, value.m_Ptr); } }
        public GUIStyleState onActive { get { return State(6); } set { AssignStyleState(6, value.m_Ptr); } }
        public GUIStyleState onFocused { get { return State(7); } set { AssignStyleState(7, value.m_Ptr); } }
        public extern string name { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Vector2 contentOffset
        {
            get { Vector2 v; INTERNAL_get_contentOffset(out v); return v; }
            set { INTERNAL_set_contentOffset(ref value); }
        }
        internal Vector2 Internal_clipOffset
        {
            get { Vector2 v; INTERNAL_get_Internal_clipOffset(out v); return v; }
            set { INTERNAL_set_Internal_clipOffset(ref value); }
        }
        public extern bool stretchWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool stretchHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int fontStyle { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool richText { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Font font { get { return GetFontInternal(); } set { SetFontInternal(value); } }
        public void SetMouseTooltip(string tooltip, Rect screenRect) { INTERNAL_CALL_SetMouseTooltip(this, tooltip, ref screenRect); }
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetDefaultFont(Font font);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void AssignStyleState(int index, IntPtr state);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void AssignRectOffset(int index, IntPtr offset);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_contentOffset(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_contentOffset(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_Internal_clipOffset(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_Internal_clipOffset(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetFontInternal(Font value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Font GetFontInternal();
        [MethodImpl(MethodImplOptions.InternalCall)] extern Font GetFontInternalDuringLoadingThread();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetMouseTooltip(GUIStyle self, string tooltip, ref Rect screenRect);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_DrawPrefixLabel(IntPtr target, ref Rect position, GUIContent content, int controlID, bool on);
        GUIStyleState State(int index)
        {
            IntPtr ptr;
            INTERNAL_CALL_GetStyleStatePtr(this, index, out ptr);
            return new GUIStyleState(this, ptr);
        }

        public float lineHeight { get { return Internal_GetLineHeight(m_Ptr); } }
        public extern int imagePosition { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int alignment { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool wordWrap { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int clipping { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float fixedWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float fixedHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int fontSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public Vector2 CalcSize(GUIContent content) { Vector2 v; Internal_CalcSize(m_Ptr, content, out v); return v; }
        public Vector2 CalcSizeWithConstraints(GUIContent content, Vector2 constraints)
        {
            Vector2 v;
            INTERNAL_CALL_Internal_CalcSizeWithConstraints(m_Ptr, content, ref constraints, out v);
            return v;
        }
        public float CalcHeight(GUIContent content, float width) { return Internal_CalcHeight(m_Ptr, content, width); }
        public void CalcMinMaxWidth(GUIContent content, out float minWidth, out float maxWidth)
        {
            Internal_CalcMinMaxWidth(m_Ptr, content, out minWidth, out maxWidth);
        }
        public void Draw(Rect position, GUIContent content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus)
        {
            GUIStyleDrawArguments a = new GUIStyleDrawArguments();
            a.target = m_Ptr;
            a.position = position;
            a.isHover = isHover ? 1 : 0;
            a.isActive = isActive ? 1 : 0;
            a.on = on ? 1 : 0;
            a.hasKeyboardFocus = hasKeyboardFocus ? 1 : 0;
            Internal_Draw(content, ref a);
        }
        public void Draw(Rect position, GUIContent content, int controlID, bool on = false)
        {
            INTERNAL_CALL_Internal_Draw2(m_Ptr, ref position, content, controlID, on);
        }
        public void DrawWithTextSelection(Rect position, GUIContent content, int controlID, int firstSelectedCharacter,
                                          int lastSelectedCharacter)
        {
            DrawWithTextSelection(position, content, controlID, firstSelectedCharacter, lastSelectedCharacter, false);
        }
        public void DrawWithTextSelection(Rect position, GUIContent content, int controlID, int firstSelectedCharacter,
                                          int lastSelectedCharacter, bool drawSelectionAsComposition)
        {
            GUIStyleTextSelectionArguments a = new GUIStyleTextSelectionArguments();
            a.target = m_Ptr;
            a.position = position;
            a.firstPos = firstSelectedCharacter;
            a.lastPos = lastSelectedCharacter;
            // The selection stays; a bare cursor (or the one after a composition) blinks.
            a.cursorColor = new Color { r = 0, g = 0, b = 0, a = GUISettings.cursorShown ? 1 : 0 };
            a.selectionColor = new Color { r = 0.24f, g = 0.49f, b = 0.91f, a = 0.65f };
            a.hasKeyboardFocus = GUIUtility.keyboardControl == controlID ? 1 : 0;
            a.drawSelectionAsComposition = drawSelectionAsComposition ? 1 : 0;
            Internal_DrawWithTextSelection(content, ref a);
        }
        public Vector2 GetCursorPixelPosition(Rect position, GUIContent content, int cursorStringIndex)
        {
            Vector2 v;
            INTERNAL_CALL_Internal_GetCursorPixelPosition(m_Ptr, ref position, content, cursorStringIndex, out v);
            return v;
        }
        public int GetCursorStringIndex(Rect position, GUIContent content, Vector2 cursorPixelPosition)
        {
            return INTERNAL_CALL_Internal_GetCursorStringIndex(m_Ptr, ref position, content, ref cursorPixelPosition);
        }

        public void DrawCursor(Rect position, GUIContent content, int controlID, int character)
        {
            Color color = new Color { r = 0, g = 0, b = 0, a = 1 };
            INTERNAL_CALL_Internal_DrawCursor(m_Ptr, ref position, content, character, ref color);
        }
        public int GetNumCharactersThatFitWithinWidth(string text, float width)
        {
            return Internal_GetNumCharactersThatFitWithinWidth(m_Ptr, text, width);
        }
        internal static float cursorFlashOffset { get { return Internal_GetCursorFlashOffset(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetRectOffsetPtr(GUIStyle self, int index, out IntPtr ptr);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_DrawCursor(IntPtr target, ref Rect position, GUIContent content, int pos, ref Color cursorColor);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float Internal_GetCursorFlashOffset();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetNumCharactersThatFitWithinWidth(IntPtr target, string text, float width);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InitCopy(GUIStyle other);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetStyleStatePtr(GUIStyle self, int index, out IntPtr ptr);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float Internal_GetLineHeight(IntPtr target);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CalcSize(IntPtr target, GUIContent content, out Vector2 size);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_CalcSizeWithConstraints(IntPtr target, GUIContent content, ref Vector2 constraints, out Vector2 size);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float Internal_CalcHeight(IntPtr target, GUIContent content, float width);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CalcMinMaxWidth(IntPtr target, GUIContent content, out float minWidth, out float maxWidth);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Draw(GUIContent content, ref GUIStyleDrawArguments arguments);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_Draw2(IntPtr target, ref Rect position, GUIContent content, int controlID, bool on);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_DrawWithTextSelection(GUIContent content, ref GUIStyleTextSelectionArguments arguments);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_GetCursorPixelPosition(IntPtr target, ref Rect position, GUIContent content, int index, out Vector2 pos);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_Internal_GetCursorStringIndex(IntPtr target, ref Rect position, GUIContent content, ref Vector2 pos);
    }
}
