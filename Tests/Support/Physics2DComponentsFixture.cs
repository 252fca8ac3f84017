using TavloEngine;

// Scripts that drive the 2D components of the object they are given through their properties and
// calls; each returns what it saw, with the exceptions it caught by type and message.
public static class Physics2DComponentsScenario
{
    static Vector2 V(float x, float y) { Vector2 v; v.x = x; v.y = y; return v; }
    static string P(Vector2[] points)
    {
        string text = points.Length.ToString();
        foreach (Vector2 p in points)
            text += " (" + p.x + " " + p.y + ")";
        return text;
    }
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

    public static string Body(GameObject go)
    {
        Rigidbody2D body = go.AddComponent<Rigidbody2D>();
        string seen = "";
        // The frozen-rotation flag reads the rotation bit alone.
        foreach (RigidbodyConstraints2D c in new RigidbodyConstraints2D[] {
                     RigidbodyConstraints2D.FreezePosition, RigidbodyConstraints2D.FreezeAll,
                     RigidbodyConstraints2D.FreezeRotation, RigidbodyConstraints2D.None })
        {
            body.constraints = c;
            seen += "constraints " + (int)body.constraints + " " + body.freezeRotation + " " + body.fixedAngle + ";";
        }
        body.freezeRotation = true;
        seen += "frozen " + (int)body.constraints + ";";
        body.Sleep();
        seen += "asleep " + body.IsSleeping() + " " + body.IsAwake() + ";";
        body.WakeUp();
        seen += "woken " + body.IsSleeping() + " " + body.IsAwake() + ";";
        body.bodyType = RigidbodyType2D.Kinematic;
        body.bodyType = RigidbodyType2D.Kinematic;
        seen += "type " + body.bodyType + ";";
        body.mass = 2.5f;
        body.gravityScale = -1.0f;
        seen += "mass " + body.mass + " gravity " + body.gravityScale + ";";
        Object.DestroyImmediate(body);
        seen += "destroyed " + Raised(() => body.Sleep()) + ";";
        return seen;
    }

    public static string Edge(GameObject go)
    {
        EdgeCollider2D edge = go.AddComponent<EdgeCollider2D>();
        string seen = "default " + edge.pointCount + " " + edge.edgeCount + ";";
        edge.points = new Vector2[] { V(0, 0), V(1, 0), V(2, 1), V(3, 1), V(4, 0) };
        seen += "five " + edge.pointCount + " " + edge.edgeCount + ";";
        edge.points = new Vector2[] { V(9, 9) };
        seen += "one " + P(edge.points) + ";";
        edge.points = null;
        seen += "null " + edge.pointCount + ";";
        edge.Reset();
        seen += "reset " + P(edge.points) + ";";
        Object.DestroyImmediate(edge);
        seen += "destroyed " + Raised(() => { int n = edge.pointCount; }) + ";";
        return seen;
    }

    public static string Polygon(GameObject go)
    {
        PolygonCollider2D polygon = go.AddComponent<PolygonCollider2D>();
        polygon.pathCount = 0;
        string seen = "empty " + P(polygon.points) + " total " + polygon.GetTotalPointCount() + ";";
        polygon.pathCount = 2;
        polygon.SetPath(0, new Vector2[] { V(0, 0), V(4, 0), V(4, 4), V(0, 4) });
        polygon.SetPath(1, new Vector2[] { V(1, 1), V(2, 1), V(2, 2) });
        seen += "paths " + polygon.pathCount + " total " + polygon.GetTotalPointCount() + " " + P(polygon.GetPath(1)) + ";";
        seen += "past " + Raised(() => polygon.GetPath(2)) + ";";
        seen += "negative " + Raised(() => polygon.GetPath(-1)) + ";";
        seen += "set negative " + Raised(() => polygon.SetPath(-1, new Vector2[] { V(5, 5) })) + " kept " +
                polygon.GetTotalPointCount() + ";";
        polygon.CreatePrimitive(2);
        polygon.CreatePrimitive(3, V(1, 0));
        seen += "refused " + polygon.pathCount + " " + polygon.GetTotalPointCount() + ";";
        polygon.CreatePrimitive(3, V(1, 1));
        seen += "triangle " + polygon.pathCount + " " + polygon.GetTotalPointCount() + " shapes " + polygon.shapeCount + ";";
        polygon.points = new Vector2[] { V(0, 0), V(1, 0), V(0, 1) };
        seen += "points " + polygon.pathCount + " " + P(polygon.points) + ";";
        Object.DestroyImmediate(polygon);
        // The argument checks come before the destroyed object is looked at.
        seen += "destroyed set negative " + Raised(() => polygon.SetPath(-1, null)) + ";";
        seen += "destroyed primitive " + Raised(() => polygon.CreatePrimitive(2)) + ";";
        seen += "destroyed get " + Raised(() => polygon.GetPath(0)) + ";";
        seen += "destroyed triangle " + Raised(() => polygon.CreatePrimitive(3)) + ";";
        return seen;
    }

    public static string Force(GameObject go)
    {
        ConstantForce2D force = go.AddComponent<ConstantForce2D>();
        force.force = V(1, 2);
        force.relativeForce = V(-3, 4);
        force.torque = 45.0f;
        string seen = "force " + force.force.x + " " + force.force.y + " relative " + force.relativeForce.x + " " +
                      force.relativeForce.y + " torque " + force.torque + ";";
        PhysicsMaterial2D material = new PhysicsMaterial2D("Slick");
        material.friction = -1.0f;
        material.bounciness = 0.5f;
        seen += "material " + material.name + " " + material.friction + " " + material.bounciness + ";";
        Object.DestroyImmediate(material);
        Object.DestroyImmediate(force);
        seen += "destroyed " + Raised(() => force.torque = 1.0f) + ";";
        return seen;
    }
}
