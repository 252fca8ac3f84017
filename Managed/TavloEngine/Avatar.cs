namespace TavloEngine
{
    // The asset that describes an animated character's hierarchy to its Animator.
    public class Avatar : Object
    {
    }
}
