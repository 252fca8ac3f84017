using TavloEngine;

namespace PlayerScripts
{
    // Says where its body stands after 100, 200 and 300 world steps, to the float's last digit. A
    // script's fixed update runs before the step's world step: its call k sees k - 1 steps.
    public class Effector2DReporter : MonoBehaviour
    {
        int calls;

        void FixedUpdate()
        {
            int steps = calls++;
            if (steps == 0 || steps % 100 != 0 || steps > 300)
                return;
            Vector2 p = GetComponent<Rigidbody2D>().position;
            Debug.Log("Effector2DReporter " + name + " steps " + steps + " x " + p.x.ToString("R") + " y " + p.y.ToString("R"));
        }
    }
}
