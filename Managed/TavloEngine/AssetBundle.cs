using System;
using System.Runtime.CompilerServices;

namespace TavloEngine
{
    // The background load of a bundle; its bundle once the load is done.
    public partial class AssetBundleCreateRequest
    {
        public extern AssetBundle assetBundle { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void DisableCompatibilityChecks();
    }

    // The background load of assets out of a bundle.
    public partial class AssetBundleRequest
    {
        public extern Object asset { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Object[] allAssets { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    // A loaded archive of assets or scenes.
    public sealed class AssetBundle : Object
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AssetBundleCreateRequest LoadFromFileAsync(string path, uint crc, ulong offset);
        public static AssetBundleCreateRequest LoadFromFileAsync(string path) { return LoadFromFileAsync(path, 0, 0); }
        public static AssetBundleCreateRequest LoadFromFileAsync(string path, uint crc) { return LoadFromFileAsync(path, crc, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AssetBundle LoadFromFile(string path, uint crc, ulong offset);
        public static AssetBundle LoadFromFile(string path) { return LoadFromFile(path, 0, 0); }
        public static AssetBundle LoadFromFile(string path, uint crc) { return LoadFromFile(path, crc, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AssetBundleCreateRequest LoadFromMemoryAsync(byte[] binary, uint crc);
        public static AssetBundleCreateRequest LoadFromMemoryAsync(byte[] binary) { return LoadFromMemoryAsync(binary, 0); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AssetBundle LoadFromMemory(byte[] binary, uint crc);
        public static AssetBundle LoadFromMemory(byte[] binary) { return LoadFromMemory(binary, 0); }

        public extern Object mainAsset { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isStreamedSceneAssetBundle { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool Contains(string name);

        [Obsolete("Use LoadAsset instead.")]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Object Load(string name, Type type);
        [Obsolete("Use LoadAssetAsync instead.")]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern AssetBundleRequest LoadAsync(string name, Type type);
        [Obsolete("Use LoadAllAssets instead.")]
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Object[] LoadAll(Type type);

        public Object LoadAsset(string name) { return LoadAsset(name, typeof(Object)); }
        public Object LoadAsset(string name, Type type)
        {
            CheckArguments(name, type);
            return LoadAsset_Internal(name, type);
        }
        public T LoadAsset<T>(string name) where T : Object { return (T)LoadAsset(name, typeof(T)); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Object LoadAsset_Internal(string name, Type type);

        public AssetBundleRequest LoadAssetAsync(string name, Type type)
        {
            CheckArguments(name, type);
            return LoadAssetAsync_Internal(name, type);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern AssetBundleRequest LoadAssetAsync_Internal(string name, Type type);

        public Object[] LoadAssetWithSubAssets(string name, Type type)
        {
            CheckArguments(name, type);
            return LoadAssetWithSubAssets_Internal(name, type);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Object[] LoadAssetWithSubAssets_Internal(string name, Type type);

        public AssetBundleRequest LoadAssetWithSubAssetsAsync(string name, Type type)
        {
            CheckArguments(name, type);
            return LoadAssetWithSubAssetsAsync_Internal(name, type);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern AssetBundleRequest LoadAssetWithSubAssetsAsync_Internal(string name, Type type);

        // Every asset: the empty name matches every entry.
        public Object[] LoadAllAssets(Type type)
        {
            if (type == null)
                throw new NullReferenceException("The input type cannot be null.");
            return LoadAssetWithSubAssets_Internal("", type);
        }
        public Object[] LoadAllAssets() { return LoadAllAssets(typeof(Object)); }
        public AssetBundleRequest LoadAllAssetsAsync(Type type)
        {
            if (type == null)
                throw new NullReferenceException("The input type cannot be null.");
            return LoadAssetWithSubAssetsAsync_Internal("", type);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Unload(bool unloadAllLoadedObjects);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string[] GetAllAssetNames();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string[] GetAllScenePaths();

        static void CheckArguments(string name, Type type)
        {
            if (name == null)
                throw new NullReferenceException("The input asset name cannot be null.");
            if (name.Length == 0)
                throw new ArgumentException("The input asset name cannot be empty.");
            if (type == null)
                throw new NullReferenceException("The input type cannot be null.");
        }
    }
}
