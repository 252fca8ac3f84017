using TavloEngine;

// Human descriptions as scripts make them (boxed, for the engine to read) and read them.
public static class HumanDescriptionScenario
{
    static HumanLimit Limit(int useDefault, float length)
    {
        object limit = new HumanLimit();
        var flags = System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance;
        typeof(HumanLimit).GetField("m_UseDefaultValues", flags).SetValue(limit, useDefault);
        HumanLimit result = (HumanLimit)limit;
        result.min = new Vector3(-length, 0.0f, 0.0f);
        result.axisLength = length;
        return result;
    }

    // No arrays, every float its own value.
    public static object WithoutArrays()
    {
        var d = new HumanDescription();
        d.upperArmTwist = 0.1f;
        d.lowerArmTwist = 0.2f;
        d.upperLegTwist = 0.3f;
        d.lowerLegTwist = 0.4f;
        d.armStretch = 0.5f;
        d.legStretch = 0.6f;
        d.feetSpacing = 0.7f;
        d.hasTranslationDoF = true;
        return d;
    }

    // Three skeleton bones and three human bones whose limit flags are 1, 0 and 2.
    public static object Three()
    {
        var d = new HumanDescription();
        d.skeleton = new SkeletonBone[3];
        d.human = new HumanBone[3];
        string[] names = { "Root", "Hips", "Spine" };
        int[] flags = { 1, 0, 2 };
        for (int i = 0; i < 3; ++i)
        {
            d.skeleton[i].name = names[i];
            d.skeleton[i].position = new Vector3(0.0f, i, 0.0f);
            d.skeleton[i].rotation = new Quaternion { w = 1.0f };
            d.skeleton[i].scale = new Vector3(1.0f, 1.0f, 2.0f);
            d.human[i].boneName = names[i];
            d.human[i].humanName = "H" + names[i];
            d.human[i].limit = Limit(flags[i], i + 0.5f);
        }
        return d;
    }

    public static string Read(object boxed)
    {
        var d = (HumanDescription)boxed;
        string seen = "floats " + d.upperArmTwist + " " + d.lowerArmTwist + " " + d.upperLegTwist + " " + d.lowerLegTwist + " " +
                      d.armStretch + " " + d.legStretch + " " + d.feetSpacing + " " + d.hasTranslationDoF + ";";
        foreach (SkeletonBone b in d.skeleton)
            seen += "bone " + b.name + " " + b.position.y + " " + b.scale.z + " " + b.rotation.w + ";";
        foreach (HumanBone h in d.human)
            seen += "human " + h.boneName + " " + h.humanName + " default " + h.limit.useDefaultValues + " " + h.limit.axisLength + ";";
        return seen;
    }
}
