using System;
using System.Runtime.CompilerServices;

namespace TavloEngine
{
    // The running audio output as scripts see it.
    public sealed partial class AudioSettings
    {
        // Seconds of audio mixed since the output started, standing still while audio is paused.
        public static extern double dspTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // The output's rate in Hz; 0 without an audio system.
        public static extern int outputSampleRate { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // Whether the project switched audio off.
        public static extern bool tavloAudioDisabled { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }
}
