using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace TavloEngine
{
    // The legacy download object: a transfer of one URL, optionally posting data with extra request
    // headers, or a download through the asset-bundle cache.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class WWW : IDisposable
    {
        internal IntPtr m_Ptr;

        public WWW(string url) { InitWWW(url, null, null); }
        public WWW(string url, byte[] postData) { InitWWW(url, postData, null); }
        public WWW(string url, byte[] postData, Dictionary<string, string> headers)
        {
            string[] flattened = null;
            if (headers != null)
            {
                flattened = new string[headers.Count * 2];
                int i = 0;
                foreach (KeyValuePair<string, string> header in headers)
                {
                    flattened[i++] = header.Key;
                    flattened[i++] = header.Value;
                }
            }
            InitWWW(url, postData, flattened);
        }
        WWW(string url, Hash128 hash, uint crc) { INTERNAL_CALL_WWW(this, url, ref hash, crc); }

        public static WWW LoadFromCacheOrDownload(string url, Hash128 hash, uint crc) { return new WWW(url, hash, crc); }
        public static WWW LoadFromCacheOrDownload(string url, Hash128 hash) { return new WWW(url, hash, 0); }

        ~WWW() { DestroyWWW(false); }
        public void Dispose() { DestroyWWW(true); GC.SuppressFinalize(this); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InitWWW(string url, byte[] postData, string[] iHeaders);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_WWW(WWW self, string url, ref Hash128 hash, uint crc);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void DestroyWWW(bool cancel);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern bool enforceWebSecurityRestrictions();

        public extern bool isDone { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float progress { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float uploadProgress { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int bytesDownloaded { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int size { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern string error { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern string url { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern string responseHeadersString { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern byte[] bytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public string text
        {
            get
            {
                byte[] data = bytes;
                return data == null ? null : System.Text.Encoding.UTF8.GetString(data, 0, data.Length);
            }
        }

        public Texture2D texture { get { return GetTexture(false); } }
        public Texture2D textureNonReadable { get { return GetTexture(true); } }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Texture2D GetTexture(bool markNonReadable);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void LoadImageIntoTexture(Texture2D tex);

        // The clip (an audio clip) streaming from the download; null in a player without audio.
        public Object GetAudioClip(bool threeD, bool stream, int audioType)
        {
            return GetAudioClipInternal(threeD, stream, false, audioType);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Object GetAudioClipInternal(bool threeD, bool stream, bool compressed, int audioType);
        public extern Object movie { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern AssetBundle assetBundle { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern ThreadPriority threadPriority
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // The text at the URL; waits for the download.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern string GetURL(string url);
    }
}
