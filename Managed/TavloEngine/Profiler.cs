using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace TavloEngine.Profiling
{
    // Sampling and memory figures; this player is built without the profiler, so only the memory
    // queries answer with real numbers.
    public sealed class Profiler
    {
        public static extern bool supported { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string logFile
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool enableBinaryLog
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void AddFramesFromFile(string file);
        public static void BeginSample(string name) { BeginSampleOnly(name); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void BeginSample(string name, TavloEngine.Object targetObject);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void BeginSampleOnly(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void EndSample();
        public static extern int maxNumberOfSamplesPerFrame
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void SetSamplersEnabled(bool enabled);
        public static extern uint usedHeapSize { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetRuntimeMemorySize(TavloEngine.Object o);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern uint GetMonoHeapSize();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern uint GetMonoUsedSize();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool SetTempAllocatorRequestedSize(uint size);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern uint GetTempAllocatorSize();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern uint GetTotalAllocatedMemory();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern uint GetTotalUnusedReservedMemory();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern uint GetTotalReservedMemory();
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Sampler GetSampler(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern string[] GetSamplerNames();
    }

    [StructLayout(LayoutKind.Sequential)]
    public class Sampler
    {
        internal System.IntPtr m_Ptr;
        internal Sampler() {}

        public extern string name { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static Sampler Get(string name) { return Profiler.GetSampler(name); }
    }
}
