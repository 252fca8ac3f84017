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
