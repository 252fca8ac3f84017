using TavloEngine;

// Scripts that drive the 2D effectors on the object they are given, and Physics2D's capsule and
// area queries; each returns what it saw, with the exceptions it caught.
public static class Physics2DEffectorsScenario
{
    static Vector2 V(float x, float y) { Vector2 v; v.x = x; v.y = y; return v; }
    static string Raised(System.Action call)
    {
        try
        {
            call();
            return "none";
        }
        catch (System.Exception e)
        {
            return e.GetType().FullName + " '" + e.Message + "'";
        }
    }
    static string Kind<T>(GameObject go, string name) where T : Effector2D
    {
        T effector = go.AddComponent<T>();
        string seen = name + " " + effector.designedForTrigger + " " + effector.designedForNonTrigger + " " +
                      effector.requiresCollider + ";";
        Object.DestroyImmediate(effector);
        return seen;
    }

    // Each class answers for itself, not for the base.
    public static string Kinds(GameObject go)
    {
        return Kind<AreaEffector2D>(go, "area") + Kind<BuoyancyEffector2D>(go, "buoyancy") +
               Kind<PointEffector2D>(go, "point") + Kind<PlatformEffector2D>(go, "platform") +
               Kind<SurfaceEffector2D>(go, "surface");
    }

    // Setters clamp as the components do; the getters read what was stored.
    public static string Values(GameObject go)
    {
        BuoyancyEffector2D pool = go.AddComponent<BuoyancyEffector2D>();
        pool.density = -1.0f;
        pool.flowAngle = 400.0f;
        pool.surfaceLevel = 2.5f;
        pool.useColliderMask = false;
        pool.colliderMask = 5;
        string seen = "buoyancy " + pool.density + " " + pool.flowAngle + " " + pool.surfaceLevel + " " +
                      pool.useColliderMask + " " + pool.colliderMask + ";";
        Object.DestroyImmediate(pool);
        PlatformEffector2D platform = go.AddComponent<PlatformEffector2D>();
        platform.surfaceArc = 500.0f;
        platform.sideArc = 30.0f;
        platform.useOneWay = false;
        platform.useSideBounce = true;
        seen += "platform " + platform.surfaceArc + " " + platform.sideArc + " " + platform.useOneWay + " " +
                platform.useSideBounce + " " + platform.useOneWayGrouping + ";";
        Object.DestroyImmediate(platform);
        SurfaceEffector2D belt = go.AddComponent<SurfaceEffector2D>();
        belt.forceScale = 2.0f;
        belt.speed = -3.0f;
        belt.useFriction = false;
        seen += "surface " + belt.forceScale + " " + belt.speed + " " + belt.useFriction + " " + belt.useBounce + ";";
        Object.DestroyImmediate(belt);
        AreaEffector2D area = go.AddComponent<AreaEffector2D>();
        area.forceMagnitude = float.NaN;
        area.drag = 3.0f;
        seen += "area " + area.forceMagnitude + " " + area.drag + ";";
        Object.DestroyImmediate(area);
        return seen;
    }

    // An enumeration outside its values is refused and the old value kept.
    public static string Enums(GameObject go)
    {
        AreaEffector2D area = go.AddComponent<AreaEffector2D>();
        area.forceTarget = EffectorSelection2D.Collider;
        area.forceTarget = (EffectorSelection2D)7;
        string seen = "area " + area.forceTarget + ";";
        Object.DestroyImmediate(area);
        PointEffector2D point = go.AddComponent<PointEffector2D>();
        point.forceMode = EffectorForceMode2D.InverseLinear;
        point.forceMode = (EffectorForceMode2D)(-1);
        point.forceSource = (EffectorSelection2D)2;
        point.forceTarget = EffectorSelection2D.Collider;
        seen += "point " + point.forceMode + " " + point.forceSource + " " + point.forceTarget + ";";
        Object.DestroyImmediate(point);
        return seen;
    }

    public static string Destroyed(GameObject go)
    {
        SurfaceEffector2D belt = go.AddComponent<SurfaceEffector2D>();
        Object.DestroyImmediate(belt);
        string seen = "get " + Raised(() => { float s = belt.speed; }) + ";";
        seen += "set " + Raised(() => { belt.useFriction = false; }) + ";";
        seen += "base " + Raised(() => { bool t = belt.designedForTrigger; }) + ";";
        return seen;
    }

    // A capsule direction outside vertical and horizontal answers nothing, through every form; each
    // form is given its own bad direction, so that its error names it.
    public static string Capsules(GameObject go)
    {
        CircleCollider2D circle = go.AddComponent<CircleCollider2D>();
        circle.radius = 1.0f;
        Collider2D[] found = new Collider2D[2];
        RaycastHit2D[] hits = new RaycastHit2D[2];
        float low = float.NegativeInfinity, high = float.PositiveInfinity;
        string seen = "";
        foreach (int good in new int[] { 0, 1, -1 })
        {
            int[] d = new int[6];
            for (int i = 0; i < 6; ++i)
                d[i] = good >= 0 ? good : 10 + i;
            seen += (Physics2D.OverlapCapsule(V(0, 0), V(1, 2), d[0], 0, -1, low, high) != null) + " " +
                    Physics2D.OverlapCapsuleAll(V(0, 0), V(1, 2), d[1], 0, -1, low, high).Length + " " +
                    Physics2D.OverlapCapsuleNonAlloc(V(0, 0), V(1, 2), d[2], 0, found, -1, low, high) + " " +
                    Physics2D.CapsuleCastAll(V(-5, 0), V(1, 2), d[3], 0, V(1, 0), 10, -1, low, high).Length + " " +
                    Physics2D.CapsuleCastNonAlloc(V(-5, 0), V(1, 2), d[4], 0, V(1, 0), hits, 10, -1, low, high) + " " +
                    (Physics2D.CapsuleCast(V(-5, 0), V(1, 2), d[5], 0, V(1, 0), 10, -1, low, high).collider != null) + ";";
        }
        Object.DestroyImmediate(circle);
        return seen;
    }

    // The area between two corners, in either order, is the unturned box they span; colliders just
    // inside it are found, those just outside are not. A destroyed collider reaches the ignore call
    // as none and raises nothing.
    public static string Areas(GameObject go)
    {
        string[] names = { "inside", "right", "above", "left" };
        Vector2[] at = { V(1.8f, 2.8f), V(2.3f, 2.0f), V(0.0f, 3.3f), V(-1.8f, 1.2f) };
        GameObject[] made = new GameObject[names.Length];
        for (int i = 0; i < names.Length; ++i)
        {
            made[i] = new GameObject(names[i]);
            made[i].transform.position = new Vector3(at[i].x, at[i].y, 0);
            made[i].AddComponent<CircleCollider2D>().radius = 0.1f;
        }
        float low = float.NegativeInfinity, high = float.PositiveInfinity;
        string seen = "";
        foreach (Vector2[] corners in new Vector2[][] { new Vector2[] { V(2, 3), V(-2, 1) }, new Vector2[] { V(-2, 1), V(2, 3) } })
        {
            Collider2D[] found = Physics2D.OverlapAreaAll(corners[0], corners[1], -1, low, high);
            string list = "";
            foreach (string name in names)
                foreach (Collider2D c in found)
                    if (c.name == name)
                        list += name + " ";
            seen += "area " + found.Length + " " + list + ";";
        }
        CircleCollider2D gone = made[1].GetComponent<CircleCollider2D>();
        Object.DestroyImmediate(gone);
        seen += "ignore " + Raised(() => Physics2D.IgnoreCollision(gone, made[0].GetComponent<CircleCollider2D>(), true)) +
                " " + Physics2D.GetIgnoreCollision(gone, made[0].GetComponent<CircleCollider2D>()) + ";";
        foreach (GameObject m in made)
            Object.DestroyImmediate(m);
        return seen;
    }
}
