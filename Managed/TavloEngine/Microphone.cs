using System;
using System.Runtime.CompilerServices;

namespace TavloEngine
{
    // The machine's input devices: recordings into clips named "Microphone". A device name that is
    // not listed records from the default device.
    public sealed class Microphone
    {
        // Starts recording lengthSec seconds at frequency Hz, once or round and round; null when the
        // recording cannot start.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AudioClip Start(string deviceName, bool loop, int lengthSec, int frequency);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void End(string deviceName);
        public static extern string[] devices { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool IsRecording(string deviceName);
        // Samples recorded into the clip so far.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetPosition(string deviceName);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void GetDeviceCaps(string deviceName, out int minFreq, out int maxFreq);
    }
}
