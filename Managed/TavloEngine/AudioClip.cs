using System;
using System.Runtime.CompilerServices;

namespace TavloEngine
{
    // A sound asset that audio sources play.
    public sealed class AudioClip : Object
    {
        // Seconds.
        public extern float length { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // Sample frames.
        public extern int samples { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int channels { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int frequency { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
