using System;
using System.Collections.Generic;
using TavloEngine;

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
