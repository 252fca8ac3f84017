using System;
using System.Runtime.CompilerServices;

namespace TavloEngine
{
    // A clip of animation curves and events that Animators and legacy Animations play.
    public sealed class AnimationClip : Motion
    {
        // A new, empty clip.
        public AnimationClip() { Internal_CreateAnimationClip(this); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateAnimationClip(AnimationClip self);

        // Poses go and its hierarchy with the clip at that time (wrapped by the clip's mode).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SampleAnimation(GameObject go, float time);

        public extern float length { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float startTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float stopTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float frameRate { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // Sets (or, with a null curve, removes) the curve of one property of the object at the
        // path below the animated root: "m_LocalPosition.x" and the like on a Transform, else a
        // float field of the component of that type.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetCurve(string relativePath, Type type, string propertyName, AnimationCurve curve);
        public void EnsureQuaternionContinuity() { INTERNAL_CALL_EnsureQuaternionContinuity(this); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_EnsureQuaternionContinuity(AnimationClip self);
        public void ClearCurves() { INTERNAL_CALL_ClearCurves(this); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ClearCurves(AnimationClip self);

        public extern WrapMode wrapMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public Bounds localBounds
        {
            get { Bounds value; INTERNAL_get_localBounds(out value); return value; }
            set { INTERNAL_set_localBounds(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_localBounds(out Bounds value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_localBounds(ref Bounds value);

        public new extern bool legacy { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool humanMotion { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Adds an event before those of its time.
        public void AddEvent(AnimationEvent evt) { AddEventInternal(evt); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void AddEventInternal(object evt);
        // The clip's events in time order; setting replaces them (sorted by time), null clears them.
        public AnimationEvent[] events
        {
            get { return (AnimationEvent[])GetEventsInternal(); }
            set { SetEventsInternal(value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void SetEventsInternal(Array value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Array GetEventsInternal();
    }
}
