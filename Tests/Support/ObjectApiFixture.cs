using System;
using System.Collections.Generic;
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
