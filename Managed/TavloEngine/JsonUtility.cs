using System;
using System.Runtime.CompilerServices;

namespace TavloEngine
{
    // A script's own serializable objects to JSON text and back, by the rules that store its fields.
    public static class JsonUtility
    {
        public static string ToJson(object obj) { return ToJson(obj, false); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string ToJson(object obj, bool prettyPrint);

        public static T FromJson<T>(string json) { return (T)FromJson(json, typeof(T)); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern object FromJson(string json, Type type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void FromJsonOverwrite(string json, object objectToOverwrite);
    }
}
