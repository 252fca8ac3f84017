using System;
using System.Runtime.CompilerServices;

namespace TavloEngine
{
    public enum AudioSpeakerMode { Raw = 0, Mono = 1, Stereo = 2, Quad = 3, Surround = 4, Mode5point1 = 5, Mode7point1 = 6, Prologic = 7 }

    // The running audio configuration, as AudioSettings reads and replaces it.
    public struct AudioConfiguration
    {
        public AudioSpeakerMode speakerMode;
        public int dspBufferSize;
        public int sampleRate;
        public int numRealVoices;
        public int numVirtualVoices;
    }

    // The running audio output as scripts see it.
    public sealed partial class AudioSettings
    {
        // Seconds of audio mixed since the output started, standing still while audio is paused.
        public static extern double dspTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // The output's rate in Hz; 0 without an audio system. Setting it is of old: it restarts audio.
        public static extern int outputSampleRate { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // Whether the project switched audio off.
        public static extern bool tavloAudioDisabled { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // The output driver's speaker mode.
        public static extern AudioSpeakerMode driverCapabilities { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // The speaker mode the settings ask for. Setting it is of old: it restarts audio.
        public static extern AudioSpeakerMode speakerMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern int profilerCaptureFlags { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void GetDSPBufferSize(out int bufferLength, out int numBuffers);
        // Of old: it restarts audio with that buffer length (the count is not used).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetDSPBufferSize(int bufferLength, int numBuffers);

        public static AudioConfiguration GetConfiguration()
        {
            AudioConfiguration configuration;
            INTERNAL_CALL_GetConfiguration(out configuration);
            return configuration;
        }
        // Restarts audio with the configuration; false when it could not.
        public static bool Reset(AudioConfiguration config)
        {
            return INTERNAL_CALL_Reset(ref config);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_GetConfiguration(out AudioConfiguration value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool INTERNAL_CALL_Reset(ref AudioConfiguration config);

        // Told after each restart of audio, and whether the output device changed.
        public static event AudioConfigurationChangeHandler OnAudioConfigurationChanged
        {
            add { s_OnAudioConfigurationChanged += value; }
            remove { s_OnAudioConfigurationChanged -= value; }
        }
    }
}
