using System;
using System.Collections.Generic;

// The class attributes through which scripts tell the engine how their components are added and
// ordered, and the helper the engine asks about them (one static call per question and class).
namespace TavloEngine
{
    // Adding a component of the class first adds each named type the game object lacks.
    [AttributeUsage(AttributeTargets.Class, AllowMultiple = true)]
    public sealed class RequireComponent : Attribute
    {
        public Type m_Type0;
        public Type m_Type1;
        public Type m_Type2;

        public RequireComponent(Type requiredComponent) { m_Type0 = requiredComponent; }
        public RequireComponent(Type requiredComponent, Type requiredComponent2)
        {
            m_Type0 = requiredComponent;
            m_Type1 = requiredComponent2;
        }
        public RequireComponent(Type requiredComponent, Type requiredComponent2, Type requiredComponent3)
        {
            m_Type0 = requiredComponent;
            m_Type1 = requiredComponent2;
            m_Type2 = requiredComponent3;
        }
    }

    // A game object holds at most one component of the class (or of a class derived from it).
    [AttributeUsage(AttributeTargets.Class, Inherited = false)]
    public sealed class DisallowMultipleComponent : Attribute {}

    // The order of the class's behaviours in the update lists when its script asset names none.
    [AttributeUsage(AttributeTargets.Class)]
    public sealed class DefaultExecutionOrder : Attribute
    {
        public DefaultExecutionOrder(int order) { this.order = order; }
        public int order { get; private set; }
    }

    internal static class AttributeHelperEngine
    {
        // The class of type's chain nearest the root that forbids several components, else null.
        internal static Type GetParentTypeDisallowingMultipleInclusion(Type type)
        {
            Type found = null;
            for (Type t = type; t != null && t != typeof(MonoBehaviour); t = t.BaseType)
            {
                if (t.GetCustomAttributes(typeof(DisallowMultipleComponent), false).Length != 0)
                    found = t;
            }
            return found;
        }

        // Every type the class and its bases require, in declaration order; null when none.
        internal static Type[] GetRequiredComponents(Type klass)
        {
            List<Type> required = null;
            for (Type t = klass; t != null && t != typeof(MonoBehaviour); t = t.BaseType)
            {
                foreach (RequireComponent attribute in t.GetCustomAttributes(typeof(RequireComponent), false))
                {
                    if (required == null)
                        required = new List<Type>();
                    if (attribute.m_Type0 != null)
                        required.Add(attribute.m_Type0);
                    if (attribute.m_Type1 != null)
                        required.Add(attribute.m_Type1);
                    if (attribute.m_Type2 != null)
                        required.Add(attribute.m_Type2);
                }
            }
            return required != null ? required.ToArray() : null;
        }

        internal static int GetDefaultExecutionOrderFor(Type klass)
        {
            object[] attributes = klass.GetCustomAttributes(typeof(DefaultExecutionOrder), true);
            return attributes.Length != 0 ? ((DefaultExecutionOrder)attributes[0]).order : 0;
        }

        // The player carries no editor scripts.
        internal static bool CheckIsEditorScript(Type klass) { return false; }
    }
}
