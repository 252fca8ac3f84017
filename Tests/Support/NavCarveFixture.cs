// Player script of the carving game, on the crate and on both agents. The crate moves into door A at
// frame 20 and back aside at frame 80; at frames 10, 40 and 120 it logs the mesh's walkable area and
// whether the far room can be reached without door B, and at 40 also where the mesh puts points on
// the cut cells round the hole. Each agent sets out for the east end of the floor, logs where it
// stands every frame once its path is not pending and its path's corners at frame 60; one that
// stopped short of its target at the end of a partial path asks again every 10 frames.
using TavloEngine;
using TavloEngine.AI;

namespace PlayerScripts
{
    public class NavCarveGame : MonoBehaviour
    {
        const int DoorBArea = 3;
        const float TargetX = 21.5f;
        static readonly Vector3 InDoor = new Vector3(12.5f, Ground(12.5f, 2.5f) + 0.5f, 2.5f);
        static readonly Vector3 Aside = new Vector3(4.5f, Ground(4.5f, 2.6f) + 0.5f, 2.6f);
        NavMeshAgent m_Agent;
        NavMeshObstacle m_Crate;
        Vector3 m_Target;
        int m_Frames;

        // The plane under the floor's bumps.
        static float Ground(float x, float z) { return 0.05f * x + 0.02f * z; }

        static string F(float v) { return v.ToString("F4"); }

        static double Area()
        {
            NavMeshTriangulation surface = NavMesh.CalculateTriangulation();
            double sum = 0;
            for (int t = 0; t + 2 < surface.indices.Length; t += 3)
            {
                Vector3 a = surface.vertices[surface.indices[t]], b = surface.vertices[surface.indices[t + 1]],
                        c = surface.vertices[surface.indices[t + 2]];
                sum += 0.5 * Vector3.Cross(b - a, c - a).magnitude;
            }
            return sum;
        }

        static string PathWithoutDoorB()
        {
            NavMeshPath path = new NavMeshPath();
            Vector3 from = new Vector3(7.5f, Ground(7.5f, 3.5f), 3.5f), to = new Vector3(TargetX, Ground(TargetX, 3.5f), 3.5f);
            NavMesh.CalculatePath(from, to, ~(1 << DoorBArea), path);
            Vector3[] corners = path.corners;
            Vector3 last = corners.Length > 0 ? corners[corners.Length - 1] : Vector3.zero;
            return path.status + " to " + F(last.x) + " " + F(last.z);
        }

        // Where the mesh puts points on the cut cells round the hole in door A.
        static void LogGroundRoundTheHole()
        {
            float[] xs = { 11.2f, 11.3f, 11.45f, 13.55f, 13.7f, 13.85f };
            float[] zs = { 1.2f, 1.4f, 2.5f, 3.6f, 3.8f };
            string heights = "";
            foreach (float x in xs)
                foreach (float z in zs)
                {
                    NavMeshHit hit;
                    if (NavMesh.SamplePosition(new Vector3(x, Ground(x, z) + 0.1f, z), out hit, 0.5f, NavMesh.AllAreas))
                        heights += " " + F(hit.position.x) + " " + F(hit.position.y) + " " + F(hit.position.z);
                }
            Debug.Log("Crate ground round the hole" + heights);
        }

        void Start()
        {
            m_Crate = GetComponent<NavMeshObstacle>();
            if (m_Crate != null)
            {
                // Cut into the mesh a few frames after each move.
                m_Crate.carvingTimeToStationary = 0.1f;
                return;
            }
            m_Agent = GetComponent<NavMeshAgent>();
            if (m_Agent == null)
                return;
            if (name == "Waiter")
                m_Agent.areaMask = ~(1 << DoorBArea);
            m_Target = transform.position;
            m_Target.x = TargetX;
            m_Target.y = Ground(m_Target.x, m_Target.z);
            Debug.Log(name + " accepted " + m_Agent.SetDestination(m_Target));
        }

        void Update()
        {
            ++m_Frames;
            if (m_Crate != null)
            {
                if (m_Frames == 20)
                    transform.position = InDoor;
                if (m_Frames == 80)
                    transform.position = Aside;
                if (m_Frames == 10 || m_Frames == 40 || m_Frames == 120)
                    Debug.Log("Crate frame " + m_Frames + " area " + Area().ToString("F4") + " path " + PathWithoutDoorB());
                if (m_Frames == 40)
                    LogGroundRoundTheHole();
                return;
            }
            if (m_Agent == null || m_Agent.pathPending)
                return;
            Vector3 p = transform.position;
            Debug.Log(name + " frame " + m_Frames + " at " + F(p.x) + " " + F(p.y) + " " + F(p.z));
            if (m_Frames == 60)
            {
                string corners = "";
                foreach (Vector3 c in m_Agent.path.corners)
                    corners += " " + F(c.x) + " " + F(c.z);
                Debug.Log(name + " path at frame 60 " + m_Agent.pathStatus + corners);
            }
            // Stopped short of the target at the end of a partial path: it waits there and asks again.
            float dx = p.x - m_Target.x, dz = p.z - m_Target.z;
            if (!m_Agent.hasPath && m_Frames % 10 == 0 && System.Math.Sqrt(dx * dx + dz * dz) > 0.1)
                Debug.Log(name + " asks again at frame " + m_Frames + ": " + m_Agent.SetDestination(m_Target));
        }
    }
}
