using System.Runtime.CompilerServices;

namespace TavloEngine
{
    // Plays another controller's states with some of its clips replaced, by the clips' names.
    public sealed class AnimatorOverrideController : RuntimeAnimatorController
    {
        public AnimatorOverrideController() { Internal_CreateAnimatorController(this); }
        public AnimatorOverrideController(RuntimeAnimatorController controller) : this() { runtimeAnimatorController = controller; }

        public extern RuntimeAnimatorController runtimeAnimatorController { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // The clip played for the controller's clip of that name; set to null to play it again.
        public AnimationClip this[string name]
        {
            get { return Internal_GetClipByName(name, true); }
            set { Internal_SetClipByName(name, value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CreateAnimatorController(AnimatorOverrideController self);
        [MethodImpl(MethodImplOptions.InternalCall)] extern AnimationClip Internal_GetClipByName(string name, bool returnEffectiveClip);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_SetClipByName(string name, AnimationClip clip);
    }
}
