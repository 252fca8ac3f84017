using System;
using System.Threading;
using TavloEngine;

// Script behaviours reached through the camera, the render manager, the GUI module and the audio
// mixer; each logs its calls through LifeCycleLog.
public class ImageEffectScript : MonoBehaviour
{
    void Start() { LifeCycleLog.Add("Start"); }
    void OnRenderImage(RenderTexture source, RenderTexture destination)
    {
        LifeCycleLog.Add("OnRenderImage " + (source == null) + " " + (destination == null));
    }
}

public class TonemapScript : MonoBehaviour
{
    [ImageEffectTransformsToLDR]
    [ImageEffectOpaque]
    void OnRenderImage(RenderTexture source, RenderTexture destination) {}
}

public class RenderObjectScript : MonoBehaviour
{
    void Start() { LifeCycleLog.Add("Start"); }
    void OnRenderObject() { LifeCycleLog.Add("OnRenderObject"); }
}

public class GUIScript : MonoBehaviour
{
    void Start() { LifeCycleLog.Add("Start"); }
    void OnGUI() { LifeCycleLog.Add("OnGUI"); }
}

// Guards the audio filters' counters, which the tests read on the main thread while the mixer thread
// writes them. A spin on an interlocked flag rather than a monitor: the managed runtime orders a
// contended monitor that it inflates by means the race detector of the sanitizer builds cannot see
// (the runtime's library is not instrumented), which took the two threads' first meeting on one for
// a race.
static class FilterGuard
{
    static int s_Held;
    public static void Enter()
    {
        while (Interlocked.CompareExchange(ref s_Held, 1, 0) != 0)
            Thread.Yield();
    }
    public static void Exit() { Interlocked.Exchange(ref s_Held, 0); }
}

// Sums what it was given and doubles each sample in place.
public class AudioFilterScript : MonoBehaviour
{
    static double s_Sum;
    static int s_Calls;
    static int s_Channels;

    void OnAudioFilterRead(float[] data, int channels)
    {
        double sum = 0;
        for (int i = 0; i < data.Length; ++i)
        {
            sum += data[i];
            data[i] *= 2;
        }
        FilterGuard.Enter();
        s_Sum += sum;
        ++s_Calls;
        s_Channels = channels;
        FilterGuard.Exit();
    }

    public static int Calls() { FilterGuard.Enter(); int value = s_Calls; FilterGuard.Exit(); return value; }
    public static int Channels() { FilterGuard.Enter(); int value = s_Channels; FilterGuard.Exit(); return value; }
    public static double Sum() { FilterGuard.Enter(); double value = s_Sum; FilterGuard.Exit(); return value; }
}

public class ThrowingAudioFilterScript : MonoBehaviour
{
    void OnAudioFilterRead(float[] data, int channels) { throw new InvalidOperationException("filter failed"); }
}

public class SecondDisplayGUIScript : MonoBehaviour
{
    [GUITarget(1, 2)]
    void OnGUI() { LifeCycleLog.Add("OnGUI 1 2"); }
}

// Writes +0.25 on the left and -0.25 on the right of every frame it is given, and keeps what the
// last block looked like; throws instead while told to.
public class SplitAudioFilterScript : MonoBehaviour
{
    static int s_Length, s_Channels, s_Calls;
    static bool s_Throw;
    static float[] s_Array;
    static bool s_SameArray = true;

    void OnAudioFilterRead(float[] data, int channels)
    {
        FilterGuard.Enter();
        ++s_Calls;
        s_Length = data.Length;
        s_Channels = channels;
        if (s_Array != null && !object.ReferenceEquals(s_Array, data))
            s_SameArray = false;
        s_Array = data;
        bool fail = s_Throw;
        FilterGuard.Exit();
        if (fail)
            throw new InvalidOperationException("split filter failed");
        for (int i = 0; i < data.Length; ++i)
            data[i] = i % 2 == 0 ? 0.25f : -0.25f;
    }

    public static int Calls() { FilterGuard.Enter(); int value = s_Calls; FilterGuard.Exit(); return value; }
    public static int Length() { FilterGuard.Enter(); int value = s_Length; FilterGuard.Exit(); return value; }
    public static int Channels() { FilterGuard.Enter(); int value = s_Channels; FilterGuard.Exit(); return value; }
    public static bool SameArray() { FilterGuard.Enter(); bool value = s_SameArray; FilterGuard.Exit(); return value; }
    public static void SetThrow(bool value) { FilterGuard.Enter(); s_Throw = value; FilterGuard.Exit(); }
}

// Makes a clip whose reader writes a ramp (sample i of the clip is i / 1000) and keeps how it was
// called: the reads, the floats given in all, the longest array and whether every read had the
// same array.
public static class RampClipReader
{
    static int s_Next, s_Reads, s_Floats, s_Longest;
    static float[] s_Array;
    static bool s_SameArray = true;
    static bool s_Throw;

    static void Read(float[] data)
    {
        ++s_Reads;
        s_Floats += data.Length;
        s_Longest = Math.Max(s_Longest, data.Length);
        if (s_Array != null && !object.ReferenceEquals(s_Array, data))
            s_SameArray = false;
        s_Array = data;
        if (s_Throw)
            throw new InvalidOperationException("ramp reader failed");
        for (int i = 0; i < data.Length; ++i)
            data[i] = (s_Next + i) / 1000.0f;
        s_Next += data.Length;
    }

    public static int Make(int lengthSamples, int channels, bool stream)
    {
        s_Next = s_Reads = s_Floats = s_Longest = 0;
        s_Array = null;
        s_SameArray = true;
        return AudioClip.Create("Ramp", lengthSamples, channels, 48000, stream, Read).GetInstanceID();
    }
    public static int Reads() { return s_Reads; }
    public static int Floats() { return s_Floats; }
    public static int Longest() { return s_Longest; }
    public static bool SameArray() { return s_SameArray; }
    public static void SetThrow(bool value) { s_Throw = value; }
}
