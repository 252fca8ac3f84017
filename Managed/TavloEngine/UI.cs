using System;
using System.Runtime.CompilerServices;

namespace TavloEngine
{
    // A user-interface surface: drawn over a display, in front of a camera or in the world.
    public sealed class Canvas : Behaviour
    {
        public delegate void WillRenderCanvases();
        public static event WillRenderCanvases willRenderCanvases;

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Material GetDefaultCanvasMaterial();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Material GetDefaultCanvasTextMaterial();

        // Called by the engine once a frame, before the canvases rebuild.
        static void SendWillRenderCanvases()
        {
            if (willRenderCanvases != null)
                willRenderCanvases();
        }
    }

    // What one element of a canvas shows; the canvas batches and draws it.
    public sealed class CanvasRenderer : Component
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetMesh(Mesh mesh);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetMaterial(Material material, int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Material GetMaterial(int index);
        public extern int materialCount { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetTexture(Texture texture);
        public void SetColor(Color color) { INTERNAL_CALL_SetColor(this, ref color); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetColor(CanvasRenderer self, ref Color color);
        public Color GetColor() { Color c; INTERNAL_CALL_GetColor(this, out c); return c; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetColor(CanvasRenderer self, out Color color);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Clear();
    }

    // Screen-point tests against the rectangles of rect transforms.
    public sealed class RectTransformUtility
    {
        RectTransformUtility() {}
        public static bool RectangleContainsScreenPoint(RectTransform rect, Vector2 screenPoint)
        {
            return INTERNAL_CALL_RectangleContainsScreenPoint(rect, ref screenPoint, null);
        }
        public static bool RectangleContainsScreenPoint(RectTransform rect, Vector2 screenPoint, Camera cam)
        {
            return INTERNAL_CALL_RectangleContainsScreenPoint(rect, ref screenPoint, cam);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_RectangleContainsScreenPoint(RectTransform rect, ref Vector2 screenPoint, Camera cam);

        // A point of an element on its pixel-perfect canvas's pixel grid, in the element's space.
        public static Vector2 PixelAdjustPoint(Vector2 point, Transform elementTransform, Canvas canvas)
        {
            Vector2 adjusted;
            INTERNAL_CALL_PixelAdjustPoint(ref point, elementTransform, canvas, out adjusted);
            return adjusted;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_PixelAdjustPoint(ref Vector2 point, Transform elementTransform, Canvas canvas, out Vector2 output);

        public static Rect PixelAdjustRect(RectTransform rectTransform, Canvas canvas)
        {
            Rect adjusted;
            INTERNAL_CALL_PixelAdjustRect(rectTransform, canvas, out adjusted);
            return adjusted;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_PixelAdjustRect(RectTransform rectTransform, Canvas canvas, out Rect output);
    }
}
