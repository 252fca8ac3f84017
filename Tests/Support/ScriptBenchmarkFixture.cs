using System;
using System.Collections.Generic;
using TavloEngine;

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
