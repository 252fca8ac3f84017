// Script classes of the JSON transfer tests, and the calls that run JsonUtility on them the way a
// game's script would. A call that throws answers with the exception's type and message.
using System;
using System.Collections.Generic;
using TavloEngine;

public enum JsonByteEnum : byte { One = 1, Big = 200 }
public enum JsonIntEnum { Zero = 0, Seven = 7 }
public enum JsonLongEnum : long { Far = 1L << 40 }

[Serializable]
public class JsonInner
{
    public int n = 5;
    public string s = "in";
}

[Serializable]
public struct JsonPoint
{
    public int x;
    public float y;
}

[Serializable]
public class JsonBase
{
    public int baseField = 1;
}

[Serializable]
public class JsonDerived : JsonBase
{
    public int ownField = 2;
}

public class JsonNotSerializable
{
    public int hiddenValue = 9;
}

[Serializable]
public class JsonEveryKind
{
    public bool flag;
    public char letter;
    public sbyte i8;
    public byte u8;
    public short i16;
    public ushort u16;
    public int i32;
    public uint u32;
    public long i64;
    public ulong u64;
    public float f32;
    public double f64;
    public string text;
    public JsonByteEnum small;
    public JsonIntEnum mode;
    public Vector3 position;
    public Color color;
    public Color32 tint;
    public LayerMask mask;
    public JsonInner inner;
    public JsonPoint point;
    public int[] numbers;
    public List<float> samples;
    public string[] names;
    public List<JsonInner> inners;
    public JsonPoint[] points;
    public List<bool> flags;
    public JsonNotSerializable ignored;
    private int privateValue = 3;
    [SerializeField] private int shown = 4;

    public int PrivateValue { get { return privateValue; } }
    public int Shown { get { return shown; } }

    public static JsonEveryKind Filled()
    {
        var o = new JsonEveryKind();
        o.flag = true; o.letter = 'A'; o.i8 = -8; o.u8 = 250; o.i16 = -1600; o.u16 = 65000; o.i32 = -32;
        o.u32 = 4000000000; o.i64 = -6400000000; o.u64 = 18000000000000000000; o.f32 = 1.5f; o.f64 = 0.25;
        o.text = "h\u00e9 \"q\""; o.small = JsonByteEnum.Big; o.mode = JsonIntEnum.Seven;
        o.position = new Vector3(1, 2, 3); o.color = new Color { r = 0.5f, g = 0.25f, b = 1, a = 0 };
        o.tint = new Color32 { r = 1, g = 2, b = 3, a = 4 }; o.mask = new LayerMask { m_Mask = 33 };
        o.inner = new JsonInner { n = 6, s = "deep" }; o.point = new JsonPoint { x = 7, y = 0.5f };
        o.numbers = new int[] { 1, 2, 3 }; o.samples = new List<float> { 0.5f, -2 };
        o.names = new string[] { "a", "", "c" };
        o.inners = new List<JsonInner> { new JsonInner { n = 1, s = "x" }, new JsonInner { n = 2, s = "y" } };
        o.points = new JsonPoint[] { new JsonPoint { x = 1, y = 2 } }; o.flags = new List<bool> { true, false };
        o.ignored = new JsonNotSerializable(); o.privateValue = 30; o.shown = 40;
        return o;
    }
}

[Serializable]
public class JsonWrappers
{
    public Gradient gradient;
    public RectOffset offset;
    public RectOffset[] offsets;
}

[Serializable]
public class JsonWithLongEnum
{
    public int before = 1;
    public JsonLongEnum far = JsonLongEnum.Far;
    public int after = 2;
}

[Serializable]
public class JsonNulls
{
    public List<int> list;
    public string[] strings;
    public JsonInner inner;
    public JsonInner[] inners;
}

[Serializable]
public class JsonEmpty
{
}

public abstract class JsonAbstract
{
    public int a;
}

[Serializable]
public class JsonCallbackChild : ISerializationCallbackReceiver
{
    public int before;
    public int after;
    public void OnBeforeSerialize() { before++; }
    public void OnAfterDeserialize() { after++; }
}

[Serializable]
public class JsonCallbacks : ISerializationCallbackReceiver
{
    public int value = 1;
    public JsonCallbackChild child = new JsonCallbackChild();
    [NonSerialized] public string calls = "";
    public void OnBeforeSerialize() { calls += "B" + value; value = 10; }
    public void OnAfterDeserialize() { calls += "A" + value; }
}

[Serializable]
public class JsonThrowingCallbacks : ISerializationCallbackReceiver
{
    public int value = 1;
    public void OnBeforeSerialize() { throw new InvalidOperationException("before fails"); }
    public void OnAfterDeserialize() { throw new InvalidOperationException("after fails"); }
}

public class JsonBehaviour : MonoBehaviour
{
    public int speed = 3;
    public string label = "car";
}

// Nested eight levels down: the deepest fields pass the depth limit.
[Serializable] public class JsonDeep0 { public int v = 0; public JsonDeep1 next = new JsonDeep1(); }
[Serializable] public class JsonDeep1 { public int v = 1; public JsonDeep2 next = new JsonDeep2(); }
[Serializable] public class JsonDeep2 { public int v = 2; public JsonDeep3 next = new JsonDeep3(); }
[Serializable] public class JsonDeep3 { public int v = 3; public JsonDeep4 next = new JsonDeep4(); }
[Serializable] public class JsonDeep4 { public int v = 4; public JsonDeep5 next = new JsonDeep5(); }
[Serializable] public class JsonDeep5 { public int v = 5; public JsonDeep6 next = new JsonDeep6(); }
[Serializable] public class JsonDeep6 { public int v = 6; public JsonDeep7 next = new JsonDeep7(); }
[Serializable] public class JsonDeep7 { public int v = 7; public JsonDeep8 next = new JsonDeep8(); }
[Serializable] public class JsonDeep8 { public int v = 8; public JsonDeep9 next = new JsonDeep9(); }
[Serializable] public class JsonDeep9 { public int v = 9; }

// The benchmark's record of twelve fields, and a batch of them (its numbers are exact in binary, so
// their text reads back to the same bits).
[Serializable]
public class JsonBenchItem
{
    public int id;
    public string name;
    public float x;
    public float y;
    public float z;
    public double time;
    public bool active;
    public uint flags;
    public long stamp;
    public short level;
    public byte kind;
    public float speed;
}

[Serializable]
public class JsonBenchBatch
{
    public JsonBenchItem[] items;

    public static JsonBenchBatch Make(int count)
    {
        var batch = new JsonBenchBatch();
        batch.items = new JsonBenchItem[count];
        for (int i = 0; i < count; ++i)
            batch.items[i] = new JsonBenchItem {
                id = i, name = "item" + (i % 100), x = i * 0.5f, y = -i * 0.25f, z = (i % 7) * 1.75f,
                time = 0.015625 * i, active = i % 3 == 0, flags = 0x80000000u + (uint)i, stamp = 1700000000000L + i,
                level = (short)(i % 300 - 150), kind = (byte)(i % 256), speed = (i % 97) * 0.37f };
        return batch;
    }
}

// Fields whose former name the tests register under their class's name.
[Serializable]
public class JsonRenamedInner
{
    public int value;
}

[Serializable]
public struct JsonRenamedPoint
{
    public int value;
}

[Serializable]
public class JsonRenamedOuter
{
    public JsonRenamedInner inner;
    public JsonRenamedInner[] inners;
    public JsonRenamedPoint point;
}

[Serializable]
public class JsonReferences
{
    public GameObject target;
    public GameObject[] targets;
    public Camera camera;
    public TavloEngine.Object anything;
}

[Serializable]
public class JsonStyled
{
    public GUIStyle style;
    public AnimationCurve curve;
    public AnimationCurve[] curves;
    public GUIStyle[] styles;
}

public static class JsonCalls
{
    static string Failure(Exception e)
    {
        var nullArgument = e as ArgumentNullException;
        return e.GetType().Name + ": " + (nullArgument != null ? nullArgument.ParamName : e.Message);
    }

    public static object Make(string name)
    {
        switch (name)
        {
        case "filled": return JsonEveryKind.Filled();
        case "default": return new JsonEveryKind();
        case "derived": return new JsonDerived();
        case "longEnum": return new JsonWithLongEnum();
        case "nulls": return new JsonNulls();
        case "empty": return new JsonEmpty();
        case "deep": return new JsonDeep0();
        case "callbacks": return new JsonCallbacks();
        case "throwing": return new JsonThrowingCallbacks();
        default: return null;
        }
    }

    public static string ToJson(object o, bool pretty)
    {
        try { return JsonUtility.ToJson(o, pretty); } catch (Exception e) { return Failure(e); }
    }

    public static string ToJsonOf(string name) { return ToJson(Make(name), false); }

    public static string FromJsonFails(string json, Type type)
    {
        try { object o = JsonUtility.FromJson(json, type); return o == null ? "null" : "made " + o.GetType().Name; }
        catch (Exception e) { return Failure(e); }
    }

    public static string FromJsonFailsNoType(string json) { return FromJsonFails(json, null); }
    public static string FromJsonAbstract(string json) { return FromJsonFails(json, typeof(JsonAbstract)); }
    public static string FromJsonBehaviour(string json) { return FromJsonFails(json, typeof(JsonBehaviour)); }
    public static string FromJsonEveryKind(string json) { return FromJsonFails(json, typeof(JsonEveryKind)); }

    // Wrapper fields read whole: members the text lacks take the type's defaults, not the old values.
    public static string Wrappers(string json)
    {
        var o = new JsonWrappers();
        o.gradient = new Gradient();
        o.gradient.mode = GradientMode.Fixed;
        o.offset = new RectOffset(5, 6, 7, 8);
        RectOffset kept = o.offset;
        JsonUtility.FromJsonOverwrite(json, o);
        return (int)o.gradient.mode + " " + o.offset.left + "," + o.offset.right + (object.ReferenceEquals(kept, o.offset) ? " same" : " new") +
               " " + (o.offsets == null ? "null" : o.offsets.Length + ":" + o.offsets[0].top) + " " + JsonUtility.ToJson(new JsonWrappers());
    }

    public static string PointFromJson(string json)
    {
        JsonPoint p = JsonUtility.FromJson<JsonPoint>(json);
        return p.x + " " + p.y + " " + JsonUtility.ToJson(p);
    }

    public static string OverwriteFails(string json, object target)
    {
        try { JsonUtility.FromJsonOverwrite(json, target); return "done"; } catch (Exception e) { return Failure(e); }
    }

    // ToJson, FromJson of that text, ToJson again: the two texts, and what differs between the objects.
    public static string RoundTrip()
    {
        JsonEveryKind o = JsonEveryKind.Filled();
        string first = JsonUtility.ToJson(o);
        JsonEveryKind back = JsonUtility.FromJson<JsonEveryKind>(first);
        string second = JsonUtility.ToJson(back);
        string diff = "";
        if (back.flag != o.flag || back.letter != o.letter || back.i8 != o.i8 || back.u8 != o.u8) diff += "small ";
        if (back.i16 != o.i16 || back.u16 != o.u16 || back.i32 != o.i32 || back.u32 != o.u32) diff += "ints ";
        if (back.i64 != o.i64 || back.u64 != o.u64 || back.f32 != o.f32 || back.f64 != o.f64) diff += "wide ";
        if (back.text != o.text || back.small != o.small || back.mode != o.mode) diff += "text ";
        if (back.position.x != 1 || back.position.z != 3 || back.color.g != 0.25f || back.tint.a != 4) diff += "values ";
        if (back.mask.m_Mask != 33 || back.inner.n != 6 || back.inner.s != "deep" || back.point.x != 7) diff += "nested ";
        if (back.numbers.Length != 3 || back.numbers[2] != 3 || back.samples.Count != 2 || back.samples[1] != -2) diff += "arrays ";
        if (back.names.Length != 3 || back.names[1] != "" || back.inners.Count != 2 || back.inners[1].s != "y") diff += "lists ";
        if (back.points[0].y != 2 || back.flags.Count != 2 || !back.flags[0] || back.flags[1]) diff += "flags ";
        if (back.Shown != 40 || back.PrivateValue != 3) diff += "private ";
        return (first == second ? "same" : "texts differ:\n" + first + "\n" + second) + (diff == "" ? "" : " diff: " + diff);
    }

    // FromJsonOverwrite names two fields of a filled object: the object's text after it.
    public static string OverwriteSome(string json)
    {
        JsonEveryKind o = JsonEveryKind.Filled();
        JsonUtility.FromJsonOverwrite(json, o);
        return JsonUtility.ToJson(o);
    }

    // Reuses existing element objects when the array's length is the same.
    public static string ReusesElements()
    {
        JsonEveryKind o = JsonEveryKind.Filled();
        JsonInner first = o.inners[0];
        JsonUtility.FromJsonOverwrite("{\"inners\":[{\"n\":8},{\"n\":9}]}", o);
        return (object.ReferenceEquals(first, o.inners[0]) ? "reused " : "new ") + o.inners[0].n + o.inners[0].s + o.inners[1].n;
    }

    public static string ReadNulls(string json)
    {
        var o = new JsonNulls();
        JsonUtility.FromJsonOverwrite(json, o);
        return (o.list == null ? "list null" : "list " + o.list.Count) + ", " +
               (o.strings == null ? "strings null" : "strings " + o.strings.Length) + ", " +
               (o.inner == null ? "inner null" : "inner " + o.inner.n) + ", " +
               (o.inners == null ? "inners null" : "inners " + o.inners.Length);
    }

    public static string Callbacks()
    {
        var o = new JsonCallbacks();
        string text = JsonUtility.ToJson(o);
        string written = o.calls + " child " + o.child.before + "/" + o.child.after;
        var back = JsonUtility.FromJson<JsonCallbacks>("{\"value\":5,\"child\":{}}");
        return text + " | " + written + " | " + back.calls + " child " + back.child.before + "/" + back.child.after;
    }

    public static string ThrowingCallbacks()
    {
        var o = new JsonThrowingCallbacks();
        o.value = 4;
        string text = JsonUtility.ToJson(o);
        var back = JsonUtility.FromJson<JsonThrowingCallbacks>("{\"value\":6}");
        return text + " " + back.value;
    }

    public static string Behaviour(object behaviour)
    {
        string before = ToJson(behaviour, false);
        string overwritten = OverwriteFails("{\"speed\":9}", behaviour);
        return before + " " + overwritten + " " + ToJson(behaviour, false);
    }

    public static string Renamed(string json)
    {
        var o = JsonUtility.FromJson<JsonRenamedOuter>(json);
        string inners = o.inners == null ? "null" : string.Join(",", Array.ConvertAll(o.inners, i => i.value.ToString()));
        return "inner " + o.inner.value + " inners " + inners + " point " + o.point.value;
    }

    // The engine object the reference tests point at, made once; its instance identifier.
    static GameObject s_Target;
    public static string MakeTarget()
    {
        if (s_Target == null)
            s_Target = new GameObject("json target");
        return s_Target.GetInstanceID().ToString();
    }

    public static object MakeReferences()
    {
        MakeTarget();
        var o = new JsonReferences();
        o.target = s_Target;
        o.targets = new GameObject[] { s_Target, null };
        o.anything = s_Target;
        return o;
    }

    static string Seen(TavloEngine.Object o)
    {
        if (object.ReferenceEquals(o, null))
            return "null";
        return object.ReferenceEquals(o, s_Target) ? "target" : "other " + o.GetInstanceID();
    }

    public static string DescribeReferences(object read)
    {
        var o = (JsonReferences)read;
        string targets = o.targets == null ? "null" : string.Join(",", Array.ConvertAll(o.targets, t => Seen(t)));
        return "target " + Seen(o.target) + " targets " + targets + " camera " + Seen(o.camera) + " anything " + Seen(o.anything);
    }

    public static string ReadReferences(string json)
    {
        MakeTarget();
        return DescribeReferences(JsonUtility.FromJson<JsonReferences>(json));
    }

    public static object MakeStyled()
    {
        var o = new JsonStyled();
        o.style = new GUIStyle();
        o.style.name = "box";
        o.style.fontSize = 12;
        o.style.wordWrap = true;
        o.style.padding = new RectOffset(0, 0, 6, 0);
        o.curve = new AnimationCurve();
        o.curve.AddKey(0.5f, 1);
        o.curve.AddKey(1, -1);
        o.curves = new AnimationCurve[] { new AnimationCurve(), null };
        o.curves[0].AddKey(2, 3);
        return o;
    }

    static string Style(GUIStyle s)
    {
        return s == null ? "null" : s.name + " " + s.fontSize + " " + s.wordWrap + " " + s.padding.top;
    }

    static string Curve(AnimationCurve c)
    {
        if (c == null)
            return "null";
        string keys = "";
        foreach (Keyframe k in c.keys)
            keys += " " + k.m_Time.ToString(System.Globalization.CultureInfo.InvariantCulture) + ":" +
                    k.m_Value.ToString(System.Globalization.CultureInfo.InvariantCulture);
        return c.length + keys;
    }

    // Overwrites the filled object's wrapper fields from the text; what they hold afterwards and
    // whether the field's own wrappers were kept.
    public static string ReadStyled(string json)
    {
        var o = (JsonStyled)MakeStyled();
        GUIStyle style = o.style;
        AnimationCurve curve = o.curve;
        AnimationCurve firstCurve = o.curves[0];
        JsonUtility.FromJsonOverwrite(json, o);
        string curves = o.curves == null ? "null" : string.Join(",", Array.ConvertAll(o.curves, c => Curve(c)));
        string styles = o.styles == null ? "null" : string.Join(",", Array.ConvertAll(o.styles, st => Style(st)));
        return "style " + Style(o.style) + (object.ReferenceEquals(style, o.style) ? " kept" : " new") +
               " | curve " + Curve(o.curve) + (object.ReferenceEquals(curve, o.curve) ? " kept" : " new") +
               " | curves " + curves + (o.curves != null && object.ReferenceEquals(firstCurve, o.curves[0]) ? " kept" : " new") +
               " | styles " + styles;
    }
}
