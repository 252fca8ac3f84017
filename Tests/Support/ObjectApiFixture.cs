using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using TavloEngine;
using Object = TavloEngine.Object;

// Scripts that exercise the object, game-object and component calls and report what they saw.
public static class ObjectApi
{
    // Engine objects convert to bool, so == between them would compare liveness: compare references.
    static bool Same(object a, object b) { return ReferenceEquals(a, b); }

    static string Outcome(Action action)
    {
        try { action(); return "ok"; }
        catch (TavloException e) { return "TavloException[" + e.Message + "]"; }
        catch (NullReferenceException e) { return "NullReferenceException[" + e.Message + "]"; }
        catch (ArgumentException e) { return "ArgumentException[" + e.Message + "]"; }
        catch (IndexOutOfRangeException e) { return "IndexOutOfRangeException[" + e.Message + "]"; }
    }

    public static string CloneAndName()
    {
        GameObject original = new GameObject("X");
        GameObject unnamed = new GameObject((string)null);
        GameObject renamed = new GameObject("Y");
        renamed.name = null;
        Object clone = Object.Instantiate(original);
        Object placed = Object.Instantiate(original, new Vector3(), new Quaternion { w = 1 });
        return clone.name + "|" + placed.name + "|" + !Same(clone, original) + "|" + unnamed.name + "|[" + renamed.name + "]";
    }

    public static string DestroyedObjects()
    {
        GameObject alive = new GameObject("Alive");
        GameObject dead = new GameObject("Dead");
        Transform deadParent = dead.transform;
        Object.DestroyImmediate(dead);
        return Outcome(() => Object.Instantiate(dead)) + "|" +
               Outcome(() => Object.Instantiate(alive, deadParent, true)) + "|" +
               Outcome(() => { string n = dead.name; }) + "|" + dead.ToString() + "|" +
               Outcome(() => dead.CompareTag("NoSuchTag")) + "|" + Outcome(() => dead.CompareTag("Untagged")) + "|" +
               Outcome(() => dead.CompareTag(null));
    }

    public static string Text()
    {
        GameObject cube = new GameObject("Cube");
        return cube.transform.ToString() + "|" + cube.ToString();
    }

    public static string Tags()
    {
        GameObject tagged = new GameObject("Tagged");
        tagged.tag = "Player";
        tagged.tag = "NoSuchTag";
        tagged.tag = null;
        GameObject found = GameObject.FindGameObjectWithTag("Player");
        GameObject[] all = GameObject.FindGameObjectsWithTag("Player");
        return tagged.tag + "|" + tagged.CompareTag("Player") + "|" + tagged.transform.CompareTag("Untagged") + "|" +
               Same(found, tagged) + "|" + all.Length + "|" + Outcome(() => GameObject.FindGameObjectsWithTag("Nope"));
    }

    public static string Finds()
    {
        GameObject root = new GameObject("FindRoot");
        return Same(GameObject.Find(""), null) + "|" + Same(GameObject.Find("/"), null) + "|" +
               Same(GameObject.Find("FindRoot"), root) + "|" + Same(GameObject.Find("/FindRoot"), root) + "|" +
               Same(GameObject.Find("Missing"), null);
    }

    // Without script assets in these tests only engine components are added and queried.
    public static string Components()
    {
        GameObject holder = new GameObject("Holder");
        GameObject child = new GameObject("Child");
        Component unknown = holder.AddComponent("NoSuchClass");
        Component refused = holder.AddComponent(typeof(MonoBehaviour));
        Transform transform = holder.transform;
        List<Component> list = new List<Component>();
        transform.GetComponents(typeof(Component), list);
        return Same(unknown, null) + "|" + Same(refused, null) + "|" + Same(holder.GetComponent<Transform>(), transform) +
               "|" + Same(transform.GetComponent<Transform>(), transform) + "|" +
               Same(holder.GetComponent(typeof(Transform)), transform) + "|" +
               Same(holder.GetComponent("Transform"), transform) + "|" + Same(transform.GetComponent("Transform"), transform) +
               "|" + list.Count + "|" + holder.GetComponents(typeof(Component)).Length + "|" +
               Same(transform.gameObject, holder) + "|" + Same(transform.transform, transform) + "|" +
               Same(child.GetComponent<Transform>(), holder.transform) + "|" + Outcome(() => holder.GetComponent((Type)null));
    }

    public static string Activity()
    {
        GameObject holder = new GameObject("Active");
        string before = holder.active + "," + holder.activeSelf + "," + holder.activeInHierarchy;
        holder.SetActive(false);
        string after = holder.active + "," + holder.activeSelf + "," + holder.activeInHierarchy;
        holder.layer = 5;
        return before + "|" + after + "|" + holder.layer + "|" + Same(GameObject.CreatePrimitive((PrimitiveType)6), null) +
               "|" + Same(GameObject.CreatePrimitive((PrimitiveType)(-1)), null);
    }
}

// Transform hierarchy, poses and layers as scripts see them.
public static class TransformApi
{
    static bool Same(object a, object b) { return ReferenceEquals(a, b); }
    // Whole numbers only: the test runtime formats integers, not floats.
    static string V(Vector3 v) { return (int)v.x + "," + (int)v.y + "," + (int)v.z; }
    static string Outcome(Action action)
    {
        try { action(); return "ok"; }
        catch (TavloException e) { return "TavloException[" + e.Message + "]"; }
        catch (NullReferenceException e) { return "NullReferenceException[" + e.Message + "]"; }
    }

    public static string Parenting()
    {
        Transform parent = new GameObject("P").transform;
        parent.position = new Vector3 { x = 10 };
        Transform keepsWorld = new GameObject("W").transform;
        keepsWorld.position = new Vector3 { x = 1 };
        Transform keepsLocal = new GameObject("L").transform;
        keepsLocal.position = new Vector3 { x = 1 };
        keepsWorld.SetParent(parent, true);
        keepsLocal.SetParent(parent, false);
        Transform viaProperty = new GameObject("V").transform;
        viaProperty.position = new Vector3 { x = 2 };
        viaProperty.parent = parent;
        return V(keepsWorld.position) + ";" + V(keepsWorld.localPosition) + "|" + V(keepsLocal.position) + ";" +
               V(keepsLocal.localPosition) + "|" + V(viaProperty.localPosition) + "|" + Same(viaProperty.parent, parent) +
               "|" + Same(keepsWorld.root, parent) + "|" + Same(parent.root, parent) + "|" + parent.childCount + "|" +
               keepsWorld.IsChildOf(parent) + "|" + parent.IsChildOf(parent) + "|" + parent.IsChildOf(keepsWorld) + "|" +
               Outcome(() => parent.IsChildOf(null));
    }

    // Pose calls on a transform whose object was destroyed, and a transform read after a move.
    public static string DestroyedPose()
    {
        Transform moved = new GameObject("M").transform;
        moved.position = new Vector3 { x = 4 };
        Transform gone = new GameObject("G").transform;
        Object.DestroyImmediate(gone.gameObject);
        return V(moved.position) + "|" + Outcome(() => { Vector3 p = gone.position; }) + "|" +
               Outcome(() => gone.position = new Vector3()) + "|" + Outcome(() => gone.localPosition = new Vector3());
    }

    public static string Siblings()
    {
        Transform parent = new GameObject("P").transform;
        Transform a = new GameObject("A").transform;
        Transform b = new GameObject("B").transform;
        Transform c = new GameObject("C").transform;
        a.SetParent(parent); b.SetParent(parent); c.SetParent(parent);
        string order = "";
        a.SetSiblingIndex(-1);
        order += parent.GetChild(0).name + parent.GetChild(1).name + parent.GetChild(2).name + ",";
        b.SetAsLastSibling();
        order += parent.GetChild(0).name + parent.GetChild(1).name + parent.GetChild(2).name + ",";
        b.SetAsLastSibling();
        a.SetAsFirstSibling();
        order += parent.GetChild(0).name + parent.GetChild(1).name + parent.GetChild(2).name + ",";
        c.SetSiblingIndex(100);
        order += parent.GetChild(0).name + parent.GetChild(1).name + parent.GetChild(2).name;
        return order + "|" + c.GetSiblingIndex() + "|" + Outcome(() => parent.GetChild(parent.childCount)) + "|" +
               Outcome(() => parent.GetChild(-1)) + "|" + Same(parent.Find(""), parent) + "|" + Same(parent.Find("B"), b) +
               "|" + Same(parent.Find("Nope"), null);
    }

    public static string DetachAndLook()
    {
        Transform parent = new GameObject("P").transform;
        Transform child = new GameObject("C").transform;
        parent.position = new Vector3 { x = 3 };
        child.SetParent(parent, false);
        parent.DetachChildren();
        Transform looker = new GameObject("Look").transform;
        looker.position = new Vector3 { x = 1, y = 2, z = 3 };
        Quaternion before = looker.rotation;
        looker.LookAt(looker.position);
        Quaternion same = looker.rotation;
        return parent.childCount + "|" + Same(child.parent, null) + "|" + V(child.position) + "|" +
               (before.x == same.x && before.y == same.y && before.z == same.z && before.w == same.w);
    }

    public static int SetCapacity(Transform transform, int capacity)
    {
        transform.hierarchyCapacity = capacity;
        return transform.hierarchyCapacity;
    }

    public static void SetAnchorMin(RectTransform rect, float x, float y) { rect.anchorMin = new Vector2 { x = x, y = y }; }

    public static string Layers()
    {
        return LayerMask.LayerToName(0) + "|" + LayerMask.LayerToName(32) + "|" + LayerMask.LayerToName(-1) + "|" +
               LayerMask.NameToLayer("Default") + "|" + LayerMask.NameToLayer("NoSuchLayer") + "|" +
               SortingLayer.IDToName(0) + "|" + SortingLayer.IsValid(0) + "|" + SortingLayer.NameToID("") + "|" +
               SortingLayer.GetLayerValueFromID(12345) + "|" + SortingLayer.IDToName(12345) + "|" + SortingLayer.layers.Length;
    }
}

public class DetachOnDisable : MonoBehaviour
{
    void OnDisable()
    {
        transform.DetachChildren();
        LifeCycleLog.Add("detached, children left " + transform.childCount);
    }
}

// The base-class group's answers as scripts see them.
public static class BaseClassApi
{
    static string Outcome(Func<bool> query)
    {
        try { return query().ToString(); }
        catch (ArgumentException e) { return "ArgumentException[" + e.Message + "]"; }
    }

    public static string Formats()
    {
        return Outcome(() => SystemInfo.SupportsTextureFormat(0)) + "|" + Outcome(() => SystemInfo.SupportsTextureFormat(1)) +
               "|" + Outcome(() => SystemInfo.SupportsTextureFormat(61)) + "|" +
               Outcome(() => SystemInfo.SupportsTextureFormat(62)) + "|" +
               Outcome(() => SystemInfo.SupportsRenderTextureFormat(-1)) + "|" +
               Outcome(() => SystemInfo.SupportsRenderTextureFormat(0)) + "|" +
               Outcome(() => SystemInfo.SupportsRenderTextureFormat(22)) + "|" +
               Outcome(() => SystemInfo.SupportsRenderTextureFormat(23));
    }

    public static string FixedAnswers()
    {
        return (int)SystemInfo.deviceType + "|" + SystemInfo.supportsRenderTextures + "|" + SystemInfo.supportsStencil + "|" +
               SystemInfo.supportsGyroscope + "|" + SystemInfo.supportsShadows + "|" +
               SystemInfo.supportsRawShadowDepthSampling + "|" + SystemInfo.graphicsMemorySize + "|" +
               SystemInfo.maxTextureSize + "|" + SystemInfo.processorCount;
    }

    public static string Behaviours(Behaviour behaviour)
    {
        string before = behaviour.enabled + "," + behaviour.isActiveAndEnabled;
        behaviour.enabled = false;
        return before + "|" + behaviour.enabled + "," + behaviour.isActiveAndEnabled;
    }

    public static string ConstructedBehaviour()
    {
        CoroutineScript made = new CoroutineScript();
        return ((bool)made).ToString() + "|" + made.GetInstanceID();
    }

    public static string ScriptableObjects()
    {
        ScriptableObject missing = ScriptableObject.CreateInstance("NoSuchScriptableObject");
        return ReferenceEquals(missing, null).ToString();
    }
}

// Loops over the transform's position from script, and the same loop over an empty internal call
// (for the transform-call benchmark, which registers that call).
public static class TransformCallLoops
{
    [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
    static extern void EmptyCall(Transform transform, ref Vector3 value);

    public static int PositionLoop(Transform transform, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            Vector3 position = transform.position;
            position.x += 1;
            transform.position = position;
        }
        return (int)transform.position.x;
    }

    public static int EmptyCallLoop(Transform transform, int count)
    {
        Vector3 value = new Vector3();
        for (int i = 0; i < count; ++i)
        {
            EmptyCall(transform, ref value);
            value.x += 1;
            EmptyCall(transform, ref value);
        }
        return (int)value.x;
    }
}

// Render-target setting as the graphics calls do it, with the script's buffers as they come.
public static class RenderTargetProbe
{
    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern void Check(TavloEngine.RenderBuffer[] colors, ref TavloEngine.RenderBuffer depth);
    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern void SetSimple(TavloEngine.RenderBuffer[] colors, ref TavloEngine.RenderBuffer depth);
    [MethodImpl(MethodImplOptions.InternalCall)]
    public static extern void SetFull(TavloEngine.RenderBuffer[] colors, ref TavloEngine.RenderBuffer depth,
                                      int[] loads, int[] stores);
}
