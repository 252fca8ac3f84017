namespace TavloEngine
{
    // The base of the controller assets an Animator plays.
    public class RuntimeAnimatorController : Object
    {
    }
}
