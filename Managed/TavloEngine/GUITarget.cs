using System;
using System.Reflection;

namespace TavloEngine
{
    // The displays on which a script's OnGUI runs; without the mark it runs on every display.
    [AttributeUsage(AttributeTargets.Method)]
    public class GUITargetAttribute : Attribute
    {
        internal int displayMask;

        public GUITargetAttribute() { displayMask = -1; }
        public GUITargetAttribute(int displayIndex) { displayMask = 1 << displayIndex; }
        public GUITargetAttribute(int displayIndex, int displayIndex1)
        {
            displayMask = (1 << displayIndex) | (1 << displayIndex1);
        }
        public GUITargetAttribute(int displayIndex, int displayIndex1, params int[] displayIndexList)
        {
            displayMask = (1 << displayIndex) | (1 << displayIndex1);
            for (int i = 0; i < displayIndexList.Length; ++i)
                displayMask |= 1 << displayIndexList[i];
        }

        // The GUI module's question for a script class: the display bits of its method's mark, -1
        // (every display) without one.
        static int GetGUITargetAttrValue(Type klass, string methodName)
        {
            MethodInfo method = klass.GetMethod(methodName,
                BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic);
            if (method != null)
            {
                object[] marks = method.GetCustomAttributes(typeof(GUITargetAttribute), true);
                if (marks.Length > 0)
                    return ((GUITargetAttribute)marks[0]).displayMask;
            }
            return -1;
        }
    }
}
