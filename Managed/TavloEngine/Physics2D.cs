using System;
using System.Runtime.InteropServices;

namespace TavloEngine
{
    // The 2D physics components as scripts see them; their properties and methods join with the
    // script interface of 2D physics.
    public sealed class Rigidbody2D : Component
    {
    }

    public class Collider2D : Behaviour
    {
    }

    public sealed class BoxCollider2D : Collider2D
    {
    }

    public sealed class CircleCollider2D : Collider2D
    {
    }

    public sealed class CapsuleCollider2D : Collider2D
    {
    }

    public sealed class PhysicsMaterial2D : Object
    {
    }

    // One point of a 2D contact: where, the normal towards the receiving collider, and the two colliders.
    [StructLayout(LayoutKind.Sequential)]
    public struct ContactPoint2D
    {
        internal Vector2 m_Point;
        internal Vector2 m_Normal;
        internal Collider2D m_Collider;
        internal Collider2D m_OtherCollider;

        public Vector2 point { get { return m_Point; } }
        public Vector2 normal { get { return m_Normal; } }
        public Collider2D collider { get { return m_Collider; } }
        public Collider2D otherCollider { get { return m_OtherCollider; } }
    }

    // What a receiver of a 2D collision message learns of the other side.
    [StructLayout(LayoutKind.Sequential)]
    public class Collision2D
    {
        internal Rigidbody2D m_Rigidbody;
        internal Collider2D m_Collider;
        internal ContactPoint2D[] m_Contacts;
        internal Vector2 m_RelativeVelocity;
        internal bool m_Enabled;

        public bool enabled { get { return m_Enabled; } }
        public Rigidbody2D rigidbody { get { return m_Rigidbody; } }
        public Collider2D collider { get { return m_Collider; } }
        public Transform transform { get { return m_Rigidbody != null ? m_Rigidbody.transform : m_Collider.transform; } }
        public GameObject gameObject { get { return m_Rigidbody != null ? m_Rigidbody.gameObject : m_Collider.gameObject; } }
        public ContactPoint2D[] contacts { get { return m_Contacts; } }
        public Vector2 relativeVelocity { get { return m_RelativeVelocity; } }
    }
}
