// Player scripts of the slope game: an agent that walks to a point and says where it stands each frame.
using TavloEngine;
using TavloEngine.AI;

namespace PlayerScripts
{
    // Asks for the point 19 east of where it starts and logs, once a frame while the path is not
    // pending, the frame, the position and whether the agent is on an off-mesh link; says once when
    // it first comes within 0.1 of the destination.
    public class NavSlopeWalker : MonoBehaviour
    {
        NavMeshAgent m_Agent;
        Vector3 m_Target;
        int m_Frames;
        bool m_Arrived;

        void Start()
        {
            m_Agent = GetComponent<NavMeshAgent>();
            if (m_Agent == null)
                return;
            m_Target = transform.position;
            m_Target.x += 19.0f;
            Debug.Log(name + " accepted " + m_Agent.SetDestination(m_Target));
        }

        void Update()
        {
            ++m_Frames;
            if (m_Agent == null || m_Agent.pathPending)
                return;
            Vector3 p = transform.position;
            Debug.Log(name + " frame " + m_Frames + " at " + p.x.ToString("F4") + " " + p.y.ToString("F4") + " " +
                      p.z.ToString("F4") + " link " + m_Agent.isOnOffMeshLink);
            float dx = p.x - m_Target.x, dz = p.z - m_Target.z;
            if (!m_Arrived && System.Math.Sqrt(dx * dx + dz * dz) < 0.1)
            {
                m_Arrived = true;
                Debug.Log(name + " arrived at frame " + m_Frames);
            }
        }
    }
}
