using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace TavloEngine
{
    // A flat stand-in for a distant object: images of it and the shape they are drawn on. The array
    // forms of the setters come before their list forms (native callers look them up by name).
    public sealed class BillboardAsset : Object
    {
        public BillboardAsset() { Internal_Create(this); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Create(BillboardAsset self);

        public extern float width { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float height { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float bottom { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int imageCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int vertexCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int indexCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Material material { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public void GetImageTexCoords(List<Vector4> imageTexCoords) { GetImageTexCoordsInternal(imageTexCoords); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Vector4[] GetImageTexCoords();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetImageTexCoordsInternal(object list);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetImageTexCoords(Vector4[] imageTexCoords);
        public void SetImageTexCoords(List<Vector4> imageTexCoords) { SetImageTexCoordsInternalList(imageTexCoords); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetImageTexCoordsInternalList(object list);

        public void GetVertices(List<Vector2> vertices) { GetVerticesInternal(vertices); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Vector2[] GetVertices();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetVerticesInternal(object list);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetVertices(Vector2[] vertices);
        public void SetVertices(List<Vector2> vertices) { SetVerticesInternalList(vertices); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetVerticesInternalList(object list);

        public void GetIndices(List<ushort> indices) { GetIndicesInternal(indices); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern ushort[] GetIndices();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void GetIndicesInternal(object list);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetIndices(ushort[] indices);
        public void SetIndices(List<ushort> indices) { SetIndicesInternalList(indices); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetIndicesInternalList(object list);

        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void MakeMaterialProperties(MaterialPropertyBlock block, Camera camera);
    }

    public sealed class BillboardRenderer : Renderer
    {
        public extern BillboardAsset billboard { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }
}
