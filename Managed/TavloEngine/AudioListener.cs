using System;
using System.Runtime.CompilerServices;

namespace TavloEngine
{
    // The windows of a spectrum.
    public enum FFTWindow { Rectangular = 0, Triangle = 1, Hamming = 2, Hanning = 3, Blackman = 4, BlackmanHarris = 5 }

    // Where the game hears from; its static members speak for the whole output.
    public sealed class AudioListener : Behaviour
    {
        // The volume of everything heard through the listener, 0 to 1.
        public static extern float volume { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool pause { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // Any value is kept; an automatic listener reads the mode it took at its first update.
        public extern AudioVelocityUpdateMode velocityUpdateMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void GetOutputDataHelper(float[] samples, int channel);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void GetSpectrumDataHelper(float[] samples, int channel, FFTWindow window);

        // The last samples.Length samples of one output channel.
        public static void GetOutputData(float[] samples, int channel) { GetOutputDataHelper(samples, channel); }
        // The spectrum of one output channel in samples.Length bins (a power of two, 64 to 8192).
        public static void GetSpectrumData(float[] samples, int channel, FFTWindow window) { GetSpectrumDataHelper(samples, channel, window); }
    }
}
