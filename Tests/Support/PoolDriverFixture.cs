using TavloEngine;

namespace PlayerScripts
{
    // Drives the pool game: drops its three bodies (the jumper thrown up through the ledge), speeds
    // the belt up to 3, turns the pool's flow from upwards to +x at step 300, and casts a ray down on
    // the ledge and a circle at the pool's surface every step. Logs heights, speeds and hits every 100
    // steps, and how many steps' casts found what they should.
    public class PoolDriver : MonoBehaviour
    {
        int steps;
        int rayOnLedge;
        int circleOnFloater;
        Rigidbody2D floater, jumper, rider;
        BuoyancyEffector2D pool;

        static Vector2 V(float x, float y) { Vector2 v; v.x = x; v.y = y; return v; }
        static string F(float value) { return value.ToString("R"); }

        void FixedUpdate()
        {
            if (steps == 0)
            {
                floater = GameObject.Find("Floater").GetComponent<Rigidbody2D>();
                jumper = GameObject.Find("Jumper").GetComponent<Rigidbody2D>();
                rider = GameObject.Find("Rider").GetComponent<Rigidbody2D>();
                pool = GameObject.Find("Pool").GetComponent<BuoyancyEffector2D>();
                foreach (Rigidbody2D body in new Rigidbody2D[] { floater, jumper, rider })
                    body.bodyType = RigidbodyType2D.Dynamic;
                jumper.velocity = V(0, 12);
                GameObject.Find("Belt").GetComponent<SurfaceEffector2D>().speed = 3.0f;
            }
            if (steps == 300)
                pool.flowAngle = 0.0f;

            RaycastHit2D hit = Physics2D.Raycast(V(0, 20), V(0, -1));
            if (hit.collider != null && hit.collider.name == "Ledge")
                ++rayOnLedge;
            Collider2D[] found = Physics2D.OverlapCircleAll(V(0.2f, 3.0f), 0.1f, -1, float.NegativeInfinity, float.PositiveInfinity);
            foreach (Collider2D c in found)
                if (c.name == "Floater")
                    ++circleOnFloater;

            if (steps > 0 && steps % 100 == 0)
            {
                Debug.Log("PoolDriver steps " + steps +
                          " floater " + F(floater.position.x) + " " + F(floater.position.y) + " " + F(floater.velocity.x) +
                          " jumper " + F(jumper.position.y) +
                          " rider " + F(rider.velocity.x) +
                          " ray " + (hit.collider != null ? hit.collider.name : "none") + " " + F(hit.point.y) +
                          " circle " + found.Length +
                          " counts " + rayOnLedge + " " + circleOnFloater);
            }
            ++steps;
        }
    }
}
