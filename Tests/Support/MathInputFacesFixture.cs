using System;
using System.Collections.Generic;
using TavloEngine;

// The public faces of the engine's math and input calls, each checked against what it must give;
// every method returns the faults it found, one line each, or an empty string.
public static class ValueFacesProbe
{
    const float kTolerance = 1e-5f;

    static bool Near(float a, float b) { return Math.Abs(a - b) <= kTolerance; }
    static bool Near(Vector3 a, Vector3 b) { return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z); }
    // q and -q are one rotation.
    static bool Near(Quaternion a, Quaternion b)
    {
        return (Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z) && Near(a.w, b.w)) ||
               (Near(a.x, -b.x) && Near(a.y, -b.y) && Near(a.z, -b.z) && Near(a.w, -b.w));
    }
    static string F(Vector3 v) { return v.ToString("F6"); }
    static string F(Quaternion q) { return q.ToString("F6"); }

    static void Check(List<string> faults, string what, bool ok, string got)
    {
        if (!ok)
            faults.Add(what + ": got " + got);
    }
    static void Check(List<string> faults, string what, Vector3 got, Vector3 want)
    {
        Check(faults, what, Near(got, want), F(got) + " want " + F(want));
    }
    static void Check(List<string> faults, string what, Quaternion got, Quaternion want)
    {
        Check(faults, what, Near(got, want), F(got) + " want " + F(want));
    }
    static void Check(List<string> faults, string what, float got, float want)
    {
        Check(faults, what, Near(got, want), got.ToString("R") + " want " + want.ToString("R"));
    }

    static string Raised(Action call)
    {
        try
        {
            call();
            return "none";
        }
        catch (Exception e)
        {
            return e.GetType().FullName + " '" + e.Message + "'";
        }
    }

    public static string Quaternions()
    {
        var faults = new List<string>();
        float half = (float)Math.Sqrt(0.5);
        Quaternion quarter = Quaternion.AngleAxis(90f, Vector3.up);
        Check(faults, "quarter turn about up of forward", quarter * Vector3.forward, Vector3.right);
        Check(faults, "two quarter turns of forward", (quarter * quarter) * Vector3.forward, Vector3.back);
        Check(faults, "quarter turn about a long z axis", Quaternion.AngleAxis(90f, new Vector3(0f, 0f, 2f)),
              new Quaternion(0f, 0f, half, half));
        Check(faults, "turn about no axis", Quaternion.AngleAxis(30f, Vector3.zero), Quaternion.identity);
        Check(faults, "identity", Quaternion.identity.x == 0f && Quaternion.identity.y == 0f &&
              Quaternion.identity.z == 0f && Quaternion.identity.w == 1f, F(Quaternion.identity));
        Check(faults, "identity of a point", Quaternion.identity * new Vector3(1f, 2f, 3f), new Vector3(1f, 2f, 3f));

        Quaternion tilted = Quaternion.AngleAxis(50f, new Vector3(1f, 2f, 3f));
        Quaternion inverse = Quaternion.Inverse(tilted);
        Check(faults, "inverse is the conjugate", inverse.x == -tilted.x && inverse.y == -tilted.y &&
              inverse.z == -tilted.z && inverse.w == tilted.w, F(inverse));
        Check(faults, "inverse undoes the turn", inverse * (tilted * new Vector3(4f, -5f, 6f)), new Vector3(4f, -5f, 6f));
        Check(faults, "product with the inverse", tilted * inverse, Quaternion.identity);

        Check(faults, "from up to right", Quaternion.FromToRotation(Vector3.up, Vector3.right) * Vector3.up, Vector3.right);
        Check(faults, "looking right", Quaternion.LookRotation(Vector3.right) * Vector3.forward, Vector3.right);
        Check(faults, "looking down with forward up", Quaternion.LookRotation(Vector3.down, Vector3.forward) * Vector3.up,
              Vector3.forward);

        Quaternion eighth = Quaternion.AngleAxis(45f, Vector3.up);
        Check(faults, "slerp halfway", Quaternion.Slerp(Quaternion.identity, quarter, 0.5f), eighth);
        Check(faults, "slerp held to its end", Quaternion.Slerp(Quaternion.identity, quarter, 3f), quarter);
        Check(faults, "slerp past its end", Quaternion.SlerpUnclamped(Quaternion.identity, eighth, 2f), quarter);
        Check(faults, "lerp halfway", Quaternion.Lerp(Quaternion.identity, quarter, 0.5f), eighth);
        Check(faults, "lerp held to its start", Quaternion.Lerp(Quaternion.identity, quarter, -1f), Quaternion.identity);
        Check(faults, "lerp past its end", Quaternion.LerpUnclamped(Quaternion.identity, eighth, 1f), eighth);
        Quaternion negated = new Quaternion(-tilted.x, -tilted.y, -tilted.z, -tilted.w);
        Quaternion shorter = Quaternion.Lerp(tilted, negated, 0.5f);
        Check(faults, "lerp to the negated rotation keeps it", Near(shorter, tilted) && shorter.w * tilted.w > 0f, F(shorter));

        Check(faults, "euler yaw", Quaternion.Euler(0f, 90f, 0f), quarter);
        Check(faults, "euler of a vector", Quaternion.Euler(new Vector3(30f, 0f, 0f)), Quaternion.AngleAxis(30f, Vector3.right));
        Check(faults, "euler angles back", Quaternion.Euler(30f, 40f, 10f).eulerAngles, new Vector3(30f, 40f, 10f));
        Quaternion set = Quaternion.identity;
        set.eulerAngles = new Vector3(0f, 90f, 0f);
        Check(faults, "euler angles set", set, quarter);

        float angle;
        Vector3 axis;
        Quaternion.AngleAxis(60f, Vector3.right).ToAngleAxis(out angle, out axis);
        Check(faults, "angle of a turn", angle, 60f);
        Check(faults, "axis of a turn", axis, Vector3.right);
        Quaternion.identity.ToAngleAxis(out angle, out axis);
        Check(faults, "axis of no turn", axis, Vector3.right);

        Check(faults, "printed like the vectors", quarter.ToString() == "(0.0, 0.7, 0.0, 0.7)", quarter.ToString());
        Check(faults, "printed with a format", Quaternion.identity.ToString("F2") == "(0.00, 0.00, 0.00, 1.00)",
              Quaternion.identity.ToString("F2"));
        return string.Join("\n", faults.ToArray());
    }

    static string F(Matrix4x4 m)
    {
        return m.m00 + " " + m.m01 + " " + m.m02 + " " + m.m03 + " | " + m.m10 + " " + m.m11 + " " + m.m12 + " " + m.m13 +
               " | " + m.m20 + " " + m.m21 + " " + m.m22 + " " + m.m23 + " | " + m.m30 + " " + m.m31 + " " + m.m32 + " " + m.m33;
    }

    public static string Matrices()
    {
        var faults = new List<string>();
        Matrix4x4 identity = Matrix4x4.identity;
        Check(faults, "identity", identity.isIdentity, F(identity));
        Check(faults, "identity's determinant", identity.determinant, 1f);

        Matrix4x4 m = Matrix4x4.TRS(new Vector3(1f, 2f, 3f), Quaternion.AngleAxis(30f, new Vector3(1f, 1f, 0f)),
                                    new Vector3(2f, 3f, 4f));
        Check(faults, "moved by the position", new Vector3(m.m03, m.m13, m.m23), new Vector3(1f, 2f, 3f));
        Check(faults, "scaled volume", Math.Abs(m.determinant - 24f) < 1e-4f, m.determinant.ToString("R"));
        Check(faults, "static determinant", Matrix4x4.Determinant(m) == m.determinant, Matrix4x4.Determinant(m).ToString("R"));
        Check(faults, "inverse times the matrix", (m.inverse * m).isIdentity, F(m.inverse * m));
        Check(faults, "matrix times the inverse", (m * Matrix4x4.Inverse(m)).isIdentity, F(m * Matrix4x4.Inverse(m)));
        Check(faults, "product is not the identity", !(m * m).isIdentity, F(m * m));
        Matrix4x4 t = m.transpose;
        Check(faults, "transpose swaps", t.m01 == m.m10 && t.m10 == m.m01 && t.m23 == m.m32 && t.m03 == m.m30, F(t));
        Check(faults, "transpose twice", Matrix4x4.Transpose(t).m12 == m.m12 && Matrix4x4.Transpose(t).m30 == m.m30, F(t));

        Matrix4x4 turn = Matrix4x4.TRS(Vector3.zero, Quaternion.AngleAxis(90f, Vector3.up), Vector3.one);
        Check(faults, "turning matrix column of forward", new Vector3(turn.m02, turn.m12, turn.m22), Vector3.right);

        Matrix4x4 ortho = Matrix4x4.Ortho(-2f, 2f, -1f, 1f, 0.5f, 10f);
        Check(faults, "ortho width", ortho.m00, 0.5f);
        Check(faults, "ortho height", ortho.m11, 1f);
        Check(faults, "ortho keeps w", ortho.m33 == 1f && ortho.m30 == 0f && ortho.m31 == 0f && ortho.m32 == 0f, F(ortho));

        Matrix4x4 perspective = Matrix4x4.Perspective(90f, 2f, 1f, 100f);
        Check(faults, "perspective height", perspective.m11, 1f);
        Check(faults, "perspective aspect", perspective.m00, 0.5f);
        Check(faults, "perspective w from depth", perspective.m32 == -1f && perspective.m33 == 0f, F(perspective));
        return string.Join("\n", faults.ToArray());
    }

    public static string Boxes()
    {
        var faults = new List<string>();
        var box = new Bounds(new Vector3(1f, 0f, 0f), new Vector3(2f, 4f, 6f));
        Check(faults, "extents are half the size", box.extents, new Vector3(1f, 2f, 3f));
        Check(faults, "size", box.size, new Vector3(2f, 4f, 6f));
        Check(faults, "holds a point inside", box.Contains(new Vector3(1.5f, -1f, 2f)), "false");
        Check(faults, "holds no point outside", !box.Contains(new Vector3(2.5f, 0f, 0f)), "true");
        Check(faults, "squared distance outside", box.SqrDistance(new Vector3(4f, 3f, 0f)), 5f);
        Check(faults, "squared distance inside", box.SqrDistance(new Vector3(1f, 1f, 1f)), 0f);
        Check(faults, "closest point outside", box.ClosestPoint(new Vector3(4f, 3f, -7f)), new Vector3(2f, 2f, -3f));
        Check(faults, "closest point inside", box.ClosestPoint(new Vector3(0.5f, 1f, 1f)), new Vector3(0.5f, 1f, 1f));

        float distance;
        var hit = new Ray(new Vector3(-5f, 0f, 0f), new Vector3(3f, 0f, 0f));
        Check(faults, "ray direction is of unit length", hit.direction, Vector3.right);
        Check(faults, "ray hits", box.IntersectRay(hit, out distance), "false");
        Check(faults, "distance to the box", distance, 5f);
        Check(faults, "ray hits without a distance", box.IntersectRay(hit), "false");
        var miss = new Ray(new Vector3(-5f, 3f, 0f), Vector3.right);
        Check(faults, "ray above misses", !box.IntersectRay(miss, out distance), "true");
        return string.Join("\n", faults.ToArray());
    }

    // Called with the key A held, nothing else pressed, and no gyroscope or accelerometer events.
    public static string InputFaces()
    {
        var faults = new List<string>();
        Check(faults, "codes", (int)KeyCode.Return == 13 && (int)KeyCode.A == 97 && (int)KeyCode.Z == 122 &&
              (int)KeyCode.Alpha0 == 48 && (int)KeyCode.Keypad0 == 256 && (int)KeyCode.KeypadEnter == 271 &&
              (int)KeyCode.UpArrow == 273 && (int)KeyCode.F15 == 296 && (int)KeyCode.LeftShift == 304 &&
              (int)KeyCode.Mouse0 == 323 && (int)KeyCode.JoystickButton19 == 349 &&
              (int)KeyCode.Joystick3Button7 == 397 && (int)KeyCode.Joystick11Button19 == 569, "a code out of place");
        Check(faults, "held key", Input.GetKey(KeyCode.A), "false");
        Check(faults, "key not held", !Input.GetKey(KeyCode.B), "true");
        Check(faults, "held key went down", Input.GetKeyDown(KeyCode.A), "false");
        Check(faults, "held key did not go up", !Input.GetKeyUp(KeyCode.A), "true");
        Check(faults, "no key", !Input.GetKey(KeyCode.None), "true");
        const string invalid = "System.ArgumentException 'Invalid KeyCode enum.'";
        string raised = Raised(() => Input.GetKey((KeyCode)570));
        Check(faults, "key past the last", raised == invalid, raised);
        raised = Raised(() => Input.GetKeyDown((KeyCode)(-1)));
        Check(faults, "negative key going down", raised == invalid, raised);
        raised = Raised(() => Input.GetKeyUp((KeyCode)1000));
        Check(faults, "key far past the last going up", raised == invalid, raised);

        Gyroscope gyro = Input.gyro;
        Check(faults, "one main gyroscope", gyro != null && ReferenceEquals(gyro, Input.gyro), "another one");
        Check(faults, "attitude at rest", gyro.attitude, Quaternion.identity);
        Check(faults, "rotation rate at rest", gyro.rotationRate, Vector3.zero);
        Check(faults, "unbiased rotation rate at rest", gyro.rotationRateUnbiased, Vector3.zero);
        Check(faults, "gravity without a gyroscope", gyro.gravity, Vector3.zero);
        Check(faults, "user acceleration at rest", gyro.userAcceleration, Vector3.zero);
        gyro.enabled = true;
        gyro.updateInterval = 0.5f;
        Check(faults, "a desktop gyroscope stays off", !gyro.enabled && gyro.updateInterval == 0f,
              gyro.enabled + " " + gyro.updateInterval);

        Check(faults, "no acceleration events", Input.accelerationEventCount == 0, Input.accelerationEventCount.ToString());
        raised = Raised(() => Input.GetAccelerationEvent(0));
        Check(faults, "first acceleration event", raised == "System.ArgumentException 'Index out of bounds.'", raised);
        return string.Join("\n", faults.ToArray());
    }
}
