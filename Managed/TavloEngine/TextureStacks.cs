using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace TavloEngine
{
    public enum CubemapFace { Unknown = -1, PositiveX = 0, NegativeX = 1, PositiveY = 2, NegativeY = 3, PositiveZ = 4, NegativeZ = 5 }

    public sealed class Cubemap : Texture2D
    {
        public Cubemap(int size, TextureFormat format, bool mipmap) { Internal_Create(this, size, format, mipmap); }
        public void SetPixel(CubemapFace face, int x, int y, Color color) { INTERNAL_CALL_SetPixel(this, face, x, y, ref color); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetPixel(Cubemap self, CubemapFace face, int x, int y, ref Color color);
        public Color GetPixel(CubemapFace face, int x, int y) { Color value; INTERNAL_CALL_GetPixel(this, face, x, y, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetPixel(Cubemap self, CubemapFace face, int x, int y, out Color value);
        public Color[] GetPixels(CubemapFace face) { return GetPixels(face, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Color[] GetPixels(CubemapFace face, int miplevel);
        public void SetPixels(Color[] colors, CubemapFace face) { SetPixels(colors, face, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetPixels(Color[] colors, CubemapFace face, int miplevel);
        public new extern int mipmapCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public new void Apply() { Apply(true, false); }
        public new void Apply(bool updateMipmaps) { Apply(updateMipmaps, false); }
        [MethodImpl(MethodImplOptions.InternalCall)] public new extern void Apply(bool updateMipmaps, bool makeNoLongerReadable);
        public new extern TextureFormat format { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Create(Cubemap mono, int size, TextureFormat format, bool mipmap);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SmoothEdges(int smoothRegionWidthInPixels);
        public void SmoothEdges() { SmoothEdges(1); }
    }

    public sealed class Texture3D : Texture
    {
        public Texture3D(int width, int height, int depth, TextureFormat format, bool mipmap) { Internal_Create(this, width, height, depth, format, mipmap); }
        public extern int depth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public Color[] GetPixels() { return GetPixels(0); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Color[] GetPixels(int miplevel);
        public Color32[] GetPixels32() { return GetPixels32(0); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Color32[] GetPixels32(int miplevel);
        public void SetPixels(Color[] colors) { SetPixels(colors, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetPixels(Color[] colors, int miplevel);
        public void SetPixels32(Color32[] colors) { SetPixels32(colors, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetPixels32(Color32[] colors, int miplevel);
        public void Apply() { Apply(true, false); }
        public void Apply(bool updateMipmaps) { Apply(updateMipmaps, false); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Apply(bool updateMipmaps, bool makeNoLongerReadable);
        public extern TextureFormat format { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Create(Texture3D mono, int width, int height, int depth, TextureFormat format, bool mipmap);
    }

    public sealed class Texture2DArray : Texture
    {
        public Texture2DArray(int width, int height, int depth, TextureFormat format, bool mipmap) { Internal_Create(this, width, height, depth, format, mipmap, false); }
        public Texture2DArray(int width, int height, int depth, TextureFormat format, bool mipmap, bool linear) { Internal_Create(this, width, height, depth, format, mipmap, linear); }
        public extern int depth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern TextureFormat format { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public void Apply() { Apply(true, false); }
        public void Apply(bool updateMipmaps) { Apply(updateMipmaps, false); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Apply(bool updateMipmaps, bool makeNoLongerReadable);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Create(Texture2DArray mono, int width, int height, int depth, TextureFormat format, bool mipmap, bool linear);
        public void SetPixels(Color[] colors, int arrayElement) { SetPixels(colors, arrayElement, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetPixels(Color[] colors, int arrayElement, int miplevel);
        public void SetPixels32(Color32[] colors, int arrayElement) { SetPixels32(colors, arrayElement, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetPixels32(Color32[] colors, int arrayElement, int miplevel);
        public Color[] GetPixels(int arrayElement) { return GetPixels(arrayElement, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Color[] GetPixels(int arrayElement, int miplevel);
        public Color32[] GetPixels32(int arrayElement) { return GetPixels32(arrayElement, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Color32[] GetPixels32(int arrayElement, int miplevel);
    }

    public sealed class CubemapArray : Texture
    {
        public CubemapArray(int faceSize, int cubemapCount, TextureFormat format, bool mipmap) { Internal_Create(this, faceSize, cubemapCount, format, mipmap, false); }
        public CubemapArray(int faceSize, int cubemapCount, TextureFormat format, bool mipmap, bool linear) { Internal_Create(this, faceSize, cubemapCount, format, mipmap, linear); }
        public extern int cubemapCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern TextureFormat format { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public void Apply() { Apply(true, false); }
        public void Apply(bool updateMipmaps) { Apply(updateMipmaps, false); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Apply(bool updateMipmaps, bool makeNoLongerReadable);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Create(CubemapArray mono, int faceSize, int cubemapCount, TextureFormat format, bool mipmap, bool linear);
        public void SetPixels(Color[] colors, CubemapFace face, int arrayElement) { SetPixels(colors, face, arrayElement, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetPixels(Color[] colors, CubemapFace face, int arrayElement, int miplevel);
        public void SetPixels32(Color32[] colors, CubemapFace face, int arrayElement) { SetPixels32(colors, face, arrayElement, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetPixels32(Color32[] colors, CubemapFace face, int arrayElement, int miplevel);
        public Color[] GetPixels(CubemapFace face, int arrayElement) { return GetPixels(face, arrayElement, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Color[] GetPixels(CubemapFace face, int arrayElement, int miplevel);
        public Color32[] GetPixels32(CubemapFace face, int arrayElement) { return GetPixels32(face, arrayElement, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Color32[] GetPixels32(CubemapFace face, int arrayElement, int miplevel);
    }

    public sealed class SparseTexture : Texture
    {
        public SparseTexture(int width, int height, TextureFormat format, int mipCount) { Internal_Create(this, width, height, format, mipCount, false); }
        public SparseTexture(int width, int height, TextureFormat format, int mipCount, bool linear) { Internal_Create(this, width, height, format, mipCount, linear); }
        public extern int tileWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int tileHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isCreated { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_Create(SparseTexture mono, int width, int height, TextureFormat format, int mipCount, bool linear);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void UpdateTile(int tileX, int tileY, int miplevel, Color32[] data);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void UpdateTileRaw(int tileX, int tileY, int miplevel, byte[] data);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void UnloadTile(int tileX, int tileY, int miplevel);
    }
}
