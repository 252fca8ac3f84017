using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace TavloEngine
{
    public enum MeshTopology { Triangles = 0, Quads = 2, Lines = 3, LineStrip = 4, Points = 5 }

    [StructLayout(LayoutKind.Sequential)]
    public struct BoneWeight
    {
        public float weight0, weight1, weight2, weight3;
        public int boneIndex0, boneIndex1, boneIndex2, boneIndex3;
    }

    public partial struct CombineInstance
    {
        public int subMeshIndex { get { return m_SubMeshIndex; } set { m_SubMeshIndex = value; } }
        public Matrix4x4 transform { get { return m_Transform; } set { m_Transform = value; } }
        internal int meshInstanceID { get { return m_MeshInstanceID; } set { m_MeshInstanceID = value; } }
    }

    public sealed class Mesh : Object
    {
        // The managed names of the vertex channels, in the order the native side numbers them.
        internal enum InternalShaderChannel { Vertex = 0, Normal = 1, Color = 2, TexCoord0 = 3, TexCoord1 = 4, TexCoord2 = 5, TexCoord3 = 6, Tangent = 7 }
        internal enum InternalVertexChannelType { Float = 0, Color = 2 }

        public Mesh() { Internal_Create(this); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Create(Mesh mono);

        public void Clear() { Clear(true); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Clear(bool keepVertexLayout);
        public extern bool isReadable { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal extern bool canAccess { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int vertexCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int subMeshCount { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Bounds bounds
        {
            get { Bounds value; INTERNAL_get_bounds(out value); return value; }
            set { INTERNAL_set_bounds(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_bounds(out Bounds value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_bounds(ref Bounds value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RecalculateBounds();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RecalculateNormals();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Optimize();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void MarkDynamic();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void UploadMeshData(bool markNoLogerReadable);
        public void CombineMeshes(CombineInstance[] combine) { CombineMeshes(combine, true, true); }
        public void CombineMeshes(CombineInstance[] combine, bool mergeSubMeshes) { CombineMeshes(combine, mergeSubMeshes, true); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void CombineMeshes(CombineInstance[] combine, bool mergeSubMeshes, bool useMatrices);

        // ---- vertex channels
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetArrayForChannelImpl(int channel, int format, int dim, Array values, int arraySize);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Array GetAllocArrayFromChannelImpl(int channel, int format, int dim);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetArrayFromChannelImpl(int channel, int format, int dim, Array values);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool HasChannel(int channel);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void ResizeList(object list, int size);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern Array ExtractArrayFromList(object list);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void PrintErrorCantAccessMesh(int channel);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void PrintErrorCantAccessMeshForIndices();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void PrintErrorBadSubmeshIndexTriangles();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void PrintErrorBadSubmeshIndexIndices();

        static int DefaultDimension(InternalShaderChannel channel)
        {
            if (channel == InternalShaderChannel.Vertex || channel == InternalShaderChannel.Normal) return 3;
            if (channel == InternalShaderChannel.Tangent || channel == InternalShaderChannel.Color) return 4;
            return 2;
        }
        T[] GetAllocArrayFromChannel<T>(InternalShaderChannel channel, InternalVertexChannelType format, int dim)
        {
            if (canAccess)
            {
                if (HasChannel((int)channel)) return (T[])GetAllocArrayFromChannelImpl((int)channel, (int)format, dim);
            }
            else
                PrintErrorCantAccessMesh((int)channel);
            return new T[0];
        }
        T[] GetAllocArrayFromChannel<T>(InternalShaderChannel channel)
        {
            return GetAllocArrayFromChannel<T>(channel, InternalVertexChannelType.Float, DefaultDimension(channel));
        }
        void SetSizedArrayForChannel(InternalShaderChannel channel, InternalVertexChannelType format, int dim, Array values, int valuesCount)
        {
            if (canAccess) SetArrayForChannelImpl((int)channel, (int)format, dim, values, valuesCount);
            else PrintErrorCantAccessMesh((int)channel);
        }
        void SetArrayForChannel<T>(InternalShaderChannel channel, InternalVertexChannelType format, int dim, T[] values)
        {
            SetSizedArrayForChannel(channel, format, dim, values, values == null ? 0 : values.Length);
        }
        void SetArrayForChannel<T>(InternalShaderChannel channel, T[] values)
        {
            SetArrayForChannel(channel, InternalVertexChannelType.Float, DefaultDimension(channel), values);
        }
        void SetListForChannel<T>(InternalShaderChannel channel, InternalVertexChannelType format, int dim, List<T> values)
        {
            SetSizedArrayForChannel(channel, format, dim, values == null ? null : ExtractArrayFromList(values), values == null ? 0 : values.Count);
        }
        void GetListForChannel<T>(List<T> buffer, int capacity, InternalShaderChannel channel, int dim, InternalVertexChannelType channelType)
        {
            buffer.Clear();
            if (!canAccess) { PrintErrorCantAccessMesh((int)channel); return; }
            if (!HasChannel((int)channel)) return;
            if (buffer.Capacity < capacity) buffer.Capacity = capacity;
            ResizeList(buffer, capacity);
            GetArrayFromChannelImpl((int)channel, (int)channelType, dim, ExtractArrayFromList(buffer));
        }

        public Vector3[] vertices { get { return GetAllocArrayFromChannel<Vector3>(InternalShaderChannel.Vertex); } set { SetArrayForChannel(InternalShaderChannel.Vertex, value); } }
        public Vector3[] normals { get { return GetAllocArrayFromChannel<Vector3>(InternalShaderChannel.Normal); } set { SetArrayForChannel(InternalShaderChannel.Normal, value); } }
        public Vector4[] tangents { get { return GetAllocArrayFromChannel<Vector4>(InternalShaderChannel.Tangent); } set { SetArrayForChannel(InternalShaderChannel.Tangent, value); } }
        public Vector2[] uv { get { return GetAllocArrayFromChannel<Vector2>(InternalShaderChannel.TexCoord0); } set { SetArrayForChannel(InternalShaderChannel.TexCoord0, value); } }
        public Vector2[] uv2 { get { return GetAllocArrayFromChannel<Vector2>(InternalShaderChannel.TexCoord1); } set { SetArrayForChannel(InternalShaderChannel.TexCoord1, value); } }
        public Vector2[] uv3 { get { return GetAllocArrayFromChannel<Vector2>(InternalShaderChannel.TexCoord2); } set { SetArrayForChannel(InternalShaderChannel.TexCoord2, value); } }
        public Vector2[] uv4 { get { return GetAllocArrayFromChannel<Vector2>(InternalShaderChannel.TexCoord3); } set { SetArrayForChannel(InternalShaderChannel.TexCoord3, value); } }
        public Color[] colors { get { return GetAllocArrayFromChannel<Color>(InternalShaderChannel.Color); } set { SetArrayForChannel(InternalShaderChannel.Color, value); } }
        public Color32[] colors32
        {
            get { return GetAllocArrayFromChannel<Color32>(InternalShaderChannel.Color, InternalVertexChannelType.Color, 1); }
            set { SetArrayForChannel(InternalShaderChannel.Color, InternalVertexChannelType.Color, 1, value); }
        }

        public void GetVertices(List<Vector3> vertices) { GetListForChannel(vertices, vertexCount, InternalShaderChannel.Vertex, 3, InternalVertexChannelType.Float); }
        public void SetVertices(List<Vector3> inVertices) { SetListForChannel(InternalShaderChannel.Vertex, InternalVertexChannelType.Float, 3, inVertices); }
        public void GetNormals(List<Vector3> normals) { GetListForChannel(normals, vertexCount, InternalShaderChannel.Normal, 3, InternalVertexChannelType.Float); }
        public void SetNormals(List<Vector3> inNormals) { SetListForChannel(InternalShaderChannel.Normal, InternalVertexChannelType.Float, 3, inNormals); }
        public void GetTangents(List<Vector4> tangents) { GetListForChannel(tangents, vertexCount, InternalShaderChannel.Tangent, 4, InternalVertexChannelType.Float); }
        public void SetTangents(List<Vector4> inTangents) { SetListForChannel(InternalShaderChannel.Tangent, InternalVertexChannelType.Float, 4, inTangents); }
        public void GetColors(List<Color> colors) { GetListForChannel(colors, vertexCount, InternalShaderChannel.Color, 4, InternalVertexChannelType.Float); }
        public void SetColors(List<Color> inColors) { SetListForChannel(InternalShaderChannel.Color, InternalVertexChannelType.Float, 4, inColors); }
        public void GetColors(List<Color32> colors) { GetListForChannel(colors, vertexCount, InternalShaderChannel.Color, 1, InternalVertexChannelType.Color); }
        public void SetColors(List<Color32> inColors) { SetListForChannel(InternalShaderChannel.Color, InternalVertexChannelType.Color, 1, inColors); }
        public void GetUVs(int channel, List<Vector2> uvs) { GetUVsImpl(channel, uvs, 2); }
        public void GetUVs(int channel, List<Vector3> uvs) { GetUVsImpl(channel, uvs, 3); }
        public void GetUVs(int channel, List<Vector4> uvs) { GetUVsImpl(channel, uvs, 4); }
        public void SetUVs(int channel, List<Vector2> uvs) { SetUvsImpl(channel, 2, uvs); }
        public void SetUVs(int channel, List<Vector3> uvs) { SetUvsImpl(channel, 3, uvs); }
        public void SetUVs(int channel, List<Vector4> uvs) { SetUvsImpl(channel, 4, uvs); }
        void GetUVsImpl<T>(int uvIndex, List<T> uvs, int dim)
        {
            if (uvs == null) throw new ArgumentException("The result uvs list cannot be null");
            if (uvIndex < 0 || uvIndex > 3) throw new ArgumentException("The uv index is invalid (must be in [0..3]");
            GetListForChannel(uvs, vertexCount, (InternalShaderChannel)((int)InternalShaderChannel.TexCoord0 + uvIndex), dim, InternalVertexChannelType.Float);
        }
        void SetUvsImpl<T>(int uvIndex, int dim, List<T> uvs)
        {
            if (uvIndex < 0 || uvIndex > 3) { Debug.LogError("The uv index is invalid (must be in [0..3]"); return; }
            SetListForChannel((InternalShaderChannel)((int)InternalShaderChannel.TexCoord0 + uvIndex), InternalVertexChannelType.Float, dim, uvs);
        }

        // ---- indices
        [MethodImpl(MethodImplOptions.InternalCall)] extern int[] GetTrianglesImpl(int submesh);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int[] GetIndicesImpl(int submesh);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTrianglesImpl(int submesh, Array triangles, int arraySize, bool calculateBounds);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetIndicesImpl(int submesh, MeshTopology topology, Array indices, int arraySize, bool calculateBounds);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern MeshTopology GetTopology(int submesh);

        bool CheckCanAccessSubmesh(int submesh, bool errorAboutTriangles)
        {
            if (!canAccess) { PrintErrorCantAccessMeshForIndices(); return false; }
            if (submesh < 0 || submesh >= subMeshCount)
            {
                if (errorAboutTriangles) PrintErrorBadSubmeshIndexTriangles(); else PrintErrorBadSubmeshIndexIndices();
                return false;
            }
            return true;
        }
        public int[] triangles
        {
            get { if (canAccess) return GetTrianglesImpl(-1); PrintErrorCantAccessMeshForIndices(); return new int[0]; }
            set
            {
                if (!canAccess) { PrintErrorCantAccessMeshForIndices(); return; }
                if (value == null) throw new ArgumentNullException("triangles");
                SetTrianglesImpl(-1, value, value.Length, true);
            }
        }
        public int[] GetTriangles(int submesh) { return CheckCanAccessSubmesh(submesh, true) ? GetTrianglesImpl(submesh) : new int[0]; }
        public int[] GetIndices(int submesh) { return CheckCanAccessSubmesh(submesh, false) ? GetIndicesImpl(submesh) : new int[0]; }
        public void SetTriangles(int[] triangles, int submesh) { SetTriangles(triangles, submesh, true); }
        public void SetTriangles(int[] triangles, int submesh, bool calculateBounds)
        {
            if (triangles == null) throw new ArgumentNullException("triangles");
            if (CheckCanAccessSubmesh(submesh, true)) SetTrianglesImpl(submesh, triangles, triangles.Length, calculateBounds);
        }
        public void SetTriangles(List<int> triangles, int submesh) { SetTriangles(triangles, submesh, true); }
        public void SetTriangles(List<int> triangles, int submesh, bool calculateBounds)
        {
            if (triangles == null) throw new ArgumentNullException("triangles");
            if (CheckCanAccessSubmesh(submesh, true)) SetTrianglesImpl(submesh, ExtractArrayFromList(triangles), triangles.Count, calculateBounds);
        }
        public void SetIndices(int[] indices, MeshTopology topology, int submesh) { SetIndices(indices, topology, submesh, true); }
        public void SetIndices(int[] indices, MeshTopology topology, int submesh, bool calculateBounds)
        {
            if (indices == null) throw new ArgumentNullException("indices");
            if (CheckCanAccessSubmesh(submesh, false)) SetIndicesImpl(submesh, topology, indices, indices.Length, calculateBounds);
        }

        // ---- blend shapes
        public extern int blendShapeCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ClearBlendShapes();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string GetBlendShapeName(int shapeIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetBlendShapeFrameCount(int shapeIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetBlendShapeFrameWeight(int shapeIndex, int frameIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void GetBlendShapeFrameVertices(int shapeIndex, int frameIndex, Vector3[] deltaVertices, Vector3[] deltaNormals, Vector3[] deltaTangents);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void AddBlendShapeFrame(string shapeName, float frameWeight, Vector3[] deltaVertices, Vector3[] deltaNormals, Vector3[] deltaTangents);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetBlendShapeIndex(string blendShapeName);

        // ---- skin and device buffers
        public extern BoneWeight[] boneWeights { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Matrix4x4[] bindposes { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int vertexBufferCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public IntPtr GetNativeVertexBufferPtr(int bufferIndex) { IntPtr value; INTERNAL_CALL_GetNativeVertexBufferPtr(this, bufferIndex, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetNativeVertexBufferPtr(Mesh self, int bufferIndex, out IntPtr value);
        public IntPtr GetNativeIndexBufferPtr() { IntPtr value; INTERNAL_CALL_GetNativeIndexBufferPtr(this, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetNativeIndexBufferPtr(Mesh self, out IntPtr value);
    }
}
