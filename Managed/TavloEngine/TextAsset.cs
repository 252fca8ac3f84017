using System.Runtime.CompilerServices;

namespace TavloEngine
{
    // Text or raw bytes shipped with the game.
    public class TextAsset : Object
    {
        public extern string text { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern byte[] bytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public override string ToString() { return text; }
    }
}
