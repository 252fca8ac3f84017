using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace TavloEngine
{
    public enum GradientMode { Blend = 0, Fixed = 1 }

    // Copied raw into the engine's key records: the field order and sizes are fixed.
    [StructLayout(LayoutKind.Sequential)]
    public struct GradientColorKey
    {
        public Color color;
        public float time;
        public GradientColorKey(Color color, float time) { this.color = color; this.time = time; }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct GradientAlphaKey
    {
        public float alpha;
        public float time;
        public GradientAlphaKey(float alpha, float time) { this.alpha = alpha; this.time = time; }
    }

    public sealed class ColorUtility
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool DoTryParseHtmlColor(string htmlString, out Color32 color);

        public static bool TryParseHtmlString(string htmlString, out Color color)
        {
            Color32 parsed;
            bool ok = DoTryParseHtmlColor(htmlString, out parsed);
            color = new Color { r = parsed.r / 255f, g = parsed.g / 255f, b = parsed.b / 255f, a = parsed.a / 255f };
            return ok;
        }
    }
}

namespace TavloEngine.Rendering
{
    public partial struct SphericalHarmonicsL2
    {
        public void Clear() { INTERNAL_CALL_ClearInternal(ref this); }
        public void AddAmbientLight(Color color) { INTERNAL_CALL_AddAmbientLightInternal(ref color, ref this); }
        public void AddDirectionalLight(Vector3 direction, Color color)
        {
            INTERNAL_CALL_AddDirectionalLightInternal(ref direction, ref color, ref this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ClearInternal(ref SphericalHarmonicsL2 sh);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_AddAmbientLightInternal(ref Color color, ref SphericalHarmonicsL2 sh);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_AddDirectionalLightInternal(ref Vector3 direction, ref Color color, ref SphericalHarmonicsL2 sh);
    }
}
