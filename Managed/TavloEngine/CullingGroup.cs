using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace TavloEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct BoundingSphere
    {
        public Vector3 position;
        public float radius;
        public BoundingSphere(Vector3 pos, float rad) { position = pos; radius = rad; }
    }

    // One sphere's change after a cull: bit 7 of a state is visibility, bits 0-6 the distance band.
    [StructLayout(LayoutKind.Sequential)]
    public struct CullingGroupEvent
    {
        int m_Index;
        byte m_PrevState;
        byte m_ThisState;
        const byte kIsVisibleMask = 1 << 7;
        const byte kDistanceMask = (1 << 7) - 1;

        public int index { get { return m_Index; } }
        public bool isVisible { get { return (m_ThisState & kIsVisibleMask) != 0; } }
        public bool wasVisible { get { return (m_PrevState & kIsVisibleMask) != 0; } }
        public bool hasBecomeVisible { get { return isVisible && !wasVisible; } }
        public bool hasBecomeInvisible { get { return !isVisible && wasVisible; } }
        public int currentDistance { get { return m_ThisState & kDistanceMask; } }
        public int previousDistance { get { return m_PrevState & kDistanceMask; } }
    }

    // Spheres whose visibility and distance band the engine tracks for one camera; Dispose it on
    // the main thread. The native group's address is the first field (one class part only, so
    // that no other field can come first).
    [StructLayout(LayoutKind.Sequential)]
    public sealed class CullingGroup : IDisposable
    {
        internal IntPtr m_Ptr;
        StateChanged m_OnStateChanged = null;

        public delegate void StateChanged(CullingGroupEvent sphere);

        public CullingGroup() { Init(); }
        ~CullingGroup()
        {
            if (m_Ptr != IntPtr.Zero)
                FinalizerFailure();
        }

        public StateChanged onStateChanged { get { return m_OnStateChanged; } set { m_OnStateChanged = value; } }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();
        public extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern Camera targetCamera { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetBoundingSpheres(BoundingSphere[] array);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetBoundingSphereCount(int count);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void EraseSwapBack(int index);
        public int QueryIndices(bool visible, int[] result, int firstIndex) { return QueryIndices(visible, -1, CullingQueryOptions.IgnoreDistance, result, firstIndex); }
        public int QueryIndices(int distanceIndex, int[] result, int firstIndex) { return QueryIndices(false, distanceIndex, CullingQueryOptions.IgnoreVisibility, result, firstIndex); }
        public int QueryIndices(bool visible, int distanceIndex, int[] result, int firstIndex) { return QueryIndices(visible, distanceIndex, CullingQueryOptions.Normal, result, firstIndex); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern int QueryIndices(bool visible, int distanceIndex, CullingQueryOptions options, int[] result, int firstIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsVisible(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetDistance(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetBoundingDistances(float[] distances);
        public void SetDistanceReferencePoint(Vector3 point) { INTERNAL_CALL_SetDistanceReferencePoint(this, ref point); }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_SetDistanceReferencePoint(CullingGroup self, ref Vector3 point);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetDistanceReferencePoint(Transform transformPoint);

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void FinalizerFailure();

        // The engine's report after a cull of the target camera: count events of 8 bytes each.
        internal static unsafe void SendEvents(CullingGroup group, IntPtr eventsPointer, int count)
        {
            if (group == null)
                return;
            StateChanged handler = group.m_OnStateChanged;
            if (handler == null)
                return;
            CullingGroupEvent* events = (CullingGroupEvent*)eventsPointer.ToPointer();
            for (int i = 0; i < count; ++i)
                handler(events[i]);
        }
    }

    internal enum CullingQueryOptions { Normal = 0, IgnoreVisibility = 1, IgnoreDistance = 2 }
}
