// Scripts whose OnGUI logs its name and the event: each new one takes the next name and depth of
// the lists (A at 5, B at -1, C at 5), so that only their depths order them.
using TavloEngine;

public class GUIDepthOrderScript : MonoBehaviour
{
    static readonly string[] names = { "A", "B", "C" };
    static readonly int[] depths = { 5, -1, 5 };
    static int made;
    static string log = "";
    string label;
    int depth;

    void Awake()
    {
        label = names[made % 3];
        depth = depths[made % 3];
        made++;
    }

    void OnGUI()
    {
        GUI.depth = depth;
        if (Event.current.type != EventType.Layout)
            log += label;
    }

    public static string Take()
    {
        string taken = log;
        log = "";
        return taken;
    }
}
