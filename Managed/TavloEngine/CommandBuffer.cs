using System;
using System.Collections.Generic;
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

        // m_Ptr is left as it is: a constructor run again on a live buffer has its old native buffer
        // released by InitBuffer.
        public CommandBuffer() { InitBuffer(this); }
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
        public void SetGlobalVector(int nameID, Vector4 value) { INTERNAL_CALL_SetGlobalVector(this, nameID, ref value); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetGlobalVector(CommandBuffer self, int nameID, ref Vector4 value);
        public void SetGlobalColor(int nameID, Color value) { INTERNAL_CALL_SetGlobalColor(this, nameID, ref value); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetGlobalColor(CommandBuffer self, int nameID, ref Color value);
        public void SetGlobalMatrix(int nameID, Matrix4x4 value) { INTERNAL_CALL_SetGlobalMatrix(this, nameID, ref value); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetGlobalMatrix(CommandBuffer self, int nameID, ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetGlobalVectorArray(int nameID, Vector4[] values);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetGlobalMatrixArray(int nameID, Matrix4x4[] values);
        public void SetGlobalTexture(int nameID, RenderTargetIdentifier value) { SetGlobalTexture_Impl(nameID, ref value); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetGlobalTexture_Impl(int nameID, ref RenderTargetIdentifier rt);
        public void SetShadowSamplingMode(RenderTargetIdentifier shadowmap, int mode) { SetShadowSamplingMode_Impl(ref shadowmap, mode); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetShadowSamplingMode_Impl(ref RenderTargetIdentifier shadowmap, int mode);
        public void IssuePluginEvent(IntPtr callback, int eventID) { IssuePluginEventInternal(callback, eventID); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void IssuePluginEventInternal(IntPtr callback, int eventID);
        public void SetRenderTarget(RenderTargetIdentifier rt) { SetRenderTarget_Single(ref rt, 0, -1, 0); }
        public void SetRenderTarget(RenderTargetIdentifier rt, int mipLevel, int cubemapFace, int depthSlice) { SetRenderTarget_Single(ref rt, mipLevel, cubemapFace, depthSlice); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRenderTarget_Single(ref RenderTargetIdentifier rt, int mipLevel, int cubemapFace, int depthSlice);
        public void Blit(RenderTargetIdentifier source, RenderTargetIdentifier dest, Material mat, int pass) { Blit_Identifier(ref source, ref dest, mat, pass); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Blit_Identifier(ref RenderTargetIdentifier source, ref RenderTargetIdentifier dest, Material mat, int pass);
        public void DrawRenderer(Renderer renderer, Material material, int submeshIndex, int shaderPass) { Internal_DrawRenderer(renderer, material, submeshIndex, shaderPass); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_DrawRenderer(Renderer renderer, Material material, int submeshIndex, int shaderPass);
        public void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int submeshIndex, int shaderPass, MaterialPropertyBlock properties) { INTERNAL_CALL_Internal_DrawMesh(this, mesh, ref matrix, material, submeshIndex, shaderPass, properties); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_DrawMesh(CommandBuffer self, Mesh mesh, ref Matrix4x4 matrix, Material material, int submeshIndex, int shaderPass, MaterialPropertyBlock properties);
        public void DrawProcedural(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, int vertexCount, int instanceCount, MaterialPropertyBlock properties) { INTERNAL_CALL_Internal_DrawProcedural(this, ref matrix, material, shaderPass, topology, vertexCount, instanceCount, properties); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_DrawProcedural(CommandBuffer self, ref Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, int vertexCount, int instanceCount, MaterialPropertyBlock properties);
        public void DrawProceduralIndirect(Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, ComputeBuffer bufferWithArgs, int argsOffset, MaterialPropertyBlock properties) { INTERNAL_CALL_Internal_DrawProceduralIndirect(this, ref matrix, material, shaderPass, topology, bufferWithArgs, argsOffset, properties); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_DrawProceduralIndirect(CommandBuffer self, ref Matrix4x4 matrix, Material material, int shaderPass, MeshTopology topology, ComputeBuffer bufferWithArgs, int argsOffset, MaterialPropertyBlock properties);
        public void DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, int shaderPass, Matrix4x4[] matrices, int count, MaterialPropertyBlock properties) { Internal_DrawMeshInstanced(mesh, submeshIndex, material, shaderPass, matrices, count, properties); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, int shaderPass, Matrix4x4[] matrices, int count, MaterialPropertyBlock properties);
        public void SetRenderTarget(RenderTargetIdentifier color, RenderTargetIdentifier depth) { SetRenderTarget_ColDepth(ref color, ref depth, 0, -1, 0); }
        public void SetRenderTarget(RenderTargetIdentifier color, RenderTargetIdentifier depth, int mipLevel, int cubemapFace, int depthSlice) { SetRenderTarget_ColDepth(ref color, ref depth, mipLevel, cubemapFace, depthSlice); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRenderTarget_ColDepth(ref RenderTargetIdentifier color, ref RenderTargetIdentifier depth, int mipLevel, int cubemapFace, int depthSlice);
        public void Blit(Texture source, RenderTargetIdentifier dest, Material mat, int pass) { Blit_Texture(source, ref dest, mat, pass); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Blit_Texture(Texture source, ref RenderTargetIdentifier dest, Material mat, int pass);
        public void SetGlobalFloatArray(int nameID, List<float> values) { SetGlobalFloatArrayListImpl(nameID, values); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetGlobalFloatArrayListImpl(int nameID, object values);
        public void SetGlobalVectorArray(int nameID, List<Vector4> values) { SetGlobalVectorArrayListImpl(nameID, values); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetGlobalVectorArrayListImpl(int nameID, object values);
        public void SetGlobalMatrixArray(int nameID, List<Matrix4x4> values) { SetGlobalMatrixArrayListImpl(nameID, values); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetGlobalMatrixArrayListImpl(int nameID, object values);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetGlobalBuffer(int nameID, ComputeBuffer value);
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
    public sealed partial class Shader : Object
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
