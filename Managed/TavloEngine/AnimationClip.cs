namespace TavloEngine
{
    // A clip of animation curves and events that Animators play.
    public sealed class AnimationClip : Motion
    {
    }
}
