// Player script of the windowed navigation game: each agent finds its destination by a query of the
// walkable surface, walks there, and says every frame where the crowd has it.
using TavloEngine;
using TavloEngine.AI;

namespace PlayerScripts
{
    // "Seeker" casts a ray over the surface 15 east of where it stands and goes to where the ray
    // stops ("Seeker ray <bool> at <x> <y> <z>"); any other agent samples the surface nearest to
    // the point 20.5 east of its start within 5 and goes there ("<name> sample <bool> at <x> <y>
    // <z>"). Then "<name> accepted <bool>", and every frame "<name> frame <n> at <x> <y> <z>": the
    // agent's simulated position (nextPosition), not its transform's.
    public class NavViewWalker : MonoBehaviour
    {
        NavMeshAgent m_Agent;

        static string At(Vector3 p)
        {
            return string.Format("{0:F4} {1:F4} {2:F4}", p.x, p.y, p.z);
        }

        void Start()
        {
            m_Agent = GetComponent<NavMeshAgent>();
            if (m_Agent == null)
            {
                Debug.Log(name + " has no agent");
                return;
            }
            Vector3 p = transform.position;
            NavMeshHit hit;
            bool found;
            if (name == "Seeker")
            {
                found = NavMesh.Raycast(p, p + new Vector3(15.0f, 0.0f, 0.0f), out hit, NavMesh.AllAreas);
                Debug.Log(name + " ray " + found + " at " + At(hit.position));
            }
            else
            {
                found = NavMesh.SamplePosition(p + new Vector3(20.5f, 0.0f, 0.0f), out hit, 5.0f, NavMesh.AllAreas);
                Debug.Log(name + " sample " + found + " at " + At(hit.position));
            }
            Debug.Log(name + " accepted " + m_Agent.SetDestination(hit.position));
        }

        void Update()
        {
            if (m_Agent != null)
                Debug.Log(name + " frame " + Time.frameCount + " at " + At(m_Agent.nextPosition));
        }
    }
}
