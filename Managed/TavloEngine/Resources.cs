using System;
using System.Runtime.CompilerServices;

namespace TavloEngine
{
    // Assets by path; the built-in ones ship with the player.
    public sealed class Resources
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object GetBuiltinResource(Type type, string path);

        public static T GetBuiltinResource<T>(string path) where T : Object
        {
            return GetBuiltinResource(typeof(T), path) as T;
        }
    }
}
