using System;
using System.Runtime.CompilerServices;

namespace TavloEngine
{
    public sealed partial class Display
    {
        internal IntPtr nativeDisplay;
        internal Display(IntPtr nativeDisplay) { this.nativeDisplay = nativeDisplay; }

        // The displays the player listed, display 0 (the player's own window) first; the same
        // objects until the player lists them again.
        static IntPtr[] s_ListedFrom;
        static Display[] s_Displays = new Display[0];
        public static Display[] displays
        {
            get
            {
                IntPtr[] native = s_NativeDisplays;
                if (native != s_ListedFrom)
                {
                    Display[] list = new Display[native.Length];
                    for (int i = 0; i < native.Length; ++i)
                        list[i] = new Display(native[i]);
                    s_Displays = list;
                    s_ListedFrom = native;
                }
                return s_Displays;
            }
        }
        public static Display main { get { Display[] list = displays; return list.Length > 0 ? list[0] : null; } }

        public int systemWidth { get { int w = 0, h = 0; GetSystemExtImpl(nativeDisplay, out w, out h); return w; } }
        public int systemHeight { get { int w = 0, h = 0; GetSystemExtImpl(nativeDisplay, out w, out h); return h; } }
        public int renderingWidth { get { int w = 0, h = 0; GetRenderingExtImpl(nativeDisplay, out w, out h); return w; } }
        public int renderingHeight { get { int w = 0, h = 0; GetRenderingExtImpl(nativeDisplay, out w, out h); return h; } }

        public RenderBuffer colorBuffer { get { RenderBuffer c, d; GetRenderingBuffersImpl(nativeDisplay, out c, out d); return c; } }
        public RenderBuffer depthBuffer { get { RenderBuffer c, d; GetRenderingBuffersImpl(nativeDisplay, out c, out d); return d; } }

        public void Activate() { ActivateDisplayImpl(nativeDisplay, 0, 0, 60); }
        public void Activate(int width, int height, int refreshRate) { ActivateDisplayImpl(nativeDisplay, width, height, refreshRate); }
        public void SetParams(int width, int height, int x, int y) { SetParamsImpl(nativeDisplay, width, height, x, y); }
        public void SetRenderingResolution(int w, int h) { SetRenderingResolutionImpl(nativeDisplay, w, h); }

        public static Vector3 RelativeMouseAt(Vector3 inputMouseCoordinates)
        {
            int rx = 0, ry = 0;
            int display = RelativeMouseAtImpl((int)inputMouseCoordinates.x, (int)inputMouseCoordinates.y, out rx, out ry);
            return new Vector3 { x = rx, y = ry, z = display };
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetSystemExtImpl(IntPtr nativeDisplay, out int w, out int h);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetRenderingExtImpl(IntPtr nativeDisplay, out int w, out int h);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetRenderingBuffersImpl(IntPtr nativeDisplay, out RenderBuffer color, out RenderBuffer depth);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRenderingResolutionImpl(IntPtr nativeDisplay, int w, int h);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void ActivateDisplayImpl(IntPtr nativeDisplay, int width, int height, int refreshRate);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetParamsImpl(IntPtr nativeDisplay, int width, int height, int x, int y);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int RelativeMouseAtImpl(int x, int y, out int rx, out int ry);
    }

    public enum CursorMode { Auto = 0, ForceSoftware = 1 }
    public enum CursorLockMode { None = 0, Locked = 1 }

    public sealed class Cursor
    {
        public static void SetCursor(Texture2D texture, Vector2 hotspot, CursorMode cursorMode)
        {
            INTERNAL_CALL_SetCursor(texture, ref hotspot, cursorMode);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetCursor(Texture2D texture, ref Vector2 hotspot, CursorMode cursorMode);

        public static extern bool visible
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern CursorLockMode lockState
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }
}
