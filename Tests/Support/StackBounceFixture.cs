using TavloEngine;

namespace PlayerScripts
{
    // The stack and bounce game's reporter. On "Ball" it gives the collider a material of
    // bounciness 0.5 and says how high the body's bottom rises after its first bounce; on every
    // body it says where it stands after 1000 world steps, to the float's last digit. A script's
    // fixed update runs before the step's world step: its call k sees k - 1 steps.
    public class StackBounceReporter : MonoBehaviour
    {
        int calls;
        bool rising;
        bool reported;
        float peak;

        void Awake()
        {
            if (name != "Ball")
                return;
            PhysicsMaterial2D half = new PhysicsMaterial2D("Half");
            half.bounciness = 0.5f;
            GetComponent<Collider2D>().sharedMaterial = half;
        }

        void FixedUpdate()
        {
            int steps = calls++;
            Rigidbody2D body = GetComponent<Rigidbody2D>();
            if (name == "Ball" && !reported)
            {
                float bottom = body.position.y - 0.25f;
                if (body.velocity.y > 0.0f)
                {
                    rising = true;
                    if (bottom > peak)
                        peak = bottom;
                }
                else if (rising)
                {
                    Debug.Log("StackBounceReporter Ball peak " + peak.ToString("R"));
                    reported = true;
                }
            }
            if (steps != 1000)
                return;
            Vector2 p = body.position;
            Debug.Log("StackBounceReporter " + name + " steps 1000 x " + p.x.ToString("R") + " y " + p.y.ToString("R") +
                      " angle " + body.rotation.ToString("R"));
        }
    }
}
