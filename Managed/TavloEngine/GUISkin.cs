namespace TavloEngine
{
    // The styles of the controls, windows and scroll views; a control whose style the skin leaves
    // null draws with a plain style of its own.
    public partial class GUISkin
    {
        public GUIStyle button;
        public GUIStyle toggle;
        public GUIStyle window;
        public GUIStyle horizontalScrollbar;
        public GUIStyle horizontalScrollbarThumb;
        public GUIStyle verticalScrollbar;
        public GUIStyle verticalScrollbarThumb;
        public GUIStyle scrollView;
    }
}
