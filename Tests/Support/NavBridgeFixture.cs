// Player scripts of the bridge game: an agent that crosses the bridge and, every few frames, says
// where it stands and where the nearest edge of the walkable surface is.
using TavloEngine;
using TavloEngine.AI;

namespace PlayerScripts
{
    // Asks for the point 17 east of where it starts. Every 4th frame while the path is not pending
    // it logs "<name> frame <n> at <x> <y> <z>", then the nearest edge from that position as
    // NavMesh.FindClosestEdge finds it ("<name> edge <n> found <bool> distance <d> normal <x> <y>
    // <z> at <x> <y> <z>") and as its agent's own FindClosestEdge does ("<name> own edge <n> ...").
    // Says once when it first comes within 0.1 of the destination.
    public class NavBridgeCrosser : MonoBehaviour
    {
        NavMeshAgent m_Agent;
        int m_Frames;
        bool m_Arrived;

        static string Edge(bool found, NavMeshHit hit)
        {
            Vector3 n = hit.normal, at = hit.position;
            return string.Format("found {0} distance {1:F4} normal {2:F4} {3:F4} {4:F4} at {5:F4} {6:F4} {7:F4}", found,
                hit.distance, n.x, n.y, n.z, at.x, at.y, at.z);
        }

        void Start()
        {
            m_Agent = GetComponent<NavMeshAgent>();
            if (m_Agent != null)
                Debug.Log(name + " accepted " + m_Agent.SetDestination(transform.position + new Vector3(17.0f, 0.0f, 0.0f)));
        }

        void Update()
        {
            ++m_Frames;
            if (m_Agent == null || m_Agent.pathPending)
                return;
            Vector3 p = transform.position;
            if (m_Frames % 4 == 0)
            {
                Debug.Log(string.Format("{0} frame {1} at {2:F4} {3:F4} {4:F4}", name, m_Frames, p.x, p.y, p.z));
                NavMeshHit hit;
                Debug.Log(name + " edge " + m_Frames + " " + Edge(NavMesh.FindClosestEdge(p, out hit, NavMesh.AllAreas), hit));
                Debug.Log(name + " own edge " + m_Frames + " " + Edge(m_Agent.FindClosestEdge(out hit), hit));
            }
            Vector3 left = m_Agent.destination - p;
            left.y = 0.0f;
            if (!m_Arrived && left.magnitude < 0.1f)
            {
                m_Arrived = true;
                Debug.Log(name + " arrived at frame " + m_Frames);
            }
        }
    }
}
