using TavloEngine;

// Scripts that drive the 3D physics classes on the object they are given; each returns what it
// saw, with the exceptions it caught by type and message.
public static class Physics3DScriptsScenario
{
    static Vector3 V(float x, float y, float z) { Vector3 v; v.x = x; v.y = y; v.z = z; return v; }
    static string S(Vector3 v) { return "(" + v.x + " " + v.y + " " + v.z + ")"; }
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
    static BoxCollider Box(string name, Vector3 at)
    {
        GameObject go = new GameObject(name);
        go.transform.position = at;
        return go.AddComponent<BoxCollider>();
    }

    public static string Settings(GameObject go)
    {
        string seen = "";
        Physics.maxAngularVelocity = 5.0f;
        Physics.minPenetrationForPenalty = 2.0f;
        Physics.penetrationPenaltyForce = 3.0f;
        Physics.sleepVelocity = 4.0f;
        Physics.sleepAngularVelocity = 4.0f;
        seen += "older " + Physics.maxAngularVelocity + " " + Physics.minPenetrationForPenalty + " " +
                Physics.penetrationPenaltyForce + " " + Physics.sleepVelocity + " " + Physics.sleepAngularVelocity + ";";
        Physics.queriesHitBackfaces = true;
        seen += "backfaces " + Physics.queriesHitBackfaces + ";";
        Physics.queriesHitBackfaces = false;
        Physics.queriesHitTriggers = false;
        seen += "triggers " + Physics.queriesHitTriggers + ";";
        Physics.queriesHitTriggers = true;
        Physics.defaultSolverIterations = 9;
        Physics.defaultSolverVelocityIterations = 3;
        Physics.bounceThreshold = 3.5f;
        Physics.defaultContactOffset = 0.02f;
        Physics.sleepThreshold = 0.01f;
        seen += "solver " + Physics.defaultSolverIterations + " " + Physics.defaultSolverVelocityIterations +
                " bounce " + Physics.bounceThreshold + " offset " + Physics.defaultContactOffset +
                " sleep " + Physics.sleepThreshold + ";";
        Physics.gravity = V(0, -2, 0);
        seen += "gravity " + S(Physics.gravity) + ";";
        Physics.gravity = V(0, -9.81f, 0);
        return seen;
    }

    public static string Queries(GameObject go)
    {
        BoxCollider near = Box("Near", V(0, 0, 5));
        BoxCollider far = Box("Far", V(0, 0, 10));
        string seen = "";
        RaycastHit hit;
        // A direction too short to point anywhere answers at once and clears the hit.
        Physics.Raycast(V(0, 0, 0), V(0, 0, 1), out hit);
        seen += "first " + (hit.collider == near) + ";";
        seen += "zero " + Physics.Raycast(V(0, 0, 0), V(0, 0, 0), out hit) + " " + (hit.collider == null) + ";";
        seen += "all zero " + Physics.RaycastAll(V(0, 0, 0), V(0, 0, 0)).Length + ";";
        RaycastHit[] all = Physics.RaycastAll(V(0, 0, 0), V(0, 0, 0.00002f));
        seen += "all short " + all.Length + " " + (all.Length > 0 ? all[0].distance + all[1].distance : 0) + ";";
        // The caller's array bounds what is written.
        RaycastHit[] one = new RaycastHit[1];
        seen += "nonalloc " + Physics.RaycastNonAlloc(V(0, 0, 0), V(0, 0, 1), one) + " " + one[0].collider.name + ";";
        seen += "nonalloc zero " + Physics.RaycastNonAlloc(V(0, 0, 0), V(0, 0, 0), one) + ";";
        Collider[] four = new Collider[4];
        four[2] = far;
        four[3] = far;
        int count = Physics.OverlapSphereNonAlloc(V(0, 0, 7.5f), 3.0f, four);
        seen += "overlap " + count + " " + (four[2] == far) + " " + (four[3] == far) + ";";
        seen += "box cast " + Physics.BoxCast(V(0, 0, 0), V(0.1f, 0.1f, 0.1f), V(0, 0, 3), out hit) + " " +
                hit.collider.name + ";";
        seen += "sphere cast " + Physics.SphereCast(V(0, 0, 0), 0.2f, V(0, 0, 0), out hit) + ";";
        seen += "collider " + far.Raycast(new Ray(V(0, 0, 0), V(0, 0, 1)), out hit, 100.0f) + " " + hit.collider.name + " " + hit.point.z + ";";
        Object.DestroyImmediate(near.gameObject);
        Object.DestroyImmediate(far.gameObject);
        return seen;
    }

    public static string Body(GameObject go)
    {
        Rigidbody body = go.AddComponent<Rigidbody>();
        body.useGravity = false;
        string seen = "";
        body.maxAngularVelocity = 12.0f;
        body.sleepVelocity = 3.0f;
        body.useConeFriction = true;
        seen += "kept " + body.maxAngularVelocity + " " + body.sleepVelocity + " " + body.sleepAngularVelocity + " " + body.useConeFriction + ";";
        body.solverIterations = 11;
        body.freezeRotation = true;
        seen += "solver " + body.solverIterations + " frozen " + (int)body.constraints + ";";
        // Modes outside the enumerations are refused and change nothing.
        body.AddForce(V(0, 10, 0), (ForceMode)7);
        body.AddForce(V(0, 1, 0), ForceMode.Acceleration);
        body.AddTorque(V(0, 1, 0), (ForceMode)3);
        body.interpolation = RigidbodyInterpolation.Interpolate;
        body.interpolation = (RigidbodyInterpolation)5;
        body.collisionDetectionMode = (CollisionDetectionMode)(-1);
        seen += "modes " + (int)body.interpolation + " " + (int)body.collisionDetectionMode + ";";
        ConstantForce push = go.AddComponent<ConstantForce>();
        push.force = V(1, 2, 3);
        push.relativeTorque = V(0, 0.5f, 0);
        seen += "constant " + S(push.force) + " " + S(push.relativeTorque) + " " + S(push.torque) + ";";
        Object.DestroyImmediate(push);
        Object.DestroyImmediate(body);
        seen += "destroyed " + Raised(() => body.SetDensity(2.0f)) + ";";
        RaycastHit hit;
        // A too-short sweep answers before the body is looked at.
        seen += "sweep " + Raised(() => body.SweepTest(V(0, 0, 0), out hit)) + " " +
                Raised(() => body.SweepTestAll(V(0, 0, 0))) + ";";
        return seen;
    }

    public static string Materials(GameObject go)
    {
        BoxCollider box = go.AddComponent<BoxCollider>();
        string seen = "";
        PhysicMaterial own = box.material;
        seen += "default " + own.name + " " + (box.material == own) + " " + (box.sharedMaterial == own) + ";";
        PhysicMaterial rubber = new PhysicMaterial("Rubber");
        rubber.bounciness = 0.8f;
        rubber.frictionCombine = PhysicMaterialCombine.Minimum;
        rubber.frictionCombine = (PhysicMaterialCombine)9;
        seen += "made " + rubber.name + " " + rubber.bounciness + " " + rubber.frictionCombine + ";";
        box.sharedMaterial = rubber;
        seen += "shared " + (box.sharedMaterial == rubber) + ";";
        PhysicMaterial copy = box.material;
        seen += "instance " + copy.name + " " + copy.bounciness + " " + (copy != rubber) + " " + (box.material == copy) + ";";
        rubber.dynamicFriction2 = 5.0f;
        seen += "older " + rubber.dynamicFriction2 + " " + rubber.staticFriction2 + ";";
        Object.DestroyImmediate(rubber);
        seen += "destroyed " + Raised(() => rubber.dynamicFriction2 = 1.0f) + " " + Raised(() => rubber.bounciness = 1.0f) + ";";
        return seen;
    }

    public static string Terrain(GameObject go)
    {
        TerrainData data = new TerrainData();
        data.heightmapResolution = 33;
        data.size = V(64, 10, 32);
        float[,] heights = new float[33, 33];
        for (int z = 0; z < 33; ++z)
            for (int x = 0; x < 33; ++x)
                heights[z, x] = 0.5f;
        data.SetHeights(0, 0, heights);
        go.transform.position = V(100, 0, 0);
        TerrainCollider collider = go.AddComponent<TerrainCollider>();
        collider.terrainData = data;
        RaycastHit hit;
        bool met = Physics.Raycast(V(116, 50, 8), V(0, -1, 0), out hit);
        string seen = "hit " + met + " " + (hit.collider == collider) + " " + hit.point.y + " uv " + hit.textureCoord.x + " " + hit.textureCoord.y + ";";
        seen += "data " + (collider.terrainData == data) + ";";
        collider.terrainData = null;
        seen += "released " + Physics.Raycast(V(116, 50, 8), V(0, -1, 0)) + ";";
        Object.DestroyImmediate(collider);
        seen += "destroyed " + Raised(() => collider.terrainData = data) + ";";
        Object.DestroyImmediate(data);
        return seen;
    }

    public static string Joints(GameObject go)
    {
        go.AddComponent<Rigidbody>();
        ConfigurableJoint joint = go.AddComponent<ConfigurableJoint>();
        string seen = "";
        joint.xMotion = ConfigurableJointMotion.Limited;
        joint.xMotion = (ConfigurableJointMotion)7;
        joint.rotationDriveMode = RotationDriveMode.Slerp;
        joint.rotationDriveMode = (RotationDriveMode)5;
        joint.projectionMode = (JointProjectionMode)(-2);
        seen += "configurable " + joint.xMotion + " " + joint.rotationDriveMode + " " + joint.projectionMode + ";";
        seen += "forces " + S(joint.currentForce) + " " + S(joint.currentTorque) + ";";
        GameObject other = new GameObject("Spring");
        other.AddComponent<Rigidbody>();
        SpringJoint spring = other.AddComponent<SpringJoint>();
        seen += "spring " + spring.spring + " " + spring.damper + " " + spring.tolerance + " " + spring.minDistance + " " + spring.maxDistance + ";";
        spring.minDistance = 5.0f;
        spring.maxDistance = 3.0f;
        spring.spring = -1.0f;
        spring.tolerance = 0.0f;
        seen += "stored " + spring.minDistance + " " + spring.maxDistance + " " + spring.spring + " " + spring.tolerance + ";";
        Object.DestroyImmediate(spring);
        seen += "destroyed " + Raised(() => spring.damper = 1.0f) + ";";
        Object.DestroyImmediate(other);
        return seen;
    }
}
