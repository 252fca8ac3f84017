using System.Runtime.CompilerServices;

namespace TavloEngine
{
    // Plays another controller's states with some of its clips replaced, by the clips' names.
    public sealed class AnimatorOverrideController : RuntimeAnimatorController
    {
        public AnimatorOverrideController() { Internal_CreateAnimationSet(this); }
        public AnimatorOverrideController(RuntimeAnimatorController controller) : this() { runtimeAnimatorController = controller; }

        public extern RuntimeAnimatorController runtimeAnimatorController { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // The clip played for the controller's clip of that name; set to null to play it again.
        public AnimationClip this[string name]
        {
            get { return Internal_GetClipByName(name, true); }
            set { Internal_SetClipByName(name, value); }
        }

        // The clip played for that clip of the controller; set to null to play it again.
        public AnimationClip this[AnimationClip clip]
        {
            get { return Internal_GetClip(clip, true); }
            set { Internal_SetClip(clip, value, true); }
        }

        // Each controller clip with its override (null where none is set).
        public AnimationClipPair[] clips
        {
            get
            {
                AnimationClip[] originals = GetOriginalClips();
                AnimationClip[] overrides = GetOverrideClips();
                var pairs = new AnimationClipPair[originals.Length];
                for (int i = 0; i < originals.Length; ++i)
                    pairs[i] = new AnimationClipPair { originalClip = originals[i], overrideClip = overrides[i] };
                return pairs;
            }
            set
            {
                for (int i = 0; i < value.Length; ++i)
                    Internal_SetClip(value[i].originalClip, value[i].overrideClip, false);
                Internal_SetDirty();
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern AnimationClip Internal_GetClip(AnimationClip originalClip, bool returnEffectiveClip);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_SetClip(AnimationClip originalClip, AnimationClip overrideClip, bool notify);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_SetDirty();
        [MethodImpl(MethodImplOptions.InternalCall)] extern AnimationClip[] GetOriginalClips();
        [MethodImpl(MethodImplOptions.InternalCall)] extern AnimationClip[] GetOverrideClips();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CreateAnimationSet(AnimatorOverrideController self);
        [MethodImpl(MethodImplOptions.InternalCall)] extern AnimationClip Internal_GetClipByName(string name, bool returnEffectiveClip);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_SetClipByName(string name, AnimationClip clip);
    }

    // A clip of a controller and the clip an override controller plays in its place.
    public class AnimationClipPair
    {
        public AnimationClip originalClip;
        public AnimationClip overrideClip;
    }
}
