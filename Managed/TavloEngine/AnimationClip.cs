using System.Runtime.CompilerServices;

namespace TavloEngine
{
    // A clip of animation curves and events that Animators play.
    public sealed class AnimationClip : Motion
    {
        // The clip's events in time order; setting replaces them (sorted by time).
        public extern AnimationEvent[] events { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // Adds an event before those of its time.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void AddEvent(AnimationEvent evt);
        // Poses go and its hierarchy with the clip at that time (wrapped by the clip's mode).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SampleAnimation(GameObject go, float time);
    }
}
