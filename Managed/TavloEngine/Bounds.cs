namespace TavloEngine
{
    // An axis-aligned box by its centre and half size; the queries cross into the engine's geometry.
    public partial struct Bounds
    {
        public Bounds(Vector3 center, Vector3 size)
        {
            m_Center = center;
            m_Extents = size * 0.5f;
        }

        public Vector3 center { get { return m_Center; } set { m_Center = value; } }
        public Vector3 extents { get { return m_Extents; } set { m_Extents = value; } }
        public Vector3 size { get { return m_Extents * 2f; } set { m_Extents = value * 0.5f; } }

        public bool Contains(Vector3 point)
        {
            Bounds box = this;
            return INTERNAL_CALL_Internal_Contains(ref box, ref point);
        }

        // 0 inside the box.
        public float SqrDistance(Vector3 point)
        {
            Bounds box = this;
            return INTERNAL_CALL_Internal_SqrDistance(ref box, ref point);
        }

        public bool IntersectRay(Ray ray)
        {
            float distance;
            return IntersectRay(ray, out distance);
        }

        // distance along the ray to where it enters the box.
        public bool IntersectRay(Ray ray, out float distance)
        {
            Bounds box = this;
            return INTERNAL_CALL_Internal_IntersectRay(ref ray, ref box, out distance);
        }

        // The point of the box nearest to point (point itself inside).
        public Vector3 ClosestPoint(Vector3 point)
        {
            Bounds box = this;
            Vector3 value;
            INTERNAL_CALL_Internal_GetClosestPoint(ref box, ref point, out value);
            return value;
        }
    }
}
