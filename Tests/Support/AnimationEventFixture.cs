using TavloEngine;

// Receivers of animation events: each logs its label, the method and its argument.
public class AnimationEventScript : MonoBehaviour
{
    public enum Door { Shut, Ajar, Open }

    static string s_Seen = "";

    protected virtual string Label { get { return "A"; } }
    void Seen(string what) { s_Seen += Label + " " + what + ";"; }

    void Plain() { Seen("Plain"); }
    void Number(float value) { Seen("Number " + (int)(value * 100.0f)); }
    void Whole(int value) { Seen("Whole " + value); }
    void Text(string value) { Seen("Text " + value); }
    void Kind(Door value) { Seen("Kind " + value); }
    void Thing(Transform value) { Seen("Thing " + (value == null ? "null" : value.name)); }
    void Flag(bool value) { Seen("Flag " + value); }
    void Two(int a, int b) { Seen("Two"); }
    void Described(AnimationEvent e)
    {
        string target = e.objectReferenceParameter == null ? "null" : e.objectReferenceParameter.name;
        Seen("Event " + e.functionName + " " + (int)(e.time * 100.0f) + " " + (int)(e.floatParameter * 100.0f) + " " +
             e.intParameter + " " + e.stringParameter + " " + target + " " + (int)e.messageOptions + " " +
             e.isFiredByLegacy + " " + e.isFiredByAnimator);
    }
    // Runs up to its first yield when the event starts it, the rest a frame later.
    System.Collections.IEnumerator Later(int value)
    {
        Seen("Later " + value);
        yield return null;
        Seen("Later resumed");
    }

    // Who fired the event: the Animator's state (its full path hash and length) and clip (its name
    // and weight).
    void Sent(AnimationEvent e)
    {
        AnimationClip clip = e.animatorClipInfo.clip;
        Seen("Sent " + e.isFiredByAnimator + " " + e.isFiredByLegacy + " " + e.animatorStateInfo.fullPathHash + " " +
             (int)(e.animatorStateInfo.length * 100.0f) + " " + (clip == null ? "null" : clip.name) + " " +
             (int)(e.animatorClipInfo.weight * 100.0f));
    }

    // Reads a clip's events, adds one (it goes before the one of its time) and replaces them all, as
    // a game's script edits a clip.
    public static string EditEvents(AnimationClip clip)
    {
        AnimationEvent[] events = clip.events;
        string seen = events.Length + " " + events[0].functionName + " " + events[0].stringParameter + ";";
        AnimationEvent added = new AnimationEvent();
        added.time = 0.5f;
        added.functionName = "Added";
        added.stringParameter = "x";
        added.intParameter = 9;
        added.floatParameter = 2.5f;
        added.objectReferenceParameter = clip;
        added.messageOptions = SendMessageOptions.DontRequireReceiver;
        clip.AddEvent(added);
        events = clip.events;
        seen += events.Length + " " + events[0].functionName + " " + events[0].objectReferenceParameter.name + ";";
        try
        {
            clip.events = new AnimationEvent[] { added, null };
        }
        catch (System.NullReferenceException)
        {
            seen += "null refused " + clip.events.Length + ";";
        }
        AnimationEvent late = new AnimationEvent();
        late.time = 0.9f;
        late.functionName = "Late";
        clip.events = new AnimationEvent[] { late, added };
        events = clip.events;
        return seen + events[0].functionName + " " + events[1].functionName + ";";
    }

    public static string Take()
    {
        string seen = s_Seen;
        s_Seen = "";
        return seen;
    }
}

// A second receiver of the same methods on the same object.
public class AnimationEventOtherScript : AnimationEventScript
{
    protected override string Label { get { return "B"; } }
}

// On an object with a legacy Animation: its first event removes the clip that is playing (whose
// state is firing the event), its second would log that it still fired.
public class LegacyClipRemover : MonoBehaviour
{
    void RemoveOwnClip()
    {
        Animation animation = GetComponent<Animation>();
        animation.RemoveClip("Swing");
        Debug.Log("LegacyClipRemover removed, clips " + animation.GetClipCount());
    }

    void AfterRemoval()
    {
        Debug.Log("LegacyClipRemover fired after the removal");
    }
}

// On an object with a legacy Animation: logs who fired each event, and whether the state it was
// handed is the component's state of that name.
public class LegacyEventSender : MonoBehaviour
{
    void Sent(AnimationEvent e)
    {
        AnimationState state = e.animationState;
        string name = state == null ? "null" : state.name;
        bool same = state != null && state == GetComponent<Animation>()[name];
        Debug.Log("LegacyEventSender " + e.isFiredByLegacy + " " + e.isFiredByAnimator + " " + name + " " + same +
                  " " + (int)(e.time * 100.0f));
    }
}
