using TavloEngine;

namespace PlayerScripts
{
    // Says where its body stands and what its joint reads after 50, 150 and 300 world steps, to the
    // float's last digit; a target joint's target moves 2 to the right after step 50. A script's
    // fixed update runs before the step's world step: its call k sees k - 1 steps.
    public class EdgeJointsReporter : MonoBehaviour
    {
        int calls;

        static string R(float value) { return value.ToString("R"); }

        void FixedUpdate()
        {
            int steps = calls++;
            TargetJoint2D seek = GetComponent<TargetJoint2D>();
            if (steps == 50 && seek != null)
            {
                Vector2 moved = seek.target;
                moved.x += 2.0f;
                seek.target = moved;
            }
            if (steps != 50 && steps != 150 && steps != 300)
                return;
            Vector2 p = GetComponent<Rigidbody2D>().position;
            string line = "EdgeJoints2D " + name + " steps " + steps + " x " + R(p.x) + " y " + R(p.y);
            HingeJoint2D hinge = GetComponent<HingeJoint2D>();
            if (hinge != null)
                line += " angle " + R(hinge.jointAngle);
            SliderJoint2D slider = GetComponent<SliderJoint2D>();
            if (slider != null)
                line += " translation " + R(slider.jointTranslation);
            Debug.Log(line);
        }
    }
}
