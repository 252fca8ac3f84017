using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace TavloEngine.Networking
{
    // A web request: a native request behind the first field, made on construction and given up by
    // Dispose. Send begins it on the web workers; the operation completes on the main thread.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class TavloWebRequest : IDisposable
    {
        internal IntPtr m_Ptr;

        public const string kHttpVerbGET = "GET";
        public const string kHttpVerbHEAD = "HEAD";
        public const string kHttpVerbPOST = "POST";
        public const string kHttpVerbPUT = "PUT";

        public TavloWebRequest() { InternalCreate(); }
        public TavloWebRequest(string url) { InternalCreate(); this.url = url; }
        public TavloWebRequest(string url, string method) { InternalCreate(); this.url = url; this.method = method; }
        public TavloWebRequest(string url, string method, DownloadHandler downloadHandler, UploadHandler uploadHandler)
        {
            InternalCreate();
            this.url = url;
            this.method = method;
            this.downloadHandler = downloadHandler;
            this.uploadHandler = uploadHandler;
        }
        ~TavloWebRequest() { InternalDestroy(); }
        public void Dispose() { InternalDestroy(); GC.SuppressFinalize(this); }

        public static TavloWebRequest Get(string uri)
        {
            return new TavloWebRequest(uri, kHttpVerbGET, new DownloadHandlerBuffer(), null);
        }

        public static TavloWebRequest Post(string uri, byte[] data, string contentType)
        {
            UploadHandlerRaw upload = new UploadHandlerRaw(data);
            upload.contentType = contentType;
            return new TavloWebRequest(uri, kHttpVerbPOST, new DownloadHandlerBuffer(), upload);
        }

        public AsyncOperation Send() { return InternalBegin(); }
        public void Abort() { InternalAbort(); }

        public string method
        {
            get
            {
                switch (InternalGetMethod())
                {
                    case 0: return kHttpVerbGET;
                    case 1: return kHttpVerbPOST;
                    case 2: return kHttpVerbPUT;
                    case 3: return kHttpVerbHEAD;
                    default: return InternalGetCustomMethod();
                }
            }
            set
            {
                if (string.IsNullOrEmpty(value))
                    throw new ArgumentException("Cannot set a TavloWebRequest's method to an empty or null string");
                switch (value.ToUpperInvariant())
                {
                    case kHttpVerbGET: InternalSetMethod(0); break;
                    case kHttpVerbPOST: InternalSetMethod(1); break;
                    case kHttpVerbPUT: InternalSetMethod(2); break;
                    case kHttpVerbHEAD: InternalSetMethod(3); break;
                    default: InternalSetCustomMethod(value.ToUpperInvariant()); break;
                }
            }
        }

        public string url
        {
            get { return InternalGetUrl(); }
            set { InternalSetUrl(value); }
        }

        public void SetRequestHeader(string name, string value)
        {
            if (string.IsNullOrEmpty(name))
                throw new ArgumentException("Cannot set a Request Header with a null or empty name");
            if (value == null)
                throw new ArgumentException("Cannot set a Request header with a null");
            InternalSetRequestHeader(name, value);
        }

        public string[] GetResponseHeaderKeys() { return InternalGetResponseHeaderKeys(); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalCreate();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalDestroy();
        [MethodImpl(MethodImplOptions.InternalCall)] extern AsyncOperation InternalBegin();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalAbort();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalSetMethod(int method);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalSetCustomMethod(string customMethod);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int InternalGetMethod();
        [MethodImpl(MethodImplOptions.InternalCall)] extern string InternalGetCustomMethod();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int InternalGetError();
        [MethodImpl(MethodImplOptions.InternalCall)] extern string InternalGetUrl();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalSetUrl(string url);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string GetRequestHeader(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalSetRequestHeader(string name, string value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string GetResponseHeader(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern string[] InternalGetResponseHeaderKeys();

        public extern string error { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool useHttpContinue
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern long responseCode { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float uploadProgress { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isModifiable { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isDone { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isError { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float downloadProgress { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern ulong uploadedBytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern ulong downloadedBytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int redirectLimit
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool chunkedTransfer
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern UploadHandler uploadHandler
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern DownloadHandler downloadHandler
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    // The request body's source.
    [StructLayout(LayoutKind.Sequential)]
    public class UploadHandler : IDisposable
    {
        internal IntPtr m_Ptr;

        internal UploadHandler() {}
        ~UploadHandler() { InternalDestroy(); }
        public void Dispose() { InternalDestroy(); GC.SuppressFinalize(this); }

        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalCreateRaw(byte[] data);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalDestroy();
    }

    // A body sent from a copy of the bytes given.
    public sealed class UploadHandlerRaw : UploadHandler
    {
        public UploadHandlerRaw(byte[] data) { InternalCreateRaw(data); }

        public byte[] data { get { return InternalGetData(); } }
        public string contentType
        {
            get { return InternalGetContentType(); }
            set { InternalSetContentType(value); }
        }
        public float progress { get { return InternalGetProgress(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern string InternalGetContentType();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalSetContentType(string newContentType);
        [MethodImpl(MethodImplOptions.InternalCall)] extern byte[] InternalGetData();
        [MethodImpl(MethodImplOptions.InternalCall)] extern float InternalGetProgress();
    }

    // The response body's sink. A script handler's overrides of the four callbacks receive the body
    // on the main thread.
    [StructLayout(LayoutKind.Sequential)]
    public class DownloadHandler : IDisposable
    {
        internal IntPtr m_Ptr;

        internal DownloadHandler() {}
        ~DownloadHandler() { InternalDestroy(); }
        public void Dispose() { InternalDestroy(); GC.SuppressFinalize(this); }

        public extern bool isDone { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public byte[] data { get { return GetData(); } }
        public string text { get { return GetText(); } }

        protected virtual byte[] GetData() { return null; }
        protected virtual string GetText() { return null; }
        protected virtual bool ReceiveData(byte[] data, int dataLength) { return true; }
        protected virtual void ReceiveContentLength(int contentLength) {}
        protected virtual void CompleteContent() {}
        protected virtual float GetProgress() { return 0.0f; }

        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalCreateBuffer();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalCreateScript();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalCreateTexture(bool readable);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalCreateAssetBundle(string url, uint crc);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_InternalCreateAssetBundle(DownloadHandler self, string url, ref Hash128 hash, uint crc);
        internal void InternalCreateAssetBundle(string url, Hash128 hash, uint crc)
        {
            INTERNAL_CALL_InternalCreateAssetBundle(this, url, ref hash, crc);
        }
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalCreateAudioClip(string url, int audioType);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void InternalDestroy();
    }

    // A handler whose subclass receives the body on the main thread, in chunks no larger than the
    // preallocated array when one is given (it is then reused for every chunk).
    public class DownloadHandlerScript : DownloadHandler
    {
        public DownloadHandlerScript() { InternalCreateScript(); }
        public DownloadHandlerScript(byte[] preallocatedBuffer)
        {
            if (preallocatedBuffer == null || preallocatedBuffer.Length < 1)
                throw new ArgumentException(
                    "Cannot create a preallocated-buffer DownloadHandlerScript backed by a null or zero-length array");
            InternalCreateScript();
            InternalSetPreallocatedBuffer(preallocatedBuffer);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalSetPreallocatedBuffer(byte[] buffer);
    }

    // Keeps the whole body in memory.
    public sealed class DownloadHandlerBuffer : DownloadHandler
    {
        public DownloadHandlerBuffer() { InternalCreateBuffer(); }

        protected override byte[] GetData() { return InternalGetData(); }
        protected override string GetText() { return InternalGetText(); }

        public static string GetContent(TavloWebRequest www)
        {
            DownloadHandlerBuffer buffer = www.downloadHandler as DownloadHandlerBuffer;
            return buffer == null ? null : buffer.text;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern byte[] InternalGetData();
        [MethodImpl(MethodImplOptions.InternalCall)] extern string InternalGetText();
    }

    // Decodes the body into a texture once it is complete (PNG or JPEG); none for anything else.
    public sealed class DownloadHandlerTexture : DownloadHandler
    {
        public DownloadHandlerTexture() { InternalCreateTexture(true); }
        public DownloadHandlerTexture(bool readable) { InternalCreateTexture(readable); }

        public Texture2D texture { get { return InternalGetTexture(); } }
        protected override byte[] GetData() { return InternalGetData(); }

        public static Texture2D GetContent(TavloWebRequest www)
        {
            DownloadHandlerTexture handler = www.downloadHandler as DownloadHandlerTexture;
            return handler == null ? null : handler.texture;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern Texture2D InternalGetTexture();
        [MethodImpl(MethodImplOptions.InternalCall)] extern byte[] InternalGetData();
    }

    // Streams the body into an asset bundle, checked by CRC when one is given (0: none); with a
    // version the bundle is cached and a cached one needs no transfer.
    public sealed class DownloadHandlerAssetBundle : DownloadHandler
    {
        public DownloadHandlerAssetBundle(string url, uint crc) { InternalCreateAssetBundle(url, crc); }
        public DownloadHandlerAssetBundle(string url, uint version, uint crc)
        {
            InternalCreateAssetBundle(url, new Hash128(0, 0, 0, version), crc);
        }
        public DownloadHandlerAssetBundle(string url, Hash128 hash, uint crc) { InternalCreateAssetBundle(url, hash, crc); }

        public extern AssetBundle assetBundle { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static AssetBundle GetContent(TavloWebRequest www)
        {
            DownloadHandlerAssetBundle handler = www.downloadHandler as DownloadHandlerAssetBundle;
            return handler == null ? null : handler.assetBundle;
        }
    }

    // Keeps the body for an audio clip that can play from what arrived so far.
    public sealed class DownloadHandlerAudioClip : DownloadHandler
    {
        public DownloadHandlerAudioClip(string url, int audioType) { InternalCreateAudioClip(url, audioType); }

        public extern AudioClip audioClip { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        protected override byte[] GetData() { return InternalGetData(); }

        public static AudioClip GetContent(TavloWebRequest www)
        {
            DownloadHandlerAudioClip handler = www.downloadHandler as DownloadHandlerAudioClip;
            return handler == null ? null : handler.audioClip;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern byte[] InternalGetData();
    }

}
