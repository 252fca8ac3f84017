using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace TavloEngine
{
    public enum ComputeBufferType { Default = 0, Raw = 1, Append = 2, Counter = 4, DrawIndirect = 256, GPUMemory = 512 }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class ComputeBuffer : IDisposable
    {
        internal IntPtr m_Ptr;

        public ComputeBuffer(int count, int stride) : this(count, stride, ComputeBufferType.Default) {}
        public ComputeBuffer(int count, int stride, ComputeBufferType type)
        {
            if (count <= 0) throw new ArgumentException("Attempting to create a zero length compute buffer", "count");
            if (stride <= 0) throw new ArgumentException("Attempting to create a compute buffer with a negative or null stride", "stride");
            // m_Ptr is left as it is: a constructor run again on a live buffer has its old native
            // buffer released by InitBuffer.
            InitBuffer(this, count, stride, type);
        }
        ~ComputeBuffer() { Dispose(false); }
        public void Dispose() { Dispose(true); GC.SuppressFinalize(this); }
        void Dispose(bool disposing) { DestroyBuffer(this); m_Ptr = IntPtr.Zero; }
        public void Release() { Dispose(); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void InitBuffer(ComputeBuffer buf, int count, int stride, ComputeBufferType type);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void DestroyBuffer(ComputeBuffer buf);
        public extern int count { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int stride { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public void SetData(Array data) { InternalSetData(data, Marshal.SizeOf(data.GetType().GetElementType())); }
        public void GetData(Array data) { InternalGetData(data, Marshal.SizeOf(data.GetType().GetElementType())); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalSetData(Array data, int elemSize);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void InternalGetData(Array data, int elemSize);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetCounterValue(uint counterValue);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CopyCount(ComputeBuffer src, ComputeBuffer dst, int dstOffset);
        public IntPtr GetNativeBufferPtr() { IntPtr ptr; INTERNAL_CALL_GetNativeBufferPtr(this, out ptr); return ptr; }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetNativeBufferPtr(ComputeBuffer self, out IntPtr value);
    }
}
