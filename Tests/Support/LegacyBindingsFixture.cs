using TavloEngine;

// A behaviour class no script asset stands for: a curve on it is refused.
public class LegacyUnscriptedBehaviour : MonoBehaviour
{
    public float m_Value;
}

// Scripts that make a clip, edit it and play it through the legacy Animation of the object they are
// given (which holds a child "Arm"); each returns what it saw.
public static class LegacyBindingsScenario
{
    static int Units(float v) { return (int)System.Math.Round(v * 100.0f); }
    static string Raised(System.Action call)
    {
        try
        {
            call();
            return "none";
        }
        catch (System.Exception e)
        {
            return e.GetType().FullName + " '" + e.Message + "'";
        }
    }

    // x = 2 t over 1.5 s.
    static AnimationClip MakeClip()
    {
        var clip = new AnimationClip();
        clip.legacy = true;
        var curve = new AnimationCurve(new Keyframe { m_Time = 0.0f, m_Value = 0.0f, m_InTangent = 2.0f, m_OutTangent = 2.0f },
                                       new Keyframe { m_Time = 1.5f, m_Value = 3.0f, m_InTangent = 2.0f, m_OutTangent = 2.0f });
        clip.SetCurve("Arm", typeof(Transform), "m_LocalPosition.x", curve);
        return clip;
    }

    public static string ClipCalls(GameObject go)
    {
        AnimationClip clip = MakeClip();
        string seen = "clip " + Units(clip.length) + " " + Units(clip.startTime) + " " + Units(clip.stopTime) + " rate " + clip.frameRate;
        clip.frameRate = 30.0f;
        clip.wrapMode = WrapMode.Loop;
        clip.localBounds = new Bounds { m_Center = new Vector3(1.0f, 2.0f, 3.0f), m_Extents = new Vector3(0.5f, 0.5f, 0.5f) };
        Bounds b = clip.localBounds;
        seen += " " + clip.frameRate + " " + clip.wrapMode + " " + b.m_Center.y + " " + b.m_Extents.x + " legacy " + clip.legacy +
                " human " + clip.humanMotion + ";";
        var curve = new AnimationCurve(new Keyframe { m_Time = 0.0f, m_Value = 1.0f });
        seen += "null type " + Raised(() => clip.SetCurve("Arm", null, "m_Value", curve)) + ";";
        seen += "unscripted " + Raised(() => clip.SetCurve("Arm", typeof(LegacyUnscriptedBehaviour), "m_Value", curve)) + ";";
        seen += "null event " + Raised(() => clip.AddEvent(null)) + ";";
        var half = new AnimationEvent();
        half.time = 0.5f;
        half.functionName = "Half";
        clip.AddEvent(half);
        seen += "null element " + Raised(() => clip.events = new AnimationEvent[] { half, null }) + " kept " + clip.events.Length + ";";
        clip.events = null;
        seen += "cleared " + clip.events.Length + ";";
        clip.events = new AnimationEvent[] { half };
        return seen;
    }

    public static string PlayAndSample(GameObject go)
    {
        AnimationClip clip = MakeClip();
        Animation animation = go.GetComponent<Animation>();
        Transform arm = go.transform.Find("Arm");
        string seen = "null clip " + Raised(() => animation.AddClip(null, "None")) + ";";
        animation.AddClip(clip, "Move");
        animation.AddClip(clip, "Again");
        var states = animation.GetEnumerator();
        seen += "before first " + Raised(() => { object o = states.Current; }) + ";";
        int count = 0;
        while (states.MoveNext())
            ++count;
        seen += "count " + count + " past last " + Raised(() => { object o = states.Current; }) + ";";
        states.Reset();
        states.MoveNext();
        AnimationState move = animation["Move"];
        seen += "same " + object.ReferenceEquals(move, states.Current) + " " + object.ReferenceEquals(move, animation["Move"]) + ";";

        animation.Play("Move");
        move.normalizedTime = 0.5f;
        animation.Sample();
        seen += "sampled " + Units(move.time) + " " + Units(arm.localPosition.x) + " playing " + animation.IsPlaying("Move") + ";";
        move.normalizedSpeed = 2.0f;
        seen += "normalized speed " + Units(move.speed) + " " + Units(move.normalizedSpeed) + ";";
        move.speed = 3.0f;
        move.weight = 0.25f;
        move.name = "Moved";
        seen += "state " + Units(move.speed) + " " + Units(move.weight) + " " + move.name + " " + (animation["Moved"] == move) + " " +
                move.clip.name + ";";

        animation.animateOnlyIfVisible = true;
        seen += "visible " + animation.animateOnlyIfVisible + " " + animation.cullingType;
        animation.animateOnlyIfVisible = false;
        seen += " " + animation.animateOnlyIfVisible + " " + animation.cullingType + ";";
        animation.localBounds = new Bounds { m_Center = new Vector3(1.0f, 1.0f, 1.0f), m_Extents = new Vector3(1.0f, 1.0f, 1.0f) };
        Bounds b = animation.localBounds;
        seen += "bounds " + b.m_Center.x + " " + b.m_Extents.z + ";";
        animation.SyncLayer(3);
        animation.SyncLayer(1);
        animation.SyncLayer(3);
        animation.SyncLayer(2);

        AnimationState again = animation["Again"];
        animation.RemoveClip("Again");
        seen += "removed " + (again == null) + " " + Raised(() => { float t = again.time; }) + ";";
        return seen;
    }

    public static string SetLayerToItself(GameObject go)
    {
        AnimationState state = go.GetComponent<Animation>()["Moved"];
        state.layer = state.layer;
        return "layer " + state.layer;
    }
}
