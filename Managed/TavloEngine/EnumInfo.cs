namespace TavloEngine
{
    // A native enumeration as scripts see it: names, values and annotations index by index (an
    // annotation is null where a value has none), and whether the values combine as flags.
    public class EnumInfo
    {
        public string[] names;
        public int[] values;
        public string[] annotations;
        public bool isFlags;

        internal static EnumInfo CreateEnumInfoFromNativeEnum(string[] names, int[] values, string[] annotations,
                                                              bool isFlags)
        {
            EnumInfo result = new EnumInfo();
            result.names = names;
            result.values = values;
            result.annotations = annotations;
            result.isFlags = isFlags;
            return result;
        }
    }
}
