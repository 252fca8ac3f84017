using TavloEngine;

namespace PlayerScripts
{
    // The car says where it stands after 100 and 600 world steps; the bullet is fired at 200 m a
    // second at its first fixed update and says where it is after each of the first 10 steps and
    // after 600. A script's fixed update runs before the step's world step: its call k sees k - 1
    // steps.
    public class CapsuleCarReporter : MonoBehaviour
    {
        int calls;

        static string R(float value) { return value.ToString("R"); }

        void FixedUpdate()
        {
            int steps = calls++;
            Rigidbody2D body = GetComponent<Rigidbody2D>();
            bool bullet = name == "Bullet";
            if (bullet && steps == 0)
            {
                Vector2 fired;
                fired.x = 200.0f;
                fired.y = 0.0f;
                body.velocity = fired;
            }
            bool report = bullet ? (steps >= 1 && steps <= 10) || steps == 600 : steps == 100 || steps == 600;
            if (!report)
                return;
            Vector2 p = body.position;
            Debug.Log("CapsuleCar " + name + " steps " + steps + " x " + R(p.x) + " y " + R(p.y));
        }
    }
}
