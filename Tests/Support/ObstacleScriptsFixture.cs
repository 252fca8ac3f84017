// Player scripts of the obstacle script game: a wall of an obstacle that a script resizes with
// hostile sizes and then switches off, and a walker bound through it.
using TavloEngine;
using TavloEngine.AI;

namespace PlayerScripts
{
    // On the obstacle: in frame 100 sets a negative size and then one of NaN, saying what it reads
    // back after each; in frame 150 sets the size back and disables the obstacle. On the agent: walks
    // east to x = 18, says where it stands in frame 140 and when it arrives.
    public class ObstacleScriptDriver : MonoBehaviour
    {
        NavMeshAgent m_Agent;
        NavMeshObstacle m_Obstacle;
        Vector3 m_Target;
        int m_Frames;
        bool m_Walking;

        static string Describe(Vector3 p) { return p.x.ToString("F2") + " " + p.y.ToString("F2") + " " + p.z.ToString("F2"); }

        void Start()
        {
            m_Obstacle = GetComponent<NavMeshObstacle>();
            if (m_Obstacle != null)
            {
                m_Obstacle.velocity = new Vector3(0.0f, 0.0f, 0.25f);
                Debug.Log(name + " size " + Describe(m_Obstacle.size) + " velocity " + Describe(m_Obstacle.velocity));
                return;
            }
            m_Agent = GetComponent<NavMeshAgent>();
            m_Target = transform.position;
            m_Target.x = 18.0f;
            m_Walking = m_Agent.SetDestination(m_Target);
        }

        void Update()
        {
            ++m_Frames;
            if (m_Obstacle != null)
            {
                if (m_Frames == 100)
                {
                    Vector3 keep = m_Obstacle.size;
                    m_Obstacle.size = new Vector3(-2.0f, -2.0f, -2.0f);
                    Debug.Log(name + " negative size reads " + Describe(m_Obstacle.size));
                    m_Obstacle.size = new Vector3(float.NaN, 1.0f, float.NaN);
                    Debug.Log(name + " NaN size reads " + Describe(m_Obstacle.size));
                    m_Obstacle.velocity = new Vector3(float.NaN, 0.0f, 0.0f);
                    Debug.Log(name + " NaN velocity reads " + Describe(m_Obstacle.velocity));
                    m_Obstacle.size = keep;
                }
                if (m_Frames == 150)
                {
                    m_Obstacle.enabled = false;
                    Debug.Log(name + " disabled");
                }
                return;
            }
            if (!m_Walking)
                return;
            Vector3 p = transform.position;
            if (float.IsNaN(p.x) || float.IsNaN(p.z))
            {
                Debug.Log(name + " position is NaN in frame " + m_Frames);
                m_Walking = false;
                return;
            }
            if (m_Frames == 140)
                Debug.Log(name + " at frame 140 x " + p.x.ToString("F2"));
            float dx = p.x - m_Target.x, dz = p.z - m_Target.z;
            if (System.Math.Sqrt(dx * dx + dz * dz) < 0.1)
            {
                Debug.Log(name + " arrived at frame " + m_Frames);
                m_Walking = false;
            }
        }
    }
}
