// Player script of the moved-link game: the link follows its ends by itself, and its end is moved
// 0.6 along z at frame 5 (past the connection's radius of 0.5); the agent, sent across the gap at
// frame 10, says where it last stood on the link and when it arrived.
using TavloEngine;
using TavloEngine.AI;

namespace PlayerScripts
{
    public class NavLinkMover : MonoBehaviour
    {
        OffMeshLink m_Link;
        NavMeshAgent m_Agent;
        int m_Frames;
        bool m_WasOn;
        bool m_Arrived;
        Vector3 m_LastOn;
        Vector3 m_Target;

        void Start()
        {
            m_Link = GetComponent<OffMeshLink>();
            if (m_Link != null)
                m_Link.autoUpdatePositions = true;
            m_Agent = GetComponent<NavMeshAgent>();
        }

        void Update()
        {
            ++m_Frames;
            if (m_Link != null)
            {
                if (m_Frames == 5)
                {
                    Transform end = m_Link.endTransform;
                    end.position = end.position + new Vector3(0.0f, 0.0f, 0.6f);
                    Debug.Log(name + " end moved to " + end.position.z.ToString("F2"));
                }
                return;
            }
            if (m_Agent == null)
                return;
            if (m_Frames == 10)
            {
                m_Target = new Vector3(17.0f, 0.0f, 6.1f);
                Debug.Log(name + " accepted " + m_Agent.SetDestination(m_Target));
            }
            Vector3 p = transform.position;
            if (m_Agent.isOnOffMeshLink)
            {
                m_WasOn = true;
                m_LastOn = p;
            }
            float dx = p.x - m_Target.x, dz = p.z - m_Target.z;
            if (m_Frames > 10 && !m_Arrived && System.Math.Sqrt(dx * dx + dz * dz) < 0.1)
            {
                m_Arrived = true;
                Debug.Log(name + " arrived at frame " + m_Frames + " on the link " + m_WasOn + " last on it at " +
                          m_LastOn.x.ToString("F2") + " " + m_LastOn.z.ToString("F2"));
            }
        }
    }
}
