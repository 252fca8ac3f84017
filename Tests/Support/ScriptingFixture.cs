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
}

public class PlayerScript : MonoBehaviour
{
}

public class InvocationTarget : MethodBase
{
    public string Join(string text, bool flag) { return text + (flag ? "+" : "-"); }
    public void Fail(string message) { throw new System.ArgumentException(message); }
}
