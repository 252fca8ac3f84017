using System;
using System.Globalization;

namespace TavloEngine
{
    // Rotations as unit quaternions. Products are done here; building, interpolating and converting
    // rotations crosses into the engine's math so that scripts see the engine's numbers.
    public partial struct Quaternion
    {
        const float kDegreesToRadians = (float)(Math.PI / 180.0);
        const float kRadiansToDegrees = (float)(180.0 / Math.PI);

        public Quaternion(float x, float y, float z, float w)
        {
            this.x = x;
            this.y = y;
            this.z = z;
            this.w = w;
        }

        public static Quaternion identity { get { return new Quaternion(0f, 0f, 0f, 1f); } }

        // angle in degrees about axis (any length); a zero axis gives the identity.
        public static Quaternion AngleAxis(float angle, Vector3 axis)
        {
            Quaternion value;
            INTERNAL_CALL_AngleAxis(angle, ref axis, out value);
            return value;
        }

        // The same with the angle in radians.
        [Obsolete("Use AngleAxis instead, with the angle in degrees.")]
        public static Quaternion AxisAngle(Vector3 axis, float angle)
        {
            Quaternion value;
            INTERNAL_CALL_AxisAngle(ref axis, angle, out value);
            return value;
        }

        public void ToAngleAxis(out float angle, out Vector3 axis)
        {
            Quaternion q = this;
            INTERNAL_CALL_Internal_ToAxisAngleRad(ref q, out axis, out angle);
            angle *= kRadiansToDegrees;
        }

        public static Quaternion FromToRotation(Vector3 fromDirection, Vector3 toDirection)
        {
            Quaternion value;
            INTERNAL_CALL_FromToRotation(ref fromDirection, ref toDirection, out value);
            return value;
        }

        public static Quaternion LookRotation(Vector3 forward, Vector3 upwards)
        {
            Quaternion value;
            INTERNAL_CALL_LookRotation(ref forward, ref upwards, out value);
            return value;
        }

        public static Quaternion LookRotation(Vector3 forward) { return LookRotation(forward, Vector3.up); }

        public static Quaternion Slerp(Quaternion a, Quaternion b, float t)
        {
            Quaternion value;
            INTERNAL_CALL_Slerp(ref a, ref b, t, out value);
            return value;
        }

        public static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t)
        {
            Quaternion value;
            INTERNAL_CALL_SlerpUnclamped(ref a, ref b, t, out value);
            return value;
        }

        public static Quaternion Lerp(Quaternion a, Quaternion b, float t)
        {
            Quaternion value;
            INTERNAL_CALL_Lerp(ref a, ref b, t, out value);
            return value;
        }

        public static Quaternion LerpUnclamped(Quaternion a, Quaternion b, float t)
        {
            Quaternion value;
            INTERNAL_CALL_LerpUnclamped(ref a, ref b, t, out value);
            return value;
        }

        public static Quaternion Inverse(Quaternion rotation)
        {
            Quaternion value;
            INTERNAL_CALL_Inverse(ref rotation, out value);
            return value;
        }

        // Angles in degrees about x, y and z, turned in the engine's rotation order.
        public static Quaternion Euler(float x, float y, float z) { return Euler(new Vector3(x, y, z)); }

        public static Quaternion Euler(Vector3 euler)
        {
            Vector3 radians = euler * kDegreesToRadians;
            Quaternion value;
            INTERNAL_CALL_Internal_FromEulerRad(ref radians, out value);
            return value;
        }

        public Vector3 eulerAngles
        {
            get
            {
                Quaternion q = this;
                Vector3 radians;
                INTERNAL_CALL_Internal_ToEulerRad(ref q, out radians);
                return radians * kRadiansToDegrees;
            }
            set { this = Euler(value); }
        }

        // lhs applied after rhs.
        public static Quaternion operator *(Quaternion lhs, Quaternion rhs)
        {
            return new Quaternion(lhs.w * rhs.x + lhs.x * rhs.w + lhs.y * rhs.z - lhs.z * rhs.y,
                                  lhs.w * rhs.y + lhs.y * rhs.w + lhs.z * rhs.x - lhs.x * rhs.z,
                                  lhs.w * rhs.z + lhs.z * rhs.w + lhs.x * rhs.y - lhs.y * rhs.x,
                                  lhs.w * rhs.w - lhs.x * rhs.x - lhs.y * rhs.y - lhs.z * rhs.z);
        }

        // point turned by the rotation (taken as of unit length).
        public static Vector3 operator *(Quaternion rotation, Vector3 point)
        {
            float x2 = rotation.x * 2f, y2 = rotation.y * 2f, z2 = rotation.z * 2f;
            float xx = rotation.x * x2, yy = rotation.y * y2, zz = rotation.z * z2;
            float xy = rotation.x * y2, xz = rotation.x * z2, yz = rotation.y * z2;
            float wx = rotation.w * x2, wy = rotation.w * y2, wz = rotation.w * z2;
            return new Vector3((1f - (yy + zz)) * point.x + (xy - wz) * point.y + (xz + wy) * point.z,
                               (xy + wz) * point.x + (1f - (xx + zz)) * point.y + (yz - wx) * point.z,
                               (xz - wy) * point.x + (yz + wx) * point.y + (1f - (xx + yy)) * point.z);
        }

        public override string ToString() { return ToString("F1"); }

        public string ToString(string format)
        {
            return "(" + x.ToString(format, CultureInfo.InvariantCulture) + ", " +
                   y.ToString(format, CultureInfo.InvariantCulture) + ", " +
                   z.ToString(format, CultureInfo.InvariantCulture) + ", " +
                   w.ToString(format, CultureInfo.InvariantCulture) + ")";
        }
    }
}
