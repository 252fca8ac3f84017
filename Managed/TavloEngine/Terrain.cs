using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace TavloEngine
{
    // What changed in a terrain asset, as OnTerrainChanged hands it to scripts.
    [System.Flags]
    public enum TerrainChangedFlags
    {
        Heightmap = 1,
        TreeInstances = 2,
        DelayedHeightmapUpdate = 4,
        FlushEverythingImmediately = 8,
        RemoveDirtyDetailsImmediately = 16,
        WillBeDestroyed = 256
    }

    // One tree of a terrain: position in normalised terrain coordinates (y on the ground), scales,
    // rotation about the up axis in radians, colours and its prototype's index.
    [StructLayout(LayoutKind.Sequential)]
    public struct TreeInstance
    {
        public Vector3 position;
        public float widthScale;
        public float heightScale;
        public float rotation;
        public Color32 color;
        public Color32 lightmapColor;
        public int prototypeIndex;
        internal float temporaryDistance;
    }

    // A kind of tree a terrain places: its prefab and how much the wind bends it.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class TreePrototype
    {
        internal GameObject m_Prefab;
        internal float m_BendFactor = 1f;
        public GameObject prefab { get { return m_Prefab; } set { m_Prefab = value; } }
        public float bendFactor { get { return m_BendFactor; } set { m_BendFactor = value; } }
    }

    // A kind of detail (grass or small objects): a mesh prototype or a texture, sizes and colours.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class DetailPrototype
    {
        internal GameObject m_Prototype;
        internal Texture2D m_PrototypeTexture;
        internal Color m_HealthyColor = new Color { r = 0.2627451f, g = 0.9764706f, b = 0.1647059f, a = 1f };
        internal Color m_DryColor = new Color { r = 0.8039216f, g = 0.7372549f, b = 0.1019608f, a = 1f };
        internal float m_MinWidth = 1f, m_MaxWidth = 2f, m_MinHeight = 1f, m_MaxHeight = 2f, m_NoiseSpread = 10f, m_BendFactor = 1f;
        internal int m_RenderMode = 2;
        internal int m_UsePrototypeMesh;
        public GameObject prototype { get { return m_Prototype; } set { m_Prototype = value; } }
        public Texture2D prototypeTexture { get { return m_PrototypeTexture; } set { m_PrototypeTexture = value; } }
        public Color healthyColor { get { return m_HealthyColor; } set { m_HealthyColor = value; } }
        public Color dryColor { get { return m_DryColor; } set { m_DryColor = value; } }
        public float minWidth { get { return m_MinWidth; } set { m_MinWidth = value; } }
        public float maxWidth { get { return m_MaxWidth; } set { m_MaxWidth = value; } }
        public float minHeight { get { return m_MinHeight; } set { m_MinHeight = value; } }
        public float maxHeight { get { return m_MaxHeight; } set { m_MaxHeight = value; } }
        public float noiseSpread { get { return m_NoiseSpread; } set { m_NoiseSpread = value; } }
        public float bendFactor { get { return m_BendFactor; } set { m_BendFactor = value; } }
        public int renderMode { get { return m_RenderMode; } set { m_RenderMode = value; } }
        public bool usePrototypeMesh { get { return m_UsePrototypeMesh != 0; } set { m_UsePrototypeMesh = value ? 1 : 0; } }
    }

    // A texture layer of a terrain: its textures, repeat size and offset, specular colour with
    // metallic, and smoothness.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class SplatPrototype
    {
        internal Texture2D m_Texture;
        internal Texture2D m_NormalMap;
        internal Vector2 m_TileSize = new Vector2 { x = 15f, y = 15f };
        internal Vector2 m_TileOffset;
        internal Vector4 m_SpecularMetallic;
        internal float m_Smoothness;
        public Texture2D texture { get { return m_Texture; } set { m_Texture = value; } }
        public Texture2D normalMap { get { return m_NormalMap; } set { m_NormalMap = value; } }
        public Vector2 tileSize { get { return m_TileSize; } set { m_TileSize = value; } }
        public Vector2 tileOffset { get { return m_TileOffset; } set { m_TileOffset = value; } }
        public Color specular
        {
            get { return new Color { r = m_SpecularMetallic.x, g = m_SpecularMetallic.y, b = m_SpecularMetallic.z, a = 1f }; }
            set { m_SpecularMetallic.x = value.r; m_SpecularMetallic.y = value.g; m_SpecularMetallic.z = value.b; }
        }
        public float metallic { get { return m_SpecularMetallic.w; } set { m_SpecularMetallic.w = value; } }
        public float smoothness { get { return m_Smoothness; } set { m_Smoothness = value; } }
    }

    // The height map, trees, details and texture layers a terrain draws.
    public sealed class TerrainData : Object
    {
        public TerrainData() { Internal_Create(this); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_Create(TerrainData terrainData);

        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetMaximumResolution();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetMinimumDetailResolutionPerPatch();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetMaximumDetailResolutionPerPatch();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetMaximumDetailPatchCount();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetMinimumAlphamapResolution();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetMaximumAlphamapResolution();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetMinimumBaseMapResolution();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int Internal_GetMaximumBaseMapResolution();

        [MethodImpl(MethodImplOptions.InternalCall)] internal extern bool HasUser(GameObject user);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void AddUser(GameObject user);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void RemoveUser(GameObject user);

        public extern int heightmapWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int heightmapHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public int heightmapResolution
        {
            get { return Internal_heightmapResolution; }
            set
            {
                int max = Internal_GetMaximumResolution();
                Internal_heightmapResolution = value < 0 ? 0 : (value > max ? max : value);
            }
        }
        extern int Internal_heightmapResolution { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Vector3 heightmapScale { get { Vector3 v; INTERNAL_get_heightmapScale(out v); return v; } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_heightmapScale(out Vector3 value);
        public Vector3 size { get { Vector3 v; INTERNAL_get_size(out v); return v; } set { INTERNAL_set_size(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_size(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_size(ref Vector3 value);
        public Bounds bounds { get { Bounds b; INTERNAL_get_bounds(out b); return b; } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_bounds(out Bounds value);
        public extern float thickness { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetHeight(int x, int y);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetInterpolatedHeight(float x, float y);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float[,] GetHeights(int xBase, int yBase, int width, int height);
        public void SetHeights(int xBase, int yBase, float[,] heights)
        {
            if (heights == null) throw new System.NullReferenceException();
            Internal_SetHeights(xBase, yBase, heights.GetLength(1), heights.GetLength(0), heights);
        }
        public void SetHeightsDelayLOD(int xBase, int yBase, float[,] heights)
        {
            if (heights == null) throw new System.NullReferenceException();
            Internal_SetHeightsDelayLOD(xBase, yBase, heights.GetLength(1), heights.GetLength(0), heights);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_SetHeights(int xBase, int yBase, int width, int height, float[,] heights);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_SetHeightsDelayLOD(int xBase, int yBase, int width, int height, float[,] heights);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetSteepness(float x, float y);
        public Vector3 GetInterpolatedNormal(float x, float y) { Vector3 v; INTERNAL_CALL_GetInterpolatedNormal(this, x, y, out v); return v; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetInterpolatedNormal(TerrainData self, float x, float y, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern int GetAdjustedSize(int size);

        public extern int detailWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int detailHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int detailResolution { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int detailResolutionPerPatch { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public void SetDetailResolution(int detailResolution, int resolutionPerPatch)
        {
            int minPerPatch = Internal_GetMinimumDetailResolutionPerPatch(), maxPerPatch = Internal_GetMaximumDetailResolutionPerPatch();
            resolutionPerPatch = resolutionPerPatch < minPerPatch ? minPerPatch : (resolutionPerPatch > maxPerPatch ? maxPerPatch : resolutionPerPatch);
            int patches = detailResolution < 0 ? 0 : detailResolution / resolutionPerPatch;
            int maxPatches = Internal_GetMaximumDetailPatchCount();
            Internal_SetDetailResolution(patches > maxPatches ? maxPatches : patches, resolutionPerPatch);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_SetDetailResolution(int patchCount, int resolutionPerPatch);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void ResetDirtyDetails();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RefreshPrototypes();

        public extern TreeInstance[] treeInstances { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public TreeInstance GetTreeInstance(int index) { TreeInstance t; INTERNAL_CALL_GetTreeInstance(this, index, out t); return t; }
        public void SetTreeInstance(int index, TreeInstance instance) { INTERNAL_CALL_SetTreeInstance(this, index, ref instance); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetTreeInstance(TerrainData self, int index, out TreeInstance value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetTreeInstance(TerrainData self, int index, ref TreeInstance value);
        public extern int treeInstanceCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern TreePrototype[] treePrototypes { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void RemoveTreePrototype(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void RecalculateTreePositions();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern bool NeedUpgradeScaledTreePrototypes();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void UpgradeScaledTreePrototype();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern bool AddTree(ref TreeInstance tree);
        internal int RemoveTrees(Vector2 position, float radius, int prototypeIndex) { return INTERNAL_CALL_RemoveTrees(this, ref position, radius, prototypeIndex); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int INTERNAL_CALL_RemoveTrees(TerrainData self, ref Vector2 position, float radius, int prototypeIndex);

        public extern int alphamapLayers { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public int alphamapResolution
        {
            get { return Internal_alphamapResolution; }
            set { int lo = Internal_GetMinimumAlphamapResolution(), hi = Internal_GetMaximumAlphamapResolution(); Internal_alphamapResolution = value < lo ? lo : (value > hi ? hi : value); }
        }
        extern int Internal_alphamapResolution { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public int baseMapResolution
        {
            get { return Internal_baseMapResolution; }
            set { int lo = Internal_GetMinimumBaseMapResolution(), hi = Internal_GetMaximumBaseMapResolution(); Internal_baseMapResolution = value < lo ? lo : (value > hi ? hi : value); }
        }
        extern int Internal_baseMapResolution { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void RecalculateBasemapIfDirty();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void SetBasemapDirty(bool dirty);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern Texture2D GetAlphamapTexture(int index);
        internal extern int alphamapTextureCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float wavingGrassStrength { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float wavingGrassAmount { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float wavingGrassSpeed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Color wavingGrassTint { get { Color c; INTERNAL_get_wavingGrassTint(out c); return c; } set { INTERNAL_set_wavingGrassTint(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_wavingGrassTint(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_wavingGrassTint(ref Color value);
        public extern DetailPrototype[] detailPrototypes { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int[] GetSupportedLayers(int xBase, int yBase, int totalWidth, int totalHeight);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int[,] GetDetailLayer(int xBase, int yBase, int width, int height, int layer);
        public void SetDetailLayer(int xBase, int yBase, int layer, int[,] details)
        {
            if (details == null) throw new System.NullReferenceException();
            Internal_SetDetailLayer(xBase, yBase, details.GetLength(1), details.GetLength(0), layer, details);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_SetDetailLayer(int xBase, int yBase, int totalWidth, int totalHeight, int detailIndex, int[,] data);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void RemoveDetailPrototype(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float[,,] GetAlphamaps(int x, int y, int width, int height);
        public void SetAlphamaps(int x, int y, float[,,] map)
        {
            if (map == null) throw new System.NullReferenceException();
            if (map.GetLength(2) != alphamapLayers) throw new System.Exception("Float array size wrong layers");
            Internal_SetAlphamaps(x, y, map.GetLength(1), map.GetLength(0), map);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_SetAlphamaps(int x, int y, int width, int height, float[,,] map);
        public extern SplatPrototype[] splatPrototypes { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
    }

    // Draws a TerrainData where its game object stands.
    public sealed class Terrain : Behaviour
    {
        public extern TerrainData terrainData { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float treeDistance { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float treeBillboardDistance { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float treeCrossFadeLength { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int treeMaximumFullLODCount { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float detailObjectDistance { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float detailObjectDensity { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float heightmapPixelError { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int heightmapMaximumLOD { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float basemapDistance { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int lightmapIndex { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int realtimeLightmapIndex { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Vector4 lightmapScaleOffset { get { Vector4 v; INTERNAL_get_lightmapScaleOffset(out v); return v; } set { INTERNAL_set_lightmapScaleOffset(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_lightmapScaleOffset(out Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_lightmapScaleOffset(ref Vector4 value);
        public Vector4 realtimeLightmapScaleOffset { get { Vector4 v; INTERNAL_get_realtimeLightmapScaleOffset(out v); return v; } set { INTERNAL_set_realtimeLightmapScaleOffset(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_realtimeLightmapScaleOffset(out Vector4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_realtimeLightmapScaleOffset(ref Vector4 value);
        public extern bool castShadows { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int reflectionProbeUsage { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void GetClosestReflectionProbesInternal(object result);
        public void GetClosestReflectionProbes(System.Collections.Generic.List<Rendering.ReflectionProbeBlendInfo> result) { GetClosestReflectionProbesInternal(result); }
        public extern int materialType { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Material materialTemplate { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Color legacySpecular { get { Color c; INTERNAL_get_legacySpecular(out c); return c; } set { INTERNAL_set_legacySpecular(ref value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_legacySpecular(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_legacySpecular(ref Color value);
        public extern float legacyShininess { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float treeLODBiasMultiplier { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool drawHeightmap { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool drawTreesAndFoliage { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public float SampleHeight(Vector3 worldPosition) { return INTERNAL_CALL_SampleHeight(this, ref worldPosition); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float INTERNAL_CALL_SampleHeight(Terrain self, ref Vector3 worldPosition);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ApplyDelayedHeightmapModification();
        public void AddTreeInstance(TreeInstance instance) { INTERNAL_CALL_AddTreeInstance(this, ref instance); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_AddTreeInstance(Terrain self, ref TreeInstance instance);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetNeighbors(Terrain left, Terrain top, Terrain right, Terrain bottom);
        public extern bool collectDetailPatches { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        internal extern int editorRenderFlags { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Vector3 GetPosition() { Vector3 v; INTERNAL_CALL_GetPosition(this, out v); return v; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetPosition(Terrain self, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Flush();
        internal void RemoveTrees(Vector2 position, float radius, int prototypeIndex) { INTERNAL_CALL_RemoveTrees(this, ref position, radius, prototypeIndex); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_RemoveTrees(Terrain self, ref Vector2 position, float radius, int prototypeIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetSplatMaterialPropertyBlock(MaterialPropertyBlock properties);
        public void GetSplatMaterialPropertyBlock(MaterialPropertyBlock dest)
        {
            if (dest == null) throw new System.ArgumentNullException("dest");
            Internal_GetSplatMaterialPropertyBlock(dest);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_GetSplatMaterialPropertyBlock(MaterialPropertyBlock dest);
        public static extern Terrain activeTerrain { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern Terrain[] activeTerrains { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern GameObject CreateTerrainGameObject(TerrainData assignTerrain);
    }

    // The component of a tree prefab.
    public sealed class Tree : Component
    {
        public extern Object data { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool hasSpeedTreeWind { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
