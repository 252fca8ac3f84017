using System.Runtime.CompilerServices;
using TavloEngine;

// The loops of the audio source call benchmark: a source's volume read and written count times,
// and the same loop over two internal calls that do nothing but keep a float (the benchmark
// registers them). Each returns the last value it read, for the benchmark's check.
public static class AudioSourceCallLoop
{
    public static float Volume(AudioSource source, int count)
    {
        float value = 0;
        for (int i = 0; i < count; ++i)
        {
            value = source.volume;
            source.volume = value * 0.5f + 0.25f;
        }
        return source.volume;
    }

    public static float Empty(AudioSource source, int count)
    {
        float value = 0;
        for (int i = 0; i < count; ++i)
        {
            value = EmptyGet(source);
            EmptySet(source, value * 0.5f + 0.25f);
        }
        return EmptyGet(source);
    }

    [MethodImpl(MethodImplOptions.InternalCall)]
    private static extern float EmptyGet(AudioSource source);
    [MethodImpl(MethodImplOptions.InternalCall)]
    private static extern void EmptySet(AudioSource source, float value);
}
