using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace TavloEngine.Rendering
{
    public enum CameraEvent
    {
        BeforeDepthTexture = 0, AfterDepthTexture, BeforeDepthNormalsTexture, AfterDepthNormalsTexture,
        BeforeGBuffer, AfterGBuffer, BeforeLighting, AfterLighting, BeforeFinalPass, AfterFinalPass,
        BeforeForwardOpaque, AfterForwardOpaque, BeforeImageEffectsOpaque, AfterImageEffectsOpaque,
        BeforeSkybox, AfterSkybox, BeforeForwardAlpha, AfterForwardAlpha, BeforeImageEffects,
        AfterImageEffects, AfterEverything, BeforeReflections, AfterReflections
    }
    public enum BuiltinShaderType { DeferredShading = 0, DeferredReflections, LegacyDeferredLighting, ScreenSpaceShadows, DepthNormals, MotionVectors, LightHalo, LensFlare }
    public enum BuiltinShaderMode { Disabled = 0, UseBuiltin = 1, UseCustom = 2 }

    [StructLayout(LayoutKind.Sequential)]
    public struct RenderTargetIdentifier
    {
        internal int m_Type, m_NameID, m_InstanceID;
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class CommandBuffer : IDisposable
    {
        internal IntPtr m_Ptr;

        public CommandBuffer() { m_Ptr = IntPtr.Zero; InitBuffer(this); }
        ~CommandBuffer() { Dispose(false); }
        public void Dispose() { Dispose(true); GC.SuppressFinalize(this); }
        void Dispose(bool disposing) { ReleaseBuffer(); m_Ptr = IntPtr.Zero; }
        public void Release() { Dispose(); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void InitBuffer(CommandBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void ReleaseBuffer();
        public extern string name { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int sizeInBytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Clear();
        public void SetRenderTarget(RenderTargetIdentifier[] colors, RenderTargetIdentifier depth) { SetRenderTarget_Multiple(colors, ref depth); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRenderTarget_Multiple(RenderTargetIdentifier[] colors, ref RenderTargetIdentifier depth);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void GetTemporaryRT(int nameID, int width, int height, int depthBuffer, int filter, int format, int readWrite, int antiAliasing);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ReleaseTemporaryRT(int nameID);
        public void ClearRenderTarget(bool clearDepth, bool clearColor, Color backgroundColor, float depth) { INTERNAL_CALL_ClearRenderTarget(this, clearDepth, clearColor, ref backgroundColor, depth); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_ClearRenderTarget(CommandBuffer self, bool clearDepth, bool clearColor, ref Color backgroundColor, float depth);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetGlobalFloat(int nameID, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetGlobalFloatArray(int nameID, float[] values);
    }

    public sealed class GraphicsSettings : Object
    {
        GraphicsSettings() {}
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetShaderMode(BuiltinShaderType type, BuiltinShaderMode mode);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern BuiltinShaderMode GetShaderMode(BuiltinShaderType type);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetCustomShader(BuiltinShaderType type, Shader shader);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Shader GetCustomShader(BuiltinShaderType type);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern Object GetGraphicsSettings();
    }
}

namespace TavloEngine
{
    public sealed class Shader : Object
    {
        Shader() {}
    }

    public sealed partial class Camera
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void AddCommandBuffer(Rendering.CameraEvent evt, Rendering.CommandBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RemoveCommandBuffer(Rendering.CameraEvent evt, Rendering.CommandBuffer buffer);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RemoveCommandBuffers(Rendering.CameraEvent evt);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RemoveAllCommandBuffers();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Rendering.CommandBuffer[] GetCommandBuffers(Rendering.CameraEvent evt);
    }
}
