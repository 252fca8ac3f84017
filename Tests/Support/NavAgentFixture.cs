// Player scripts of the agent script game: agents without automatic braking or rotation updates
// that say each frame what they steer by.
using TavloEngine;
using TavloEngine.AI;

namespace PlayerScripts
{
    // Switches automatic braking and rotation updates off, asks for the point 18 east of where it
    // starts and logs, once a frame while the path is not pending: the frame, the position, the
    // desired velocity, the steering target, the end of the path, the path status, the speed and the
    // rotation. Says once when it first comes within 0.1 of the destination.
    public class NavAgentDriver : MonoBehaviour
    {
        NavMeshAgent m_Agent;
        Vector3 m_Target;
        int m_Frames;
        bool m_Arrived;

        static string Describe(Vector3 p) { return p.x.ToString("F2") + " " + p.y.ToString("F2") + " " + p.z.ToString("F2"); }

        void Start()
        {
            m_Agent = GetComponent<NavMeshAgent>();
            m_Agent.autoBraking = false;
            m_Agent.updateRotation = false;
            m_Target = transform.position;
            m_Target.x += 18.0f;
            bool accepted = m_Agent.SetDestination(m_Target);
            Debug.Log(name + " braking " + m_Agent.autoBraking + " rotation updates " + m_Agent.updateRotation +
                      " destination accepted " + accepted);
        }

        void Update()
        {
            ++m_Frames;
            if (m_Agent.pathPending)
                return;
            Vector3 p = transform.position;
            Quaternion r = transform.rotation;
            Debug.Log(name + " frame " + m_Frames + " at " + p.x.ToString("F4") + " desired " + Describe(m_Agent.desiredVelocity) +
                      " steer " + Describe(m_Agent.steeringTarget) + " end " + Describe(m_Agent.pathEndPosition) +
                      " status " + m_Agent.pathStatus + " speed " + m_Agent.velocity.magnitude.ToString("F2") +
                      " rotation " + r.y.ToString("F3") + " " + r.w.ToString("F3"));
            float dx = p.x - m_Target.x, dz = p.z - m_Target.z;
            if (!m_Arrived && System.Math.Sqrt(dx * dx + dz * dz) < 0.1)
            {
                m_Arrived = true;
                Debug.Log(name + " reached the destination at speed " + m_Agent.velocity.magnitude.ToString("F2"));
            }
        }
    }
}
