using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace TavloEngine.Experimental.Director
{
    // A handle to a node of a playable graph: the node's address and the version it had when the
    // handle was made. A handle outlives its playable; every call tells whether it is still valid.
    [StructLayout(LayoutKind.Sequential)]
    public struct Playable
    {
        internal IntPtr m_Handle;
        internal int m_Version;

        public static Playable Null
        {
            get
            {
                Playable none;
                none.m_Handle = IntPtr.Zero;
                none.m_Version = 10;
                return none;
            }
        }

        public bool IsValid() { return INTERNAL_CALL_IsValidInternal(ref this); }
        public bool CanChangeInputs() { return INTERNAL_CALL_CanChangeInputsInternal(ref this); }
        public bool CanSetWeights() { return INTERNAL_CALL_CanSetWeightsInternal(ref this); }
        public bool CanDestroy() { return INTERNAL_CALL_CanDestroyInternal(ref this); }
        public int playState
        {
            get { return INTERNAL_CALL_GetPlayStateInternal(ref this); }
            set { INTERNAL_CALL_SetPlayStateInternal(ref this, value); }
        }
        public double time
        {
            get { return INTERNAL_CALL_GetTimeInternal(ref this); }
            set { INTERNAL_CALL_SetTimeInternal(ref this, value); }
        }
        public double duration
        {
            get { return INTERNAL_CALL_GetDurationInternal(ref this); }
            set { INTERNAL_CALL_SetDurationInternal(ref this, value); }
        }
        public int inputCount { get { return INTERNAL_CALL_GetInputCountInternal(ref this); } }
        public int outputCount { get { return INTERNAL_CALL_GetOutputCountInternal(ref this); } }
        public Playable GetInput(int inputPort)
        {
            Playable input;
            INTERNAL_CALL_GetInputInternal(ref this, inputPort, out input);
            return input;
        }
        public Playable GetOutput(int outputPort)
        {
            Playable output;
            INTERNAL_CALL_GetOutputInternal(ref this, outputPort, out output);
            return output;
        }
        public float GetInputWeight(int inputIndex) { return INTERNAL_CALL_GetInputWeightInternal(ref this, inputIndex); }
        public void SetInputWeight(int inputIndex, float weight)
        {
            INTERNAL_CALL_SetInputWeightFromIndexInternal(ref this, inputIndex, weight);
        }
        public void SetInputWeight(Playable input, float weight)
        {
            INTERNAL_CALL_SetInputWeightInternal(ref this, ref input, weight);
        }
        public void Destroy() { Playables.INTERNAL_CALL_InternalDestroy(ref this); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_IsValidInternal(ref Playable playable);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern object InternalCreate(Type type);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_CanChangeInputsInternal(ref Playable playable);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_CanSetWeightsInternal(ref Playable playable);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool INTERNAL_CALL_CanDestroyInternal(ref Playable playable);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_GetPlayStateInternal(ref Playable playable);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetPlayStateInternal(ref Playable playable, int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern double INTERNAL_CALL_GetTimeInternal(ref Playable playable);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetTimeInternal(ref Playable playable, double value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern double INTERNAL_CALL_GetDurationInternal(ref Playable playable);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetDurationInternal(ref Playable playable, double value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_GetInputCountInternal(ref Playable playable);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_GetOutputCountInternal(ref Playable playable);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetInputInternal(ref Playable playable, int index, out Playable value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetOutputInternal(ref Playable playable, int index, out Playable value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern float INTERNAL_CALL_GetInputWeightInternal(ref Playable playable, int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetInputWeightFromIndexInternal(ref Playable playable, int index, float weight);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetInputWeightInternal(ref Playable playable, ref Playable input, float weight);
    }

    public enum PlayState
    {
        Paused = 0,
        Playing = 1
    }

    // What a graph's controller hands every playable call of a frame.
    [StructLayout(LayoutKind.Sequential)]
    public struct FrameData
    {
        internal int m_FrameID;
        internal double m_Time;
        internal double m_LastTime;
        internal float m_TimeScale;

        public int frameId { get { return m_FrameID; } }
        public double time { get { return m_Time; } }
        public double lastTime { get { return m_LastTime; } }
        public double deltaTime { get { return m_Time - m_LastTime; } }
        public float timeScale { get { return m_TimeScale; } }
    }

    // A playable whose behaviour a script writes; the engine binds its handle at creation. A
    // subclass declares what it handles of PrepareFrame(FrameData), ProcessFrame(FrameData, object),
    // OnSetTime(float), OnSetPlayState(PlayState) and OnDestroy(); the engine looks them up by name,
    // so this class declares none of them (else every subclass would seem to handle all five, and
    // none could be prepared off the main thread).
    public class ScriptPlayable
    {
        internal Playable handle;

        public static T Create<T>() where T : ScriptPlayable, new() { return Playable.InternalCreate(typeof(T)) as T; }
        // Called by the engine before the constructor runs.
        internal void SetHandle(int version, IntPtr node)
        {
            handle.m_Handle = node;
            handle.m_Version = version;
        }
        public Playable playable { get { return handle; } }
    }

    // A playable that only mixes its inputs.
    [StructLayout(LayoutKind.Sequential)]
    public struct GenericMixerPlayable
    {
        internal Playable handle;

        public static GenericMixerPlayable Create()
        {
            GenericMixerPlayable mixer;
            InternalCreate(out mixer.handle);
            return mixer;
        }
        public Playable playable { get { return handle; } }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void InternalCreate(out Playable handle);
    }

    // Graph operations on handles.
    public static class Playables
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern object CastToInternal(Type castType, IntPtr handle, int version);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Type GetTypeOfInternal(IntPtr handle, int version);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void INTERNAL_CALL_InternalDestroy(ref Playable playable);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool INTERNAL_CALL_ConnectInternal(ref Playable source, ref Playable target,
                                                                  int sourceOutputPort, int targetInputPort);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void INTERNAL_CALL_DisconnectInternal(ref Playable target, int inputPort);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void INTERNAL_CALL_SetPlayableDeleteOnDisconnect(ref Playable playable, bool enable);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void BeginIgnoreAllocationTracker();
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void EndIgnoreAllocationTracker();

        public static bool Connect(Playable source, Playable target, int sourceOutputPort, int targetInputPort)
        {
            return INTERNAL_CALL_ConnectInternal(ref source, ref target, sourceOutputPort, targetInputPort);
        }
        public static void Disconnect(Playable target, int inputPort) { INTERNAL_CALL_DisconnectInternal(ref target, inputPort); }
        public static Type GetTypeOf(Playable playable) { return GetTypeOfInternal(playable.m_Handle, playable.m_Version); }
        public static object CastTo(Playable playable, Type castType)
        {
            return CastToInternal(castType, playable.m_Handle, playable.m_Version);
        }
        public static void SetPlayableDeleteOnDisconnect(Playable playable, bool enable)
        {
            INTERNAL_CALL_SetPlayableDeleteOnDisconnect(ref playable, enable);
        }
    }
}

namespace TavloEngine.Experimental.Director
{
    public enum DirectorUpdateMode
    {
        DSPClock = 0,
        GameTime = 1,
        UnscaledGameTime = 2,
        Manual = 3
    }

    // The component that plays a playable graph.
    public class DirectorPlayer : Behaviour
    {
        public void Play(Playable playable) { INTERNAL_CALL_PlayStructInternal(this, ref playable); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_PlayStructInternal(DirectorPlayer self, ref Playable playable);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Stop();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetTime(double time);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern double GetTime();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetTimeUpdateMode(DirectorUpdateMode mode);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern DirectorUpdateMode GetTimeUpdateMode();
    }
}
