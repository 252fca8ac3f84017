using System;
using System.Collections.Generic;
using TavloEngine;

// Classes for the method search, constructors and stored objects of the scripting layer.
public class MethodOrder
{
    public void Foo() {}
    public static int Foo(int value) { return value; }
    public void Pick<T>() {}
    public int Pick() { return 1; }
}

public class MethodBase
{
    public void OnlyInBase() {}
}

public class MethodDerived : MethodBase
{
}

// Two message names whose 32-bit name hashes are equal.
public class CollidingMessages
{
    public static string s_Last;
    public void Message21267() { s_Last = "Message21267"; }
    public void Message80431() { s_Last = "Message80431"; }
}

public class OnlyParameterisedConstructor
{
    public static int s_Runs;
    public OnlyParameterisedConstructor(int value) { s_Runs += value; }
}

public class CountingConstructor
{
    public static int s_Runs;
    public int m_Value;
    public CountingConstructor() { ++s_Runs; m_Value = 7; }
}

public class ThrowingConstructor
{
    public ThrowingConstructor() { throw new InvalidOperationException("constructor failed"); }
}

public struct StoredHolder
{
    public int m_Pad;
    public CountingConstructor m_Stored;
}

public class StoredOwner
{
    public StoredHolder m_Embedded;
}

public class WrapperTarget : TavloEngine.Object
{
    public static int s_Constructed;
    public WrapperTarget() { ++s_Constructed; }
}

// Script classes of the field-serialization tests.
[Serializable]
public class Inner
{
    public int p;
}

[Serializable]
public class Item
{
    public string s;
}

public class Example : MonoBehaviour
{
    public int a;
    public Inner b;
    public List<Item> c;
    public float d;
}

public class Empty : MonoBehaviour
{
    int m_Unserialized;
    public int Swap(int value) { int old = m_Unserialized; m_Unserialized = value; return old; }
}

[Serializable]
public class PlainBase
{
    public int baseField;
}

public class FromPlain : PlainBase
{
    public int own;
}

public class FromBehaviour : MonoBehaviour
{
    public int own;
}

public class CallbackBase : MonoBehaviour, ISerializationCallbackReceiver
{
    public int baseValue;
    public virtual void OnBeforeSerialize() {}
    public virtual void OnAfterDeserialize() {}
}

public class CallbackDerived : CallbackBase
{
    public int derivedValue;
    public override void OnBeforeSerialize() {}
}

[Serializable]
public class CallbackInner : ISerializationCallbackReceiver
{
    public int p;
    public void OnBeforeSerialize() {}
    public void OnAfterDeserialize() {}
}

public class HoldsCallbackInner : MonoBehaviour
{
    public CallbackInner inner;
}

public class Collections : MonoBehaviour
{
    public List<int> list;
    public int[] array;
    public List<List<int>> listOfLists;
    public int[][] arrayOfArrays;
    public List<object> objects;
}

[Serializable]
public struct OwnStruct
{
    public int x;
}

public enum ByteEnum : byte
{
    A
}

public enum LongEnum : long
{
    A
}

public class NotMarked
{
    public int x;
}

public class Values : MonoBehaviour
{
    public Vector3 vector;
    public OwnStruct own;
    public ByteEnum small;
    public LongEnum large;
    public GameObject target;
    public bool flag;
    public char letter;
    public NotMarked unmarked;
}

[Serializable]
public class NoReferences
{
    public int n;
}

[Serializable]
public class WithReference
{
    public GameObject g;
}

public class ReferencesOnly : MonoBehaviour
{
    public int n;
    public string text;
    public NoReferences plain;
    public WithReference holder;
    public List<WithReference> holders;
    public List<NoReferences> plains;
}

public class Acceptance : MonoBehaviour
{
    int hidden;
    [SerializeField] int shown;
    public static int shared;
    public readonly int fixedValue;
    [NonSerialized] public int skipped;
    public Dictionary<int, int> dictionary;
    public Action callback;
    public Acceptance self;
    public int visible;
    public int Set(int value) { hidden = value; shown = value; return hidden + shown + fixedValue; }
}

[SerializePrivateVariables]
public class PrivateVariables : MonoBehaviour
{
    int hidden;
    public int Swap(int value) { int old = hidden; hidden = value; return old; }
}

[Serializable] public class A1 { public A2 next; }
[Serializable] public class A2 { public A3 next; }
[Serializable] public class A3 { public A4 next; }
[Serializable] public class A4 { public A5 next; }
[Serializable] public class A5 { public A6 next; }
[Serializable] public class A6 { public A7 next; }
[Serializable] public class A7 { public A8 next; }
[Serializable] public class A8 { public A9 next; public int kept; }
[Serializable] public class A9 { public A10 next; }
[Serializable] public class A10 { public int end; }

public class Deep : MonoBehaviour
{
    public A1 first;
}

public class ListHolder
{
    public List<int> values;
    public int[] numbers;
}

// Script calls of the game-object creation and component-adding tests.
public static class ScriptCalls
{
    public static GameObject Create(string name)
    {
        return name == null ? new GameObject() : new GameObject(name);
    }

    public static string AddType(GameObject gameObject, Type type)
    {
        try
        {
            Component added = gameObject.AddComponent(type);
            return ReferenceEquals(added, null) ? "null" : added.GetType().FullName;
        }
        catch (Exception e)
        {
            return e.GetType().FullName;
        }
    }

    public static string AddName(GameObject gameObject, string name)
    {
        Component added = gameObject.AddComponent(name);
        return ReferenceEquals(added, null) ? "null" : added.GetType().FullName;
    }

    public static TavloEngine.Object Builtin(Type type, string path)
    {
        return Resources.GetBuiltinResource(type, path);
    }

    public static Font BuiltinFont(string path)
    {
        return Resources.GetBuiltinResource<Font>(path);
    }

    public static string BuiltinRefusal(string path)
    {
        try
        {
            Resources.GetBuiltinResource(typeof(Font), path);
            return "none";
        }
        catch (ArgumentException e)
        {
            return e.Message;
        }
    }
}

// Managed classes for engine classes by name (the engine assembly has none of them yet); a class
// whose name no engine class has stands for its base's engine class.
public class Font : TavloEngine.Object
{
}

public class Material : TavloEngine.Object
{
}

public class SpecialFont : Font
{
}

public class PlayerScript : MonoBehaviour
{
}

// Script classes of the streamed value tests.
public enum ShortEnum : short { First = 1, Large = 300 }

public class StreamedLayout : MonoBehaviour
{
    public bool yes;
    public bool no;
    public long afterBools;
    public Matrix4x4 matrix;
    public Bounds bounds;
    public byte[] five;
    public string none;
    public GameObject nothing;
    public int[] absent;

    public void Fill()
    {
        yes = true;
        afterBools = 0x0102030405060708;
        matrix = new Matrix4x4 { m00 = 0, m10 = 1, m20 = 2, m30 = 3, m01 = 4, m11 = 5, m21 = 6, m31 = 7,
                                 m02 = 8, m12 = 9, m22 = 10, m32 = 11, m03 = 12, m13 = 13, m23 = 14, m33 = 15 };
        bounds = new Bounds { m_Center = new Vector3 { x = 1, y = 2, z = 3 },
                              m_Extents = new Vector3 { x = 4, y = 5, z = 6 } };
        five = new byte[] { 1, 2, 3, 4, 5 };
    }
}

// Fields of 4-byte words lying back to back at three levels (the object, a nested struct, the
// elements of an array and a list), cut by values of other widths.
[Serializable]
public struct WordPoint
{
    public float x;
    public int y;
    public Vector2 z;
}

public class WordRuns : MonoBehaviour
{
    public int a; public float b; public uint c; public Vector3 d; public Quaternion e; public Color f;
    public Rect g; public Bounds h; public LayerMask i;
    public double wide; public float j; public float k; public short narrow; public float l;
    public WordPoint point;
    public WordPoint[] points;
    public List<WordPoint> pointList;

    public void Fill()
    {
        a = -7; b = 1.5f; c = 4000000000; d = new Vector3 { x = 1, y = 2, z = 3 };
        e = new Quaternion { x = 4, y = 5, z = 6, w = 7 }; f = new Color { r = 8, g = 9, b = 10, a = 11 };
        g = new Rect { m_XMin = 12, m_YMin = 13, m_Width = 14, m_Height = 15 };
        h = new Bounds { m_Center = d, m_Extents = new Vector3 { x = 16, y = 17, z = 18 } };
        i = new LayerMask { m_Mask = 0x40000001 };
        wide = -2.25; j = 19; k = 20; narrow = -300; l = 21;
        point = new WordPoint { x = 22, y = 23, z = new Vector2 { x = 24, y = 25 } };
        points = new WordPoint[] { point, new WordPoint { x = 26, y = -27 }, new WordPoint { z = new Vector2 { y = 28 } } };
        pointList = new List<WordPoint> { new WordPoint { x = 29 }, point };
    }
}

// Arrays and a list of every element width the reader of the other byte order swaps.
public class SwappedArrays : MonoBehaviour
{
    public short[] s16s; public char[] letters; public long[] s64s; public double[] f64s; public float[] f32s;
    public Vector3[] v3s; public Bounds[] boundses; public Color32[] c32s; public List<ulong> u64List;
}

public class StreamedAll : MonoBehaviour
{
    public sbyte s8; public byte u8; public short s16; public ushort u16; public int s32; public uint u32;
    public long s64; public ulong u64; public float f32; public double f64; public bool flag; public char letter;
    public ShortEnum shortEnum;
    public Vector2 v2; public Vector3 v3; public Vector4 v4; public Rect rect; public Quaternion rotation;
    public Matrix4x4 matrix; public Bounds bounds; public Color color; public Color32 color32; public LayerMask mask;
    public string text;
    public GameObject target;
    public sbyte[] s8s; public short[] s16s; public char[] letters; public long[] s64s; public double[] f64s;
    public Vector2[] v2s; public Vector3[] v3s; public Vector4[] v4s; public Rect[] rects; public Quaternion[] rotations;
    public Matrix4x4[] matrices; public Bounds[] boundses; public Color[] colors; public Color32[] color32s;
    public LayerMask[] masks; public string[] texts; public GameObject[] targets;
    public List<int> intList; public List<string> textList; public List<Vector3> v3List; public List<byte> byteList;

    public void Fill(GameObject other)
    {
        s8 = -5; u8 = 250; s16 = -3000; u16 = 60000; s32 = -123456; u32 = 4000000000; s64 = -1234567890123;
        u64 = 12345678901234567890; f32 = 1.5f; f64 = -2.25; flag = true; letter = 'Z'; shortEnum = ShortEnum.Large;
        v2 = new Vector2 { x = 1, y = 2 }; v3 = new Vector3 { x = 3, y = 4, z = 5 };
        v4 = new Vector4 { x = 6, y = 7, z = 8, w = 9 };
        rect = new Rect { m_XMin = 1, m_YMin = 2, m_Width = 3, m_Height = 4 };
        rotation = new Quaternion { x = 0.5f, y = 0.25f, z = 0.125f, w = 1 };
        matrix = new Matrix4x4 { m00 = 1, m10 = 2, m20 = 3, m30 = 4, m01 = 5, m11 = 6, m21 = 7, m31 = 8,
                                 m02 = 9, m12 = 10, m22 = 11, m32 = 12, m03 = 13, m13 = 14, m23 = 15, m33 = 16 };
        bounds = new Bounds { m_Center = v3, m_Extents = new Vector3 { x = 9, y = 8, z = 7 } };
        color = new Color { r = 0.1f, g = 0.2f, b = 0.3f, a = 0.4f };
        color32 = new Color32 { r = 1, g = 2, b = 3, a = 4 };
        mask = new LayerMask { m_Mask = 0x40000001 };
        text = "h\u00e9llo";
        target = other;
        s8s = new sbyte[] { -1, 2, -3 }; s16s = new short[] { -7, 8 }; letters = new char[] { 'a', '\u00e9', 'c' };
        s64s = new long[] { long.MinValue, long.MaxValue }; f64s = new double[] { 0.5, -0.75 };
        v2s = new Vector2[] { v2, new Vector2 { x = -1, y = -2 } }; v3s = new Vector3[] { v3 }; v4s = new Vector4[] { v4 };
        rects = new Rect[] { rect, rect }; rotations = new Quaternion[] { rotation };
        matrices = new Matrix4x4[] { matrix, new Matrix4x4 { m30 = 7 } }; boundses = new Bounds[] { bounds };
        colors = new Color[] { color }; color32s = new Color32[] { color32, new Color32 { a = 255 } };
        masks = new LayerMask[] { mask }; texts = new string[] { "one", null, "" };
        targets = new GameObject[] { other, null };
        intList = new List<int> { 4, 5, 6 }; textList = new List<string> { "a", "bc" };
        v3List = new List<Vector3> { v3, v3 }; byteList = new List<byte> { 9 };
    }

    // Field by field, the first difference's name, or empty.
    public string Difference(StreamedAll o)
    {
        foreach (var field in typeof(StreamedAll).GetFields())
        {
            object a = field.GetValue(this), b = field.GetValue(o);
            if (a is System.Collections.IEnumerable && !(a is string))
            {
                if (a == null || b == null) { if (a != b) return field.Name; continue; }
                var x = new List<object>(); foreach (var e in (System.Collections.IEnumerable)a) x.Add(e);
                var y = new List<object>(); foreach (var e in (System.Collections.IEnumerable)b) y.Add(e);
                if (x.Count != y.Count) return field.Name;
                for (int i = 0; i < x.Count; ++i)
                    if (!Equals(x[i] ?? "", y[i] ?? "")) return field.Name + "[" + i + "]";
            }
            else if (!Equals(a, b))
                return field.Name;
        }
        return "";
    }
}

public class StreamedReuse : MonoBehaviour
{
    public int[] three = { 1, 2, 3 };
    public int[] four = { 1, 2, 3, 4 };
    public int[] missing;
    public List<int> longBacking;
    public string text;

    public StreamedReuse()
    {
        longBacking = new List<int>(16);
        longBacking.Add(1); longBacking.Add(2); longBacking.Add(3);
    }
}

public class StreamedTargets : MonoBehaviour
{
    public GameObject single;
    public GameObject[] many;
    public Transform transformField;
}

// Script class of the type-tree tests.
public class TreeFields : MonoBehaviour
{
    public bool flag;
    public byte small;
    public char letter;
    public Color color;
    public Color32 color32;
    public Rect rect;
    public LayerMask mask;
    public sbyte[] signedBytes;
    public byte[] bytes;
    public string text;
    public GameObject target;
    public List<string> names;
}

// An older and a newer layout of one script, for reading through the stored type tree.
public class SchemaOld : MonoBehaviour
{
    public float asFloat = 1.5f;
    public int asInt = 7;
    public Vector4 vector = new Vector4 { x = 1, y = 2, z = 3, w = 4 };
    public long wide = 5;
    public long stillWide = -6000000000;
    public LayerMask mask = new LayerMask { m_Mask = 0x25 };
    public float[] floats = { 0.5f, 1.5f, 2.5f };
    public Vector4[] points = { new Vector4 { x = 1, y = 2, z = 3, w = 9 }, new Vector4 { x = 4, y = 5, z = 6, w = 9 } };
    public string text = "kept";
    public int textAsInt = 3;
    public GameObject keeper;
    public GameObject target;
    public string[] names = { "a", "b" };
    public int removed = 99;
}

public class SchemaNew : MonoBehaviour
{
    public int asFloat = 11;
    public float asInt;
    public Vector3 vector;
    public int wide = 22;
    public long stillWide;
    public LayerMask mask;
    public float[] floats;
    public Vector3[] points;
    public string text;
    public string textAsInt = "replaced";
    public GameObject keeper;
    public Transform target;
    public string[] names;
    public int added = 33;
    public int[] addedArray = { 1, 2 };
    public string addedText = "initial";
}

// Script classes of the script-field benchmarks.
public class BenchFields : MonoBehaviour
{
    public int i0, i1, i2, i3, i4, i5, i6, i7;
    public float f0, f1, f2, f3, f4, f5, f6, f7;
    public Vector3 v0, v1;
    public string s;
    public List<int> list;

    public void Fill(int seed)
    {
        i0 = seed; i1 = seed + 1; i2 = seed + 2; i3 = seed + 3; i4 = seed + 4; i5 = seed + 5; i6 = seed + 6; i7 = seed + 7;
        f0 = seed * 0.5f; f1 = f0 + 1; f2 = f0 + 2; f3 = f0 + 3; f4 = f0 + 4; f5 = f0 + 5; f6 = f0 + 6; f7 = f0 + 7;
        v0 = new Vector3 { x = seed, y = 1, z = 2 }; v1 = new Vector3 { x = 3, y = seed, z = 4 };
        s = "name" + seed;
        list = new List<int> { seed, seed * 2, seed * 3, seed * 4 };
    }
}

public class BenchFloats : MonoBehaviour
{
    public float[] values;
    public void Make(int n) { values = new float[n]; for (int i = 0; i < n; ++i) values[i] = i * 0.25f; }
}

public class BenchVectors : MonoBehaviour
{
    public Vector3[] values;
    public void Make(int n) { values = new Vector3[n]; for (int i = 0; i < n; ++i) values[i] = new Vector3 { x = i, y = -i, z = 1 }; }
}

public class BenchBytes : MonoBehaviour
{
    public byte[] values;
    public void Make(int n) { values = new byte[n]; for (int i = 0; i < n; ++i) values[i] = (byte)i; }
}

public class BenchFloatFields : MonoBehaviour
{
    public float f0, f1, f2, f3, f4, f5, f6, f7;
    public float f8, f9, f10, f11, f12, f13, f14, f15;
    public float f16, f17, f18, f19, f20, f21, f22, f23;
    public float f24, f25, f26, f27, f28, f29, f30, f31;
    public float f32, f33, f34, f35, f36, f37, f38, f39;
    public float f40, f41, f42, f43, f44, f45, f46, f47;
    public float f48, f49, f50, f51, f52, f53, f54, f55;
    public float f56, f57, f58, f59, f60, f61, f62, f63;
    public float f64, f65, f66, f67, f68, f69, f70, f71;
    public float f72, f73, f74, f75, f76, f77, f78, f79;
    public float f80, f81, f82, f83, f84, f85, f86, f87;
    public float f88, f89, f90, f91, f92, f93, f94, f95;
    public float f96, f97, f98, f99, f100, f101, f102, f103;
    public float f104, f105, f106, f107, f108, f109, f110, f111;
    public float f112, f113, f114, f115, f116, f117, f118, f119;
    public float f120, f121, f122, f123, f124, f125, f126, f127;
    public float f128, f129, f130, f131, f132, f133, f134, f135;
    public float f136, f137, f138, f139, f140, f141, f142, f143;
    public float f144, f145, f146, f147, f148, f149, f150, f151;
    public float f152, f153, f154, f155, f156, f157, f158, f159;
    public float f160, f161, f162, f163, f164, f165, f166, f167;
    public float f168, f169, f170, f171, f172, f173, f174, f175;
    public float f176, f177, f178, f179, f180, f181, f182, f183;
    public float f184, f185, f186, f187, f188, f189, f190, f191;
    public float f192, f193, f194, f195, f196, f197, f198, f199;
    public float f200, f201, f202, f203, f204, f205, f206, f207;
    public float f208, f209, f210, f211, f212, f213, f214, f215;
    public float f216, f217, f218, f219, f220, f221, f222, f223;
    public float f224, f225, f226, f227, f228, f229, f230, f231;
    public float f232, f233, f234, f235, f236, f237, f238, f239;
    public float f240, f241, f242, f243, f244, f245, f246, f247;
    public float f248, f249, f250, f251, f252, f253, f254, f255;
}

public interface IInvocationShape {}
public class InvocationShape : MethodBase, IInvocationShape {}
public enum InvocationKind { None = 0, Seventh = 7 }
public struct InvocationPair { public int a; public int b; }

public class InvocationTarget : MethodBase
{
    public string Join(string text, bool flag) { return text + (flag ? "+" : "-"); }
    public void Fail(string message) { throw new System.ArgumentException(message); }
    public int Throws() { throw new System.InvalidOperationException("invocation failed"); }
    public int Twice(int value) { return 2 * value; }
    public static bool Not(bool value) { return !value; }
    public static int Count;
    public static void Nothing() { ++Count; }
    public void Empty() {}
    public void Empty3(int a, int b, int c) {}
    public static void StaticEmpty() {}
    public static void StaticThrows() { throw new System.InvalidOperationException("static call failed"); }
    public static void Five(int a, int b, int c, int d, int e) {}
    public static int TakesShape(IInvocationShape shape) { return 1; }
    public static int TakesBase(MethodBase value) { return 2; }
    public static void Produce(out object made) { made = "made"; }
    public static string Echo(bool b, int i, float f, double d, string s, object o, InvocationPair pair, int[] array,
                              InvocationKind kind, long l, System.IntPtr p, ulong u)
    {
        // The values in hundredths: this core library's number formatting is not used.
        return string.Format(System.Globalization.CultureInfo.InvariantCulture,
                             "{0}|{1}|{2}|{3}|{4}|{5}|{6}|{7}|{8}|{9}|{10}|{11}", b, i, (int)(f * 100), (long)(d * 100), s, o, pair.a + pair.b,
                             array.Length, kind, l, p.ToInt64(), u);
    }
}

public class NestA
{
    public class NestB
    {
        public class NestC {}
    }
}

public class StaticBase
{
    public static int Count;
    public static void OnlyInBase() { ++Count; }
}
public class StaticDerived : StaticBase
{
    public static void Own() { ++Count; }
}

// Static methods called by name from engine code (the runtime-initialize methods, the scene
// notifications): only static methods with exactly the given parameter count are called.
namespace Startup
{
public class Marked
{
    public static int s_First;
    public static int s_Throws;
    public static int s_Values;
    public static int s_Wrong;
    public static void First() { ++s_First; }
    public static void Second(int value) { s_Wrong += value; }
    public void Instance() { ++s_Wrong; }
    public static void Throws() { ++s_Throws; throw new System.InvalidOperationException("marked method failed"); }
    public static void Values(int a, int b) { s_Values = a * 10 + b; }
}
}

// Script classes of the script-asset tests: each kind a script class can be.
namespace Game
{
    public class Outer : MonoBehaviour
    {
        public class Inner : MonoBehaviour {}
    }
    public abstract class AbstractScript : MonoBehaviour {}
    public class GenericScript<T> : MonoBehaviour {}
    public class Settings : ScriptableObject {}
    public interface IScript {}
}

// Lists that bindings fill.
public class ListTargets
{
    public List<string> names = new List<string> { "a", "b", "c" };
    public List<int> numbers = new List<int>();
}

// Lists of game objects as scene queries fill them: one without an items array to speak of.
public class GameObjectLists
{
    public List<GameObject> empty = new List<GameObject>();
}

// A script listening to the log: what it heard, one "type:message|" per message.
public static class LogListener
{
    static string s_Heard = "";
    static void Record(string condition, string stackTrace, int type) { s_Heard += type + ":" + condition + "|"; }
    public static void Listen() { Application.logMessageReceived += Record; }
    public static void StopListening() { Application.logMessageReceived -= Record; }
    public static string Heard() { return s_Heard; }
}

// Listeners of a script event, invoked by the engine one by one.
public class EventListeners
{
    public string heard = "";
    public void First(string text) { heard += "first " + text + ";"; }
    public void Throws(string text) { throw new InvalidOperationException("listener broke"); }
    public void Last(string text) { heard += "last " + text + ";"; }
    public static object[] Methods()
    {
        Type type = typeof(EventListeners);
        return new object[] { type.GetMethod("First"), type.GetMethod("Throws"), type.GetMethod("Last") };
    }
    public static object[] Arguments(string text) { return new object[] { text }; }
}

// Fields of the engine's wrapper classes, single and in collections.
public class NativeValueFields : MonoBehaviour
{
    public AnimationCurve curve;
    public Gradient gradient;
    public RectOffset offset;
    public GUIStyle style;
    public AnimationCurve[] curves;
    public List<Gradient> gradients;
    public RectOffset[] offsets;
    public GUIStyle[] styles;

    public void MakeCurve()
    {
        curve = new AnimationCurve(new Keyframe { m_Time = 0, m_Value = 1 }, new Keyframe { m_Time = 2, m_Value = -3 });
    }
}

public class StyleOnly : MonoBehaviour
{
    public GUIStyle style;
}

// One of each kind whose bytes a reader of the other byte order swaps, or must not.
public class SwappedFields : MonoBehaviour
{
    public bool flag;
    public short s16;
    public long s64;
    public float f32;
    public double f64;
    public Vector3 v3;
    public Color32 c32;
    public LayerMask mask;
    public Matrix4x4 matrix;
    public string text;
    public int[] ints;
    public byte[] bytes;
    public Vector3[] points;
    public GameObject target;
    public RectOffset offset;
    public AnimationCurve curve;
    public GUIStyle style;
    public Gradient[] gradients;
}

public class RemapTargets : MonoBehaviour
{
    public int plain;
    public GameObject single;
    public List<GameObject> many;
    public GUIStyle style;
    public RectOffset offset;
}

public class TreeNativeFields : MonoBehaviour
{
    public GUIStyle style;
    public RectOffset[] offsets;
}

// Nested objects and the serialization callbacks, counted per call.
[Serializable]
public class CountedInner : ISerializationCallbackReceiver
{
    public static int constructed, before, after;
    public int value = 7;
    public CountedInner() { constructed++; }
    public void OnBeforeSerialize() { before++; }
    public void OnAfterDeserialize() { after++; }
}

[Serializable]
public struct CallbackStruct : ISerializationCallbackReceiver
{
    public int a;
    public int seen;
    public void OnBeforeSerialize() {}
    public void OnAfterDeserialize() { seen = a + 100; }
}

public class ObjectFields : MonoBehaviour, ISerializationCallbackReceiver
{
    public static int before, after;
    public int first;
    public CountedInner inner;
    public CallbackStruct embedded;
    public int last;
    public bool throwing;
    public void OnBeforeSerialize() { before++; if (throwing) throw new Exception("before"); }
    public void OnAfterDeserialize() { after++; if (throwing) throw new Exception("after"); }
    public void Fill() { first = 1; inner = new CountedInner(); inner.value = 42; embedded.a = 5; last = 9; }
    public void ResetCounts() { before = after = 0; CountedInner.constructed = CountedInner.before = CountedInner.after = 0; }
    public string Counts()
    {
        return before + "," + after + "," + CountedInner.constructed + "," + CountedInner.before + "," + CountedInner.after;
    }
    public string Values()
    {
        return first + "," + (inner == null ? "null" : inner.value.ToString()) + "," + embedded.a + "," + embedded.seen + "," + last;
    }
}

// Collections of serializable classes and structs.
[Serializable]
public class ListItem
{
    public static int constructed;
    public int n = 3;
    public float f;
    public ListItem() { constructed++; }
}

[Serializable]
public struct Pair
{
    public int x;
    public int y;
}

public class ObjectCollections : MonoBehaviour
{
    public List<ListItem> items;
    public Pair[] pairs;
    public List<Item> named;
    public int tail;
    public void Fill()
    {
        items = new List<ListItem>();
        ListItem first = new ListItem();
        first.n = 10;
        first.f = 1.5f;
        items.Add(first);
        items.Add(null);
        pairs = new Pair[2];
        pairs[0].x = 1; pairs[0].y = 2; pairs[1].x = 3; pairs[1].y = 4;
        named = new List<Item>();
        Item a = new Item();
        a.s = "ab";
        named.Add(a);
        tail = 77;
    }
    public void AddNamed(string s) { Item i = new Item(); i.s = s; named.Add(i); }
    public int Constructed() { return ListItem.constructed; }
    public string Values()
    {
        string text = "";
        if (items == null) text += "null"; else foreach (ListItem i in items) text += (i == null ? "null" : i.n + "/" + (int)(i.f * 10)) + ";";
        text += "|";
        if (pairs == null) text += "null"; else foreach (Pair p in pairs) text += p.x + "/" + p.y + ";";
        text += "|";
        if (named == null) text += "null"; else foreach (Item i in named) text += (i == null ? "null" : i.s) + ";";
        return text + "|" + tail;
    }
}

// A collection of elements that store no fields.
[Serializable]
public class EmptyElement
{
}

public class EmptyCollections : MonoBehaviour
{
    public List<EmptyElement> empties;
    public int tail;
    public void Fill(int n)
    {
        empties = new List<EmptyElement>();
        for (int i = 0; i < n; i++) empties.Add(new EmptyElement());
        tail = 77;
    }
    public string Values()
    {
        return (empties == null ? "null" : empties.Count.ToString()) + "|" + tail;
    }
}

// Elements that store nothing but run a callback after reading.
[Serializable]
public class CallbackOnlyElement : ISerializationCallbackReceiver
{
    public static int after;
    public void OnBeforeSerialize() {}
    public void OnAfterDeserialize() { after++; }
}

public class CallbackOnlyCollections : MonoBehaviour
{
    public List<CallbackOnlyElement> empties;
    public int tail;
    public void Fill(int n)
    {
        empties = new List<CallbackOnlyElement>();
        for (int i = 0; i < n; i++) empties.Add(new CallbackOnlyElement());
        tail = 77;
    }
}

[Serializable]
public class RefHolder
{
    public GameObject target;
}

public class RemapCallbacks : MonoBehaviour, ISerializationCallbackReceiver
{
    public static int before, after;
    public RefHolder holder;
    public List<RefHolder> holders;
    public void OnBeforeSerialize() { before++; }
    public void OnAfterDeserialize() { after++; }
    public void ResetCounts() { before = after = 0; }
    public string Counts() { return before + "," + after; }
    public void Fill(GameObject a) { holders = new List<RefHolder>(); holders.Add(null); RefHolder h = new RefHolder(); h.target = a; holders.Add(h); }
}

// References typed by an engine class, for the remapper's class test on write-back.
public class RemapTyped : MonoBehaviour
{
    public Transform single;
    public List<Transform> many;
    public void Fill(Transform a) { single = a; many = new List<Transform>(); many.Add(a); many.Add(null); }
}

// An engine-object class whose name is 200 characters long, referenced singly and in a list.
public class LongNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameName : TavloEngine.Object
{
}

public class LongNamedReferences : MonoBehaviour
{
    public LongNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameName target;
    public List<LongNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameNameName> targets;
}

// Elements whose stored fields do not fill them: a struct with a field left out at its end, a class
// with one left out between two stored ones.
[Serializable]
public struct Gapped
{
    public int a;
    public float b;
    [NonSerialized] public int hidden;
}

[Serializable]
public class Skipping
{
    public int a;
    [NonSerialized] public int hidden;
    public int c;
}

public class RawRuns : MonoBehaviour
{
    public Gapped[] gapped;
    public List<Skipping> skipping;
    public void Fill(int seed)
    {
        gapped = new Gapped[2];
        skipping = new List<Skipping>();
        for (int k = 0; k < 2; ++k)
        {
            gapped[k].a = seed + k; gapped[k].b = seed + k + 0.5f; gapped[k].hidden = 90 + k;
            Skipping s = new Skipping(); s.a = seed + 10 + k; s.hidden = 80 + k; s.c = seed + 20 + k;
            skipping.Add(s);
        }
    }
    public string Values()
    {
        string text = "";
        if (gapped != null) foreach (Gapped g in gapped) text += g.a + "/" + (int)(g.b * 10) + "/" + g.hidden + ";";
        text += "|";
        if (skipping != null) foreach (Skipping s in skipping) text += s.a + "/" + s.hidden + "/" + s.c + ";";
        return text;
    }
}

// Script classes of the script-object benchmarks: a list of small serializable objects, the same
// values as one array per field, and a list of texture references.
[Serializable]
public class BenchItem
{
    public int i;
    public float f;
    public Vector3 v;
}

public class BenchItems : MonoBehaviour
{
    public List<BenchItem> items;
    public void Make(int n)
    {
        items = new List<BenchItem>(n);
        for (int k = 0; k < n; ++k)
        {
            BenchItem item = new BenchItem();
            item.i = k; item.f = k * 0.5f; item.v = new Vector3 { x = k, y = -k, z = 1 };
            items.Add(item);
        }
    }
}

[Serializable]
public struct BenchItemValue
{
    public int i;
    public float f;
    public Vector3 v;
}

public class BenchItemValues : MonoBehaviour
{
    public List<BenchItemValue> items;
    public void Make(int n)
    {
        items = new List<BenchItemValue>(n);
        for (int k = 0; k < n; ++k)
        {
            BenchItemValue item;
            item.i = k; item.f = k * 0.5f; item.v = new Vector3 { x = k, y = -k, z = 1 };
            items.Add(item);
        }
    }
}

public class BenchItemColumns : MonoBehaviour
{
    public int[] ints;
    public float[] floats;
    public Vector3[] vectors;
    public void Make(int n)
    {
        ints = new int[n]; floats = new float[n]; vectors = new Vector3[n];
        for (int k = 0; k < n; ++k) { ints[k] = k; floats[k] = k * 0.5f; vectors[k] = new Vector3 { x = k, y = -k, z = 1 }; }
    }
}

public class Texture : TavloEngine.Object
{
}

public class Texture2D : Texture
{
}

public class BenchTextures : MonoBehaviour
{
    public List<Texture2D> textures;
    public void Add(Texture2D texture) { if (textures == null) textures = new List<Texture2D>(); textures.Add(texture); }
}

// Message methods of every kind the script-class record accepts or refuses.
public class UpdateInBase : MonoBehaviour
{
    public void Update() {}
}

public class MethodTableScript : UpdateInBase
{
    public System.Collections.IEnumerator Start() { yield return null; }
    public System.Collections.IEnumerator LateUpdate() { yield return null; }
    public void Awake(int x) {}
    public static void FixedUpdate() {}
    public void OnEnable() {}
    public void OnCollisionEnter(object o) {}
    public void OnParticleCollision(int i) {}
    public void OnLevelWasLoaded(int level) {}
    public void OnSerializeNetworkView(TavloEngine.BitStream stream) {}
    public void OnNetworkInstantiate(int wrong) {}
    public void OnApplicationQuit(int a) {}
    public void OnTriggerExit(int a, int b) {}
}

public class PlainStart : MonoBehaviour
{
    public void Start() {}
}

// Behaviours that record the engine's calls into them, in order.
public static class LifeCycleLog
{
    static string s_Calls = "";
    public static void Add(string call) { s_Calls += call + ";"; }
    public static string Take() { string calls = s_Calls; s_Calls = ""; return calls; }
    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
    public static extern void DestroyNow(TavloEngine.Object target);
}

public class LifeCycleScript : MonoBehaviour
{
    public int number;
    void Awake() { LifeCycleLog.Add("Awake"); }
    void OnEnable() { LifeCycleLog.Add("OnEnable"); }
    void Start() { LifeCycleLog.Add("Start"); }
    void Update() { LifeCycleLog.Add("Update"); }
    void LateUpdate() { LifeCycleLog.Add("LateUpdate"); }
    void OnDisable() { LifeCycleLog.Add("OnDisable"); }
    void OnDestroy() { LifeCycleLog.Add("OnDestroy"); }
}

public class StartOnlyScript : MonoBehaviour
{
    void Start() { LifeCycleLog.Add("Start"); }
}

public class ThrowingAwakeScript : MonoBehaviour
{
    void Awake() { LifeCycleLog.Add("Awake"); throw new InvalidOperationException("awake failed"); }
    void OnEnable() { LifeCycleLog.Add("OnEnable"); }
    void OnDisable() { LifeCycleLog.Add("OnDisable"); }
}

public class SelfDestroyingAwakeScript : MonoBehaviour
{
    void Awake() { LifeCycleLog.Add("Awake"); LifeCycleLog.DestroyNow(this); LifeCycleLog.Add("AfterDestroy"); }
    void OnEnable() { LifeCycleLog.Add("OnEnable"); }
    void OnDestroy() { LifeCycleLog.Add("OnDestroy"); }
}

public class ReentrantDestroyScript : MonoBehaviour
{
    void OnDestroy() { LifeCycleLog.Add("OnDestroy"); LifeCycleLog.DestroyNow(this); }
}

public class ThrowingConstructorScript : MonoBehaviour
{
    public int number;
    public ThrowingConstructorScript() { number = 5; throw new InvalidOperationException("constructor failed"); }
    void Awake() { LifeCycleLog.Add("Awake:" + number); }
}

public class StoredScript : MonoBehaviour
{
    public int number;
    public string label;
}

public class SettingsAsset : ScriptableObject
{
    void Awake() { LifeCycleLog.Add("Awake"); }
    void OnEnable() { LifeCycleLog.Add("OnEnable"); }
    void OnDisable() { LifeCycleLog.Add("OnDisable"); }
    void OnDestroy() { LifeCycleLog.Add("OnDestroy"); }
}

// StoredScript as an earlier build stored it: its second field had another name.
public class StoredScriptOld : MonoBehaviour
{
    public int number;
    public string oldLabel;
}

// Class attributes of component additions: an order, a single-instance class and one that needs it.
[DefaultExecutionOrder(-40)]
public class OrderedScript : MonoBehaviour
{
    void Update() {}
}

[DisallowMultipleComponent]
public class SingleScript : MonoBehaviour
{
    void Awake() { LifeCycleLog.Add("Single.Awake"); }
}

public class DerivedSingleScript : SingleScript {}

[RequireComponent(typeof(SingleScript))]
public class NeedsSingleScript : MonoBehaviour
{
    void Awake() { LifeCycleLog.Add("Needs.Awake"); }
}

// Per-frame methods that throw, or return a value the engine does not read.
public class ThrowingUpdateScript : MonoBehaviour
{
    void Update() { LifeCycleLog.Add("Update"); throw new InvalidOperationException("update failed"); }
    void LateUpdate() { LifeCycleLog.Add("LateUpdate"); }
}

public class ValuedUpdateScript : MonoBehaviour
{
    int Update() { LifeCycleLog.Add("Update"); return 7; }
    void FixedUpdate() { LifeCycleLog.Add("FixedUpdate"); }
}

// The message benchmark's one receiver among scripts without the method.
public class MessageCountingScript : MonoBehaviour
{
    public static int s_Messages;
    void OnCountedMessage() { ++s_Messages; }
    public static int Messages() { return s_Messages; }
}

// The component-query benchmark's script side: count queries of one type, answering how many found
// a component.
public static class ComponentQueryLoop
{
    public static int Run(GameObject holder, Type type, int count)
    {
        int found = 0;
        for (int i = 0; i < count; ++i)
        {
            if ((object)holder.GetComponent(type) != null)
                ++found;
        }
        return found;
    }
}

// Per-frame methods for the behaviour-update benchmark: one that does nothing, one that counts.
public class EmptyUpdateScript : MonoBehaviour
{
    void Update() {}
}

public class CountingUpdateScript : MonoBehaviour
{
    public static int s_Updates;
    void Update() { ++s_Updates; }
    public static int Updates() { return s_Updates; }
}

// Scripts of the message, object-service and component-query tests. Receivers log what they got;
// the native test installs the internal calls of MessageCalls.
public static class MessageCalls
{
    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
    public static extern void DestroyOwner(TavloEngine.Object behaviour);
    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
    public static extern void AddReceiver(TavloEngine.Object behaviour);
    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
    public static extern object QueryWithoutType();
    public static string TryQueryWithoutType()
    {
        try { QueryWithoutType(); return "returned"; }
        catch (ArgumentException e) { return e.GetType().Name + ": " + e.Message; }
    }
}

public class HitInfo {}
public class OtherHitInfo {}

public class MessageReceiver : MonoBehaviour
{
    public int label;
    void Ping() { LifeCycleLog.Add("Ping " + label); }
    // Tenths, as whole numbers: the test runtime formats no floating-point numbers.
    void TakeFloat(float value) { LifeCycleLog.Add("float " + (int)(value * 10)); }
    void TakeDouble(double value) { LifeCycleLog.Add("double " + (int)(value * 10)); }
    void TakeInt(int value) { LifeCycleLog.Add("int " + value); }
    void TakeLong(long value) { LifeCycleLog.Add("long " + value); }
    void TakeString(string value) { LifeCycleLog.Add("string " + value); }
    void TakeTwo(int a, int b) { LifeCycleLog.Add("two"); }
    void TakeNothing() { LifeCycleLog.Add("nothing"); }
    void OnWillRenderObject() { LifeCycleLog.Add("render " + label); }
    void OnAnimatorIK(int layer) { LifeCycleLog.Add("ik " + layer); }
    void OnControllerColliderHit(HitInfo hit) { LifeCycleLog.Add("hit"); }
    void OnCollisionEnter(object collision) { LifeCycleLog.Add("collision " + collision.GetType().Name); }
}

public class SelfRemovingReceiver : MonoBehaviour
{
    void Ping() { LifeCycleLog.Add("Ping remover"); LifeCycleLog.DestroyNow(this); }
}

public class GameObjectDestroyingReceiver : MonoBehaviour
{
    void Ping() { LifeCycleLog.Add("Ping destroyer"); MessageCalls.DestroyOwner(this); }
}

public class AddingReceiver : MonoBehaviour
{
    void Ping() { LifeCycleLog.Add("Ping adder"); MessageCalls.AddReceiver(this); }
}

public interface IQueried {}
public class QueriedScript : MonoBehaviour, IQueried {}
public class QueriedDerived : QueriedScript {}
public class UnqueriedScript : MonoBehaviour {}
public class QueriedTransform : TavloEngine.Component, IQueried {}
public class FoundAsset : ScriptableObject {}
namespace Queries
{
    public class Named : MonoBehaviour {}
}

public static class QueryLists
{
    // A list whose items array holds capacity slots, each filled with the marker.
    public static System.Collections.Generic.List<TavloEngine.Component> Filled(int capacity, TavloEngine.Component marker)
    {
        var list = new System.Collections.Generic.List<TavloEngine.Component>(capacity);
        for (int i = 0; i < capacity; ++i)
            list.Add(marker);
        return list;
    }
}

// The binding-convention tests: a value-type getter by reference and a native-backed class.
public struct ProbeVector
{
    public float x, y, z;
}

public class NativeBacked
{
    internal IntPtr m_Ptr;
    public extern int value
    {
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        get;
    }
}

public static class BindingProbe
{
    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
    public static extern void INTERNAL_get_probe(TavloEngine.Object self, out ProbeVector value);

    public static string TryProbe(TavloEngine.Object target)
    {
        ProbeVector v;
        v.x = 7; v.y = 8; v.z = 9;
        string outcome = "written";
        try { INTERNAL_get_probe(target, out v); }
        catch (NullReferenceException e) { outcome = "NullReferenceException[" + e.Message + "]"; }
        return outcome + " " + (int)v.x + " " + (int)v.y + " " + (int)v.z;
    }

    public static string TryNativeValue(NativeBacked backed)
    {
        try { return "value " + backed.value; }
        catch (NullReferenceException e) { return "NullReferenceException[" + e.Message + "]"; }
    }
}

public class DisablingDestroyer : MonoBehaviour
{
    void OnDisable() { LifeCycleLog.Add("OnDisable destroyer"); MessageCalls.DestroyOwner(this); }
}

// Methods called through the runtime's native entries: a result, a thrown exception, and a value
// type's method (which gets no entry).
public class NativeEntryProbe
{
    public static int Twice(int value) { return value * 2; }
    public static int Refuse(int value) { throw new InvalidOperationException("refused " + value); }
}

public struct NativeEntryValue
{
    public int m_Value;
    public int Get() { return m_Value; }
}

// Records what a culling group's script handler receives: index, +/- visible, distance band.
public static class CullingGroupRecorder
{
    static string s_Log = "";
    public static void Attach(TavloEngine.CullingGroup group)
    {
        s_Log = "";
        group.onStateChanged = e => s_Log += e.index + (e.isVisible ? "+" : "-") + e.currentDistance + ";";
    }
    public static string Take() { string log = s_Log; s_Log = ""; return log; }
}

// Delegates for the screen-recording callbacks: they count their calls and keep the last answer.
public static class BroadcastRecorder
{
    public static int s_Calls;
    public static bool s_Flag;
    public static string s_Text;
    public static int Calls() { return s_Calls; }
    public static bool Flag() { return s_Flag; }
    public static string Text() { return s_Text; }
    public static Action<bool, string> Recording()
    {
        return (flag, text) => { ++s_Calls; s_Flag = flag; s_Text = text; };
    }
    public static Action<bool, string> Throwing()
    {
        return (flag, text) => { ++s_Calls; throw new InvalidOperationException("from the callback"); };
    }
}

// Script playables for the director: one that logs its callbacks, one that handles none, and a
// generic subclass of the first.
namespace DirectorFixture
{
    using TavloEngine.Experimental.Director;

    public class LoggingPlayable : ScriptPlayable
    {
        public static string s_Log = "";
        public void PrepareFrame(FrameData info)
        {
            // Milliseconds: the test runtime formats no floating-point numbers.
            s_Log += "prepare " + info.frameId + " " + (long)(info.time * 1000 + 0.5) + "ms; ";
        }
        public void ProcessFrame(FrameData info, object playerData) { s_Log += "process " + info.frameId + "; "; }
        public void OnDestroy() { s_Log += "destroyed; "; }

        public static ScriptPlayable Make() { return ScriptPlayable.Create<LoggingPlayable>(); }
        public static ScriptPlayable MakeGeneric() { return ScriptPlayable.Create<LoggingOf<int>>(); }
        public static string TakeLog()
        {
            string log = s_Log;
            s_Log = "";
            return log;
        }
    }

    public class QuietPlayable : ScriptPlayable
    {
        public static ScriptPlayable Make() { return ScriptPlayable.Create<QuietPlayable>(); }
    }

    public class LoggingOf<T> : LoggingPlayable
    {
    }
}

// State machine behaviours for the Animator's behaviour player: each writes what it hears to the
// log the tests take.
public static class StateBehaviourLog
{
    static string s_Text = "";
    public static void Add(string line) { s_Text += line + "\n"; }
    public static string Take() { string text = s_Text; s_Text = ""; return text; }
}

public class RecordingStateBehaviour : StateMachineBehaviour
{
    void OnStateEnter(Animator animator, AnimatorStateInfo info, int layer) { Log("enter", animator, info, layer); }
    void OnStateUpdate(Animator animator, AnimatorStateInfo info, int layer) { Log("update", animator, info, layer); }
    void OnStateExit(Animator animator, AnimatorStateInfo info, int layer) { Log("exit", animator, info, layer); }
    void OnStateMachineEnter(Animator animator, int path) { StateBehaviourLog.Add(name + " machine enter " + path + " on " + animator.name); }
    void OnStateMachineExit(Animator animator, int path) { StateBehaviourLog.Add(name + " machine exit " + path + " on " + animator.name); }

    void Log(string what, Animator animator, AnimatorStateInfo info, int layer)
    {
        StateBehaviourLog.Add(name + " " + what + " " + info.fullPathHash + " layer " + layer + " on " + animator.name);
    }
}

public class ThrowingStateBehaviour : StateMachineBehaviour
{
    void OnStateEnter(Animator animator, AnimatorStateInfo info, int layer) { throw new System.InvalidOperationException(name + " failed"); }
}

public class ControllerClearingBehaviour : StateMachineBehaviour
{
    void OnStateMachineEnter(Animator animator, int path)
    {
        StateBehaviourLog.Add("clearing " + path);
        animator.runtimeAnimatorController = null;
    }
}

[SharedBetweenAnimators]
public class SharedStateBehaviour : StateMachineBehaviour
{
    void OnStateEnter(Animator animator, AnimatorStateInfo info, int layer) { StateBehaviourLog.Add(name + " enter"); }
}

public class MisdeclaredStateBehaviour : StateMachineBehaviour
{
    void OnStateEnter(Animator animator, int layer) { StateBehaviourLog.Add("misdeclared enter"); }
}

public class HandleTakingStateBehaviour : StateMachineBehaviour
{
    void OnStateEnter(Animator animator, AnimatorStateInfo info, int layer, TavloEngine.Experimental.Director.AnimatorControllerPlayable controller)
    {
        StateBehaviourLog.Add(name + " enter with node " + controller.IsValid());
    }
    void OnStateMachineEnter(Animator animator, int path, TavloEngine.Experimental.Director.AnimatorControllerPlayable controller)
    {
        StateBehaviourLog.Add(name + " machine enter with node " + controller.IsValid());
    }
}

// A culling group handler that logs its events and disposes its own group at the first one.
public static class CullingGroupDisposer
{
    static string s_Log = "";
    public static void Attach(TavloEngine.CullingGroup group)
    {
        s_Log = "";
        group.onStateChanged = e =>
        {
            s_Log += e.index + (e.isVisible ? "+" : "-") + e.currentDistance + ";";
            group.Dispose();
        };
    }
    public static string Take() { string log = s_Log; s_Log = ""; return log; }
}

// Says what each 2D collision message brought.
public class Collision2DReceiver : MonoBehaviour
{
    void OnCollisionEnter2D(object collision)
    {
        LifeCycleLog.Add("collision2D " + (collision == null ? "none" : collision.GetType().Name));
    }
}

// The public faces of the engine's math and input calls, each checked against what it must give;
// every method returns the faults it found, one line each, or an empty string.
public static class ValueFacesProbe
{
    const float kTolerance = 1e-5f;

    static bool Near(float a, float b) { return Math.Abs(a - b) <= kTolerance; }
    static bool Near(Vector3 a, Vector3 b) { return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z); }
    // q and -q are one rotation.
    static bool Near(Quaternion a, Quaternion b)
    {
        return (Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z) && Near(a.w, b.w)) ||
               (Near(a.x, -b.x) && Near(a.y, -b.y) && Near(a.z, -b.z) && Near(a.w, -b.w));
    }
    static string F(Vector3 v) { return v.ToString("F6"); }
    static string F(Quaternion q) { return q.ToString("F6"); }

    static void Check(List<string> faults, string what, bool ok, string got)
    {
        if (!ok)
            faults.Add(what + ": got " + got);
    }
    static void Check(List<string> faults, string what, Vector3 got, Vector3 want)
    {
        Check(faults, what, Near(got, want), F(got) + " want " + F(want));
    }
    static void Check(List<string> faults, string what, Quaternion got, Quaternion want)
    {
        Check(faults, what, Near(got, want), F(got) + " want " + F(want));
    }
    static void Check(List<string> faults, string what, float got, float want)
    {
        Check(faults, what, Near(got, want), got.ToString("R") + " want " + want.ToString("R"));
    }

    static string Raised(Action call)
    {
        try
        {
            call();
            return "none";
        }
        catch (Exception e)
        {
            return e.GetType().FullName + " '" + e.Message + "'";
        }
    }

    public static string Quaternions()
    {
        var faults = new List<string>();
        float half = (float)Math.Sqrt(0.5);
        Quaternion quarter = Quaternion.AngleAxis(90f, Vector3.up);
        Check(faults, "quarter turn about up of forward", quarter * Vector3.forward, Vector3.right);
        Check(faults, "two quarter turns of forward", (quarter * quarter) * Vector3.forward, Vector3.back);
        Check(faults, "quarter turn about a long z axis", Quaternion.AngleAxis(90f, new Vector3(0f, 0f, 2f)),
              new Quaternion(0f, 0f, half, half));
        Check(faults, "turn about no axis", Quaternion.AngleAxis(30f, Vector3.zero), Quaternion.identity);
        Check(faults, "identity", Quaternion.identity.x == 0f && Quaternion.identity.y == 0f &&
              Quaternion.identity.z == 0f && Quaternion.identity.w == 1f, F(Quaternion.identity));
        Check(faults, "identity of a point", Quaternion.identity * new Vector3(1f, 2f, 3f), new Vector3(1f, 2f, 3f));

        Quaternion tilted = Quaternion.AngleAxis(50f, new Vector3(1f, 2f, 3f));
        Quaternion inverse = Quaternion.Inverse(tilted);
        Check(faults, "inverse is the conjugate", inverse.x == -tilted.x && inverse.y == -tilted.y &&
              inverse.z == -tilted.z && inverse.w == tilted.w, F(inverse));
        Check(faults, "inverse undoes the turn", inverse * (tilted * new Vector3(4f, -5f, 6f)), new Vector3(4f, -5f, 6f));
        Check(faults, "product with the inverse", tilted * inverse, Quaternion.identity);

        Check(faults, "from up to right", Quaternion.FromToRotation(Vector3.up, Vector3.right) * Vector3.up, Vector3.right);
        Check(faults, "looking right", Quaternion.LookRotation(Vector3.right) * Vector3.forward, Vector3.right);
        Check(faults, "looking down with forward up", Quaternion.LookRotation(Vector3.down, Vector3.forward) * Vector3.up,
              Vector3.forward);

        Quaternion eighth = Quaternion.AngleAxis(45f, Vector3.up);
        Check(faults, "slerp halfway", Quaternion.Slerp(Quaternion.identity, quarter, 0.5f), eighth);
        Check(faults, "slerp held to its end", Quaternion.Slerp(Quaternion.identity, quarter, 3f), quarter);
        Check(faults, "slerp past its end", Quaternion.SlerpUnclamped(Quaternion.identity, eighth, 2f), quarter);
        Check(faults, "lerp halfway", Quaternion.Lerp(Quaternion.identity, quarter, 0.5f), eighth);
        Check(faults, "lerp held to its start", Quaternion.Lerp(Quaternion.identity, quarter, -1f), Quaternion.identity);
        Check(faults, "lerp past its end", Quaternion.LerpUnclamped(Quaternion.identity, eighth, 1f), eighth);
        Quaternion negated = new Quaternion(-tilted.x, -tilted.y, -tilted.z, -tilted.w);
        Quaternion shorter = Quaternion.Lerp(tilted, negated, 0.5f);
        Check(faults, "lerp to the negated rotation keeps it", Near(shorter, tilted) && shorter.w * tilted.w > 0f, F(shorter));

        Check(faults, "euler yaw", Quaternion.Euler(0f, 90f, 0f), quarter);
        Check(faults, "euler of a vector", Quaternion.Euler(new Vector3(30f, 0f, 0f)), Quaternion.AngleAxis(30f, Vector3.right));
        Check(faults, "euler angles back", Quaternion.Euler(30f, 40f, 10f).eulerAngles, new Vector3(30f, 40f, 10f));
        Quaternion set = Quaternion.identity;
        set.eulerAngles = new Vector3(0f, 90f, 0f);
        Check(faults, "euler angles set", set, quarter);

        float angle;
        Vector3 axis;
        Quaternion.AngleAxis(60f, Vector3.right).ToAngleAxis(out angle, out axis);
        Check(faults, "angle of a turn", angle, 60f);
        Check(faults, "axis of a turn", axis, Vector3.right);
        Quaternion.identity.ToAngleAxis(out angle, out axis);
        Check(faults, "axis of no turn", axis, Vector3.right);

        Check(faults, "printed like the vectors", quarter.ToString() == "(0.0, 0.7, 0.0, 0.7)", quarter.ToString());
        Check(faults, "printed with a format", Quaternion.identity.ToString("F2") == "(0.00, 0.00, 0.00, 1.00)",
              Quaternion.identity.ToString("F2"));
        return string.Join("\n", faults.ToArray());
    }

    static string F(Matrix4x4 m)
    {
        return m.m00 + " " + m.m01 + " " + m.m02 + " " + m.m03 + " | " + m.m10 + " " + m.m11 + " " + m.m12 + " " + m.m13 +
               " | " + m.m20 + " " + m.m21 + " " + m.m22 + " " + m.m23 + " | " + m.m30 + " " + m.m31 + " " + m.m32 + " " + m.m33;
    }

    public static string Matrices()
    {
        var faults = new List<string>();
        Matrix4x4 identity = Matrix4x4.identity;
        Check(faults, "identity", identity.isIdentity, F(identity));
        Check(faults, "identity's determinant", identity.determinant, 1f);

        Matrix4x4 m = Matrix4x4.TRS(new Vector3(1f, 2f, 3f), Quaternion.AngleAxis(30f, new Vector3(1f, 1f, 0f)),
                                    new Vector3(2f, 3f, 4f));
        Check(faults, "moved by the position", new Vector3(m.m03, m.m13, m.m23), new Vector3(1f, 2f, 3f));
        Check(faults, "scaled volume", Math.Abs(m.determinant - 24f) < 1e-4f, m.determinant.ToString("R"));
        Check(faults, "static determinant", Matrix4x4.Determinant(m) == m.determinant, Matrix4x4.Determinant(m).ToString("R"));
        Check(faults, "inverse times the matrix", (m.inverse * m).isIdentity, F(m.inverse * m));
        Check(faults, "matrix times the inverse", (m * Matrix4x4.Inverse(m)).isIdentity, F(m * Matrix4x4.Inverse(m)));
        Check(faults, "product is not the identity", !(m * m).isIdentity, F(m * m));
        Matrix4x4 t = m.transpose;
        Check(faults, "transpose swaps", t.m01 == m.m10 && t.m10 == m.m01 && t.m23 == m.m32 && t.m03 == m.m30, F(t));
        Check(faults, "transpose twice", Matrix4x4.Transpose(t).m12 == m.m12 && Matrix4x4.Transpose(t).m30 == m.m30, F(t));

        Matrix4x4 turn = Matrix4x4.TRS(Vector3.zero, Quaternion.AngleAxis(90f, Vector3.up), Vector3.one);
        Check(faults, "turning matrix column of forward", new Vector3(turn.m02, turn.m12, turn.m22), Vector3.right);

        Matrix4x4 ortho = Matrix4x4.Ortho(-2f, 2f, -1f, 1f, 0.5f, 10f);
        Check(faults, "ortho width", ortho.m00, 0.5f);
        Check(faults, "ortho height", ortho.m11, 1f);
        Check(faults, "ortho keeps w", ortho.m33 == 1f && ortho.m30 == 0f && ortho.m31 == 0f && ortho.m32 == 0f, F(ortho));

        Matrix4x4 perspective = Matrix4x4.Perspective(90f, 2f, 1f, 100f);
        Check(faults, "perspective height", perspective.m11, 1f);
        Check(faults, "perspective aspect", perspective.m00, 0.5f);
        Check(faults, "perspective w from depth", perspective.m32 == -1f && perspective.m33 == 0f, F(perspective));
        return string.Join("\n", faults.ToArray());
    }

    public static string Boxes()
    {
        var faults = new List<string>();
        var box = new Bounds(new Vector3(1f, 0f, 0f), new Vector3(2f, 4f, 6f));
        Check(faults, "extents are half the size", box.extents, new Vector3(1f, 2f, 3f));
        Check(faults, "size", box.size, new Vector3(2f, 4f, 6f));
        Check(faults, "holds a point inside", box.Contains(new Vector3(1.5f, -1f, 2f)), "false");
        Check(faults, "holds no point outside", !box.Contains(new Vector3(2.5f, 0f, 0f)), "true");
        Check(faults, "squared distance outside", box.SqrDistance(new Vector3(4f, 3f, 0f)), 5f);
        Check(faults, "squared distance inside", box.SqrDistance(new Vector3(1f, 1f, 1f)), 0f);
        Check(faults, "closest point outside", box.ClosestPoint(new Vector3(4f, 3f, -7f)), new Vector3(2f, 2f, -3f));
        Check(faults, "closest point inside", box.ClosestPoint(new Vector3(0.5f, 1f, 1f)), new Vector3(0.5f, 1f, 1f));

        float distance;
        var hit = new Ray(new Vector3(-5f, 0f, 0f), new Vector3(3f, 0f, 0f));
        Check(faults, "ray direction is of unit length", hit.direction, Vector3.right);
        Check(faults, "ray hits", box.IntersectRay(hit, out distance), "false");
        Check(faults, "distance to the box", distance, 5f);
        Check(faults, "ray hits without a distance", box.IntersectRay(hit), "false");
        var miss = new Ray(new Vector3(-5f, 3f, 0f), Vector3.right);
        Check(faults, "ray above misses", !box.IntersectRay(miss, out distance), "true");
        return string.Join("\n", faults.ToArray());
    }

    // Called with the key A held, nothing else pressed, and no gyroscope or accelerometer events.
    public static string InputFaces()
    {
        var faults = new List<string>();
        Check(faults, "codes", (int)KeyCode.Return == 13 && (int)KeyCode.A == 97 && (int)KeyCode.Z == 122 &&
              (int)KeyCode.Alpha0 == 48 && (int)KeyCode.Keypad0 == 256 && (int)KeyCode.KeypadEnter == 271 &&
              (int)KeyCode.UpArrow == 273 && (int)KeyCode.F15 == 296 && (int)KeyCode.LeftShift == 304 &&
              (int)KeyCode.Mouse0 == 323 && (int)KeyCode.JoystickButton19 == 349 &&
              (int)KeyCode.Joystick3Button7 == 397 && (int)KeyCode.Joystick11Button19 == 569, "a code out of place");
        Check(faults, "held key", Input.GetKey(KeyCode.A), "false");
        Check(faults, "key not held", !Input.GetKey(KeyCode.B), "true");
        Check(faults, "held key went down", Input.GetKeyDown(KeyCode.A), "false");
        Check(faults, "held key did not go up", !Input.GetKeyUp(KeyCode.A), "true");
        Check(faults, "no key", !Input.GetKey(KeyCode.None), "true");
        const string invalid = "System.ArgumentException 'Invalid KeyCode enum.'";
        string raised = Raised(() => Input.GetKey((KeyCode)570));
        Check(faults, "key past the last", raised == invalid, raised);
        raised = Raised(() => Input.GetKeyDown((KeyCode)(-1)));
        Check(faults, "negative key going down", raised == invalid, raised);
        raised = Raised(() => Input.GetKeyUp((KeyCode)1000));
        Check(faults, "key far past the last going up", raised == invalid, raised);

        Gyroscope gyro = Input.gyro;
        Check(faults, "one main gyroscope", gyro != null && ReferenceEquals(gyro, Input.gyro), "another one");
        Check(faults, "attitude at rest", gyro.attitude, Quaternion.identity);
        Check(faults, "rotation rate at rest", gyro.rotationRate, Vector3.zero);
        Check(faults, "unbiased rotation rate at rest", gyro.rotationRateUnbiased, Vector3.zero);
        Check(faults, "gravity without a gyroscope", gyro.gravity, Vector3.zero);
        Check(faults, "user acceleration at rest", gyro.userAcceleration, Vector3.zero);
        gyro.enabled = true;
        gyro.updateInterval = 0.5f;
        Check(faults, "a desktop gyroscope stays off", !gyro.enabled && gyro.updateInterval == 0f,
              gyro.enabled + " " + gyro.updateInterval);

        Check(faults, "no acceleration events", Input.accelerationEventCount == 0, Input.accelerationEventCount.ToString());
        raised = Raised(() => Input.GetAccelerationEvent(0));
        Check(faults, "first acceleration event", raised == "System.ArgumentException 'Index out of bounds.'", raised);
        return string.Join("\n", faults.ToArray());
    }
}

// The screen's current resolution as a script reads it.
public static class ResolutionProbe
{
    public static string Current() { return Screen.currentResolution.ToString(); }
}

// A script that needs native components of the engine, one of them in a namespace below the engine's.
[RequireComponent(typeof(TavloEngine.AI.NavMeshAgent))]
[RequireComponent(typeof(AudioSource))]
public class NeedsAgentScript : MonoBehaviour
{
}
