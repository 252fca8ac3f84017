// Scripts of the joints game: a pendulum that says its hinge angle every fixed step, a crate
// pushed by a constant force that says its speed against force times time over mass, the last
// link of a chain that says where it hangs, and a box whose script pulls it ever harder from the
// fixed joint that holds it until the joint breaks.
using TavloEngine;

namespace PlayerScripts
{
    public class PendulumProbe : MonoBehaviour
    {
        int m_Steps;

        void FixedUpdate()
        {
            ++m_Steps;
            HingeJoint hinge = GetComponent<HingeJoint>();
            Debug.Log(name + " step " + m_Steps + " angle " + hinge.angle.ToString("F2"));
        }
    }

    public class CrateProbe : MonoBehaviour
    {
        // The constant force the game's crate carries, along x.
        const float kForce = 2.0f;
        int m_Steps;

        void FixedUpdate()
        {
            // The constant force comes before the scripts in a step: this one sees the pushes of
            // the steps before it.
            if (++m_Steps % 10 != 0)
                return;
            Rigidbody body = GetComponent<Rigidbody>();
            float expected = kForce * (m_Steps - 1) * Time.fixedDeltaTime / body.mass;
            Debug.Log(name + " step " + m_Steps + " speed " + body.velocity.magnitude.ToString("F4") + " expected " +
                      expected.ToString("F4") + " along x " + (body.velocity.x > 0.99f * body.velocity.magnitude));
        }
    }

    public class ChainProbe : MonoBehaviour
    {
        int m_Steps;

        void FixedUpdate()
        {
            if (++m_Steps != 100)
                return;
            Vector3 p = transform.position;
            Debug.Log(name + " hangs at " + p.x.ToString("F2") + " " + p.y.ToString("F2") + " " + p.z.ToString("F2"));
        }
    }

    public class BreakPuller : MonoBehaviour
    {
        int m_Steps;
        float m_Pull;

        void FixedUpdate()
        {
            ++m_Steps;
            m_Pull = 5.0f * m_Steps;
            if (GetComponent<FixedJoint>() != null)
                GetComponent<Rigidbody>().AddForce(0.0f, -m_Pull, 0.0f);
        }

        void OnJointBreak(float breakForce)
        {
            Debug.Log(name + " OnJointBreak at step " + m_Steps + " pull " + m_Pull.ToString("F0") + " above " +
                      breakForce.ToString("F0"));
        }
    }
}
