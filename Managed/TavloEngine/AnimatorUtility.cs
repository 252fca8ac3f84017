using System.Runtime.CompilerServices;

namespace TavloEngine
{
    // Turns an animated object's bone transforms into the Animator's own pose and back.
    public class AnimatorUtility
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void OptimizeTransformHierarchy(GameObject go, string[] exposedTransforms);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void DeoptimizeTransformHierarchy(GameObject go);
    }
}
