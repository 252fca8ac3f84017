using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using TavloEngine.Rendering;

namespace TavloEngine.Rendering
{
    public enum RenderBufferLoadAction { Load = 0, Clear = 1, DontCare = 2 }
    public enum RenderBufferStoreAction { Store = 0, Resolve = 1, StoreAndResolve = 2, DontCare = 3 }
    public enum GraphicsTier { Tier1 = 0, Tier2 = 1, Tier3 = 2 }
}

namespace TavloEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct Plane
    {
        Vector3 m_Normal;
        float m_Distance;
        public Vector3 normal { get { return m_Normal; } set { m_Normal = value; } }
        public float distance { get { return m_Distance; } set { m_Distance = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct Internal_DrawMeshMatrixArguments
    {
        public int layer;
        public int submeshIndex;
        public Matrix4x4 matrix;
        public int castShadows;
        public int receiveShadows;
        public int reflectionProbeAnchorInstanceID;
        public bool useLightProbes;
    }

    [StructLayout(LayoutKind.Sequential)]
    internal struct Internal_DrawTextureArguments
    {
        public Rect screenRect;
        public Texture texture;
        public Rect sourceRect;
        public int leftBorder;
        public int rightBorder;
        public int topBorder;
        public int bottomBorder;
        public Color32 color;
        public Material mat;
        public int pass;
    }

    public partial struct RenderBuffer
    {
        public IntPtr GetNativeRenderBufferPtr() { IntPtr value; RenderBufferHelper.INTERNAL_CALL_GetNativeRenderBufferPtr(ref this, out value); return value; }
        internal RenderBufferLoadAction loadAction
        {
            get { return (RenderBufferLoadAction)RenderBufferHelper.GetLoadAction(ref this); }
            set { RenderBufferHelper.SetLoadAction(ref this, (int)value); }
        }
        internal RenderBufferStoreAction storeAction
        {
            get { return (RenderBufferStoreAction)RenderBufferHelper.GetStoreAction(ref this); }
            set { RenderBufferHelper.SetStoreAction(ref this, (int)value); }
        }
    }

    // The load and store actions of the surface a buffer names. The whole buffer is passed so that
    // its surface can be checked against its render texture's before it is used.
    internal struct RenderBufferHelper
    {
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetLoadAction(ref RenderBuffer b);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetLoadAction(ref RenderBuffer b, int a);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetStoreAction(ref RenderBuffer b);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetStoreAction(ref RenderBuffer b, int a);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_GetNativeRenderBufferPtr(ref RenderBuffer b, out IntPtr value);
    }

    public sealed class Graphics
    {
        public static void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int layer) { DrawMesh(mesh, matrix, material, layer, null, 0, null, ShadowCastingMode.On, true, null, true); }
        public static void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int layer, Camera camera) { DrawMesh(mesh, matrix, material, layer, camera, 0, null, ShadowCastingMode.On, true, null, true); }
        public static void DrawMesh(Mesh mesh, Matrix4x4 matrix, Material material, int layer, Camera camera, int submeshIndex, MaterialPropertyBlock properties, ShadowCastingMode castShadows, bool receiveShadows, Transform probeAnchor, bool useLightProbes)
        {
            Internal_DrawMeshMatrixArguments arguments = new Internal_DrawMeshMatrixArguments();
            arguments.layer = layer;
            arguments.submeshIndex = submeshIndex;
            arguments.matrix = matrix;
            arguments.castShadows = (int)castShadows;
            arguments.receiveShadows = receiveShadows ? 1 : 0;
            arguments.reflectionProbeAnchorInstanceID = probeAnchor != null ? probeAnchor.GetInstanceID() : 0;
            arguments.useLightProbes = useLightProbes;
            Internal_DrawMeshMatrix(ref arguments, properties, material, mesh, camera);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_DrawMeshMatrix(ref Internal_DrawMeshMatrixArguments arguments, MaterialPropertyBlock properties, Material material, Mesh mesh, Camera camera);

        public static void DrawMeshNow(Mesh mesh, Vector3 position, Quaternion rotation) { INTERNAL_CALL_Internal_DrawMeshNow1(mesh, ref position, ref rotation, -1); }
        public static void DrawMeshNow(Mesh mesh, Vector3 position, Quaternion rotation, int materialIndex) { INTERNAL_CALL_Internal_DrawMeshNow1(mesh, ref position, ref rotation, materialIndex); }
        public static void DrawMeshNow(Mesh mesh, Matrix4x4 matrix) { INTERNAL_CALL_Internal_DrawMeshNow2(mesh, ref matrix, -1); }
        public static void DrawMeshNow(Mesh mesh, Matrix4x4 matrix, int materialIndex) { INTERNAL_CALL_Internal_DrawMeshNow2(mesh, ref matrix, materialIndex); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_DrawMeshNow1(Mesh mesh, ref Vector3 position, ref Quaternion rotation, int materialIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_DrawMeshNow2(Mesh mesh, ref Matrix4x4 matrix, int materialIndex);

        public static void DrawProcedural(MeshTopology topology, int vertexCount) { DrawProcedural(topology, vertexCount, 1); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DrawProcedural(MeshTopology topology, int vertexCount, int instanceCount);
        public static void DrawProceduralIndirect(MeshTopology topology, ComputeBuffer bufferWithArgs) { DrawProceduralIndirect(topology, bufferWithArgs, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DrawProceduralIndirect(MeshTopology topology, ComputeBuffer bufferWithArgs, int argsOffset);

        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetMaxDrawMeshInstanceCount();
        public static void DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, Matrix4x4[] matrices)
        {
            DrawMeshInstanced(mesh, submeshIndex, material, matrices, matrices == null ? 0 : matrices.Length, null, ShadowCastingMode.On, true, 0, null);
        }
        public static void DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, Matrix4x4[] matrices, int count, MaterialPropertyBlock properties, ShadowCastingMode castShadows, bool receiveShadows, int layer, Camera camera)
        {
            if (matrices == null) throw new ArgumentNullException("matrices");
            Internal_DrawMeshInstanced(mesh, submeshIndex, material, matrices, count, properties, castShadows, receiveShadows, layer, camera);
        }
        public static void DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, List<Matrix4x4> matrices, MaterialPropertyBlock properties, ShadowCastingMode castShadows, bool receiveShadows, int layer, Camera camera)
        {
            if (matrices == null) throw new ArgumentNullException("matrices");
            Internal_DrawMeshInstancedList(mesh, submeshIndex, material, matrices, properties, castShadows, receiveShadows, layer, camera);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_DrawMeshInstanced(Mesh mesh, int submeshIndex, Material material, Matrix4x4[] matrices, int count, MaterialPropertyBlock properties, ShadowCastingMode castShadows, bool receiveShadows, int layer, Camera camera);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_DrawMeshInstancedList(Mesh mesh, int submeshIndex, Material material, object matrices, MaterialPropertyBlock properties, ShadowCastingMode castShadows, bool receiveShadows, int layer, Camera camera);

        public static void DrawTexture(Rect screenRect, Texture texture, Material mat, int pass)
        {
            Internal_DrawTextureArguments arguments = new Internal_DrawTextureArguments();
            arguments.screenRect = screenRect;
            arguments.texture = texture;
            arguments.sourceRect = new Rect();
            arguments.sourceRect.m_Width = 1;
            arguments.sourceRect.m_Height = 1;
            arguments.color.r = 128; arguments.color.g = 128; arguments.color.b = 128; arguments.color.a = 128;
            arguments.mat = mat;
            arguments.pass = pass;
            DrawTexture(ref arguments);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DrawTexture(ref Internal_DrawTextureArguments arguments);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ExecuteCommandBuffer(CommandBuffer buffer);

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Blit(Texture source, RenderTexture dest);
        public static void Blit(Texture source, RenderTexture dest, Material mat) { Internal_BlitMaterial(source, dest, mat, -1, true); }
        public static void Blit(Texture source, RenderTexture dest, Material mat, int pass) { Internal_BlitMaterial(source, dest, mat, pass, true); }
        public static void Blit(Texture source, Material mat) { Internal_BlitMaterial(source, null, mat, -1, false); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_BlitMaterial(Texture source, RenderTexture dest, Material mat, int pass, bool setRT);
        public static void BlitMultiTap(Texture source, RenderTexture dest, Material mat, params Vector2[] offsets) { Internal_BlitMultiTap(source, dest, mat, offsets); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_BlitMultiTap(Texture source, RenderTexture dest, Material mat, Vector2[] offsets);

        public static void CopyTexture(Texture src, Texture dst) { CopyTexture_Full(src, dst); }
        public static void CopyTexture(Texture src, int srcElement, int srcMip, Texture dst, int dstElement, int dstMip) { CopyTexture_Slice(src, srcElement, srcMip, dst, dstElement, dstMip); }
        public static void CopyTexture(Texture src, int srcElement, int srcMip, int srcX, int srcY, int srcWidth, int srcHeight, Texture dst, int dstElement, int dstMip, int dstX, int dstY)
        {
            CopyTexture_Region(src, srcElement, srcMip, srcX, srcY, srcWidth, srcHeight, dst, dstElement, dstMip, dstX, dstY);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void CopyTexture_Full(Texture src, Texture dst);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void CopyTexture_Slice(Texture src, int srcElement, int srcMip, Texture dst, int dstElement, int dstMip);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void CopyTexture_Region(Texture src, int srcElement, int srcMip, int srcX, int srcY, int srcWidth, int srcHeight, Texture dst, int dstElement, int dstMip, int dstX, int dstY);

        public static void SetRenderTarget(RenderTexture rt)
        {
            if (rt == null) { Internal_SetNullRT(); return; }
            RenderBuffer color = rt.colorBuffer, depth = rt.depthBuffer;
            Internal_SetRTSimple(ref color, ref depth, 0, (int)CubemapFace.Unknown, 0);
        }
        public static void SetRenderTarget(RenderBuffer colorBuffer, RenderBuffer depthBuffer) { Internal_SetRTSimple(ref colorBuffer, ref depthBuffer, 0, (int)CubemapFace.Unknown, 0); }
        public static void SetRenderTarget(RenderBuffer colorBuffer, RenderBuffer depthBuffer, int mipLevel) { Internal_SetRTSimple(ref colorBuffer, ref depthBuffer, mipLevel, (int)CubemapFace.Unknown, 0); }
        public static void SetRenderTarget(RenderBuffer[] colorBuffers, RenderBuffer depthBuffer) { Internal_SetMRTSimple(colorBuffers, ref depthBuffer, 0, (int)CubemapFace.Unknown, 0); }
        public static void SetRenderTarget(RenderBuffer[] colorBuffers, RenderBuffer depthBuffer, RenderBufferLoadAction[] loads, RenderBufferStoreAction[] stores, RenderBufferLoadAction depthLoad, RenderBufferStoreAction depthStore)
        {
            Internal_SetMRTFullSetup(colorBuffers, ref depthBuffer, 0, (int)CubemapFace.Unknown, 0, loads, stores, depthLoad, depthStore);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetNullRT();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetRTSimple(ref RenderBuffer color, ref RenderBuffer depth, int mip, int face, int depthSlice);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetMRTSimple(RenderBuffer[] color, ref RenderBuffer depth, int mip, int face, int depthSlice);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetMRTFullSetup(RenderBuffer[] color, ref RenderBuffer depth, int mip, int face, int depthSlice, RenderBufferLoadAction[] colorLoads, RenderBufferStoreAction[] colorStores, RenderBufferLoadAction depthLoad, RenderBufferStoreAction depthStore);
        public static RenderBuffer activeColorBuffer { get { RenderBuffer value; GetActiveColorBuffer(out value); return value; } }
        public static RenderBuffer activeDepthBuffer { get { RenderBuffer value; GetActiveDepthBuffer(out value); return value; } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetActiveColorBuffer(out RenderBuffer res);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetActiveDepthBuffer(out RenderBuffer res);

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ClearRandomWriteTargets();
        public static void SetRandomWriteTarget(int index, RenderTexture uav) { Internal_SetRandomWriteTargetRT(index, uav); }
        public static void SetRandomWriteTarget(int index, ComputeBuffer uav) { SetRandomWriteTarget(index, uav, false); }
        public static void SetRandomWriteTarget(int index, ComputeBuffer uav, bool preserveCounterValue) { Internal_SetRandomWriteTargetBuffer(index, uav, preserveCounterValue); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetRandomWriteTargetRT(int index, RenderTexture uav);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_SetRandomWriteTargetBuffer(int index, ComputeBuffer uav, bool preserveCounterValue);
        public static extern GraphicsTier activeTier { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetupVertexLights(Light[] lights);
    }

    public sealed class GeometryUtility
    {
        public static Plane[] CalculateFrustumPlanes(Matrix4x4 worldToProjectionMatrix)
        {
            Plane[] planes = new Plane[6];
            INTERNAL_CALL_Internal_ExtractPlanes(planes, ref worldToProjectionMatrix);
            return planes;
        }
        public static bool TestPlanesAABB(Plane[] planes, Bounds bounds) { return INTERNAL_CALL_TestPlanesAABB(planes, ref bounds); }
        public static Bounds CalculateBounds(Vector3[] positions, Matrix4x4 transform)
        {
            Bounds value; INTERNAL_CALL_CalculateBounds(positions, ref transform, out value); return value;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_Internal_ExtractPlanes(Plane[] planes, ref Matrix4x4 worldToProjectionMatrix);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool INTERNAL_CALL_TestPlanesAABB(Plane[] planes, ref Bounds bounds);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_CalculateBounds(Vector3[] positions, ref Matrix4x4 transform, out Bounds value);
    }

    internal sealed class MeshSubsetCombineUtility
    {
        [StructLayout(LayoutKind.Sequential)]
        public struct MeshInstance
        {
            public int meshInstanceID;
            public int rendererInstanceID;
            public int additionalVertexStreamsMeshInstanceID;
            public Matrix4x4 transform;
            public Vector4 lightmapScaleOffset;
            public Vector4 realtimeLightmapScaleOffset;
        }
        [StructLayout(LayoutKind.Sequential)]
        public struct SubMeshInstance
        {
            public int meshInstanceID;
            public int vertexOffset;
            public int gameObjectInstanceID;
            public int subMeshIndex;
            public Matrix4x4 transform;
        }
    }

    public sealed class StaticBatchingUtility
    {
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern Mesh InternalCombineVertices(MeshSubsetCombineUtility.MeshInstance[] meshes, string meshName);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InternalCombineIndices(MeshSubsetCombineUtility.SubMeshInstance[] submeshes, Mesh combinedMesh);
    }
}
