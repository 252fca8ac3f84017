// Player script of the two-room game: the walker loads the second room's scene over the first,
// walks into the second room and back, unloads that scene and asks for the far room again. It logs
// the walkable area, the scene count, its path and where it stands at each step, and ends the game
// once it has stopped there.
using TavloEngine;
using TavloEngine.AI;
using TavloEngine.SceneManagement;

namespace PlayerScripts
{
    public class NavRoomsDriver : MonoBehaviour
    {
        static readonly Vector3 Far = new Vector3(17.5f, 0.0f, 2.5f);
        static readonly Vector3 Home = new Vector3(2.5f, 0.0f, 2.5f);
        NavMeshAgent m_Agent;
        AsyncOperation m_Scene;
        int m_Step;
        int m_Frames;

        static string Describe(Vector3 p) { return p.x.ToString("F2") + " " + p.y.ToString("F2") + " " + p.z.ToString("F2"); }

        static float Area()
        {
            NavMeshTriangulation surface = NavMesh.CalculateTriangulation();
            double sum = 0;
            for (int t = 0; t + 2 < surface.indices.Length; t += 3)
            {
                Vector3 a = surface.vertices[surface.indices[t]], b = surface.vertices[surface.indices[t + 1]],
                        c = surface.vertices[surface.indices[t + 2]];
                sum += 0.5 * Vector3.Cross(b - a, c - a).magnitude;
            }
            return (float)sum;
        }

        // The same question without the agent: from home to the far point.
        static string PathToFar()
        {
            NavMeshPath path = new NavMeshPath();
            NavMesh.CalculatePath(Home, Far, NavMesh.AllAreas, path);
            Vector3[] corners = path.corners;
            return path.status + " last corner " + (corners.Length > 0 ? Describe(corners[corners.Length - 1]) : "none");
        }

        // Stopped within 0.1 of the target.
        bool StoppedAt(Vector3 target)
        {
            Vector3 p = transform.position;
            float dx = p.x - target.x, dz = p.z - target.z;
            return System.Math.Sqrt(dx * dx + dz * dz) < 0.1 && m_Agent.velocity.magnitude < 0.001f;
        }

        void Say(string what)
        {
            Debug.Log("Rooms frame " + m_Frames + " " + what);
        }

        void Start()
        {
            m_Agent = GetComponent<NavMeshAgent>();
            Say("one room: scenes " + SceneManager.sceneCount + " area " + Area().ToString("F2") + " path " + PathToFar());
            m_Scene = SceneManager.LoadSceneAsync("RoomTwo", 1);
        }

        void Update()
        {
            ++m_Frames;
            switch (m_Step)
            {
            case 0:
                if (m_Scene == null || !m_Scene.isDone)
                    return;
                Say("two rooms: scenes " + SceneManager.sceneCount + " area " + Area().ToString("F2") + " path " + PathToFar() +
                    " destination accepted " + m_Agent.SetDestination(Far));
                m_Step = 1;
                return;
            case 1:
                if (m_Agent.pathPending)
                    return;
                Say("walking: status " + m_Agent.pathStatus + " end " + Describe(m_Agent.pathEndPosition));
                m_Step = 2;
                return;
            case 2:
                if (transform.position.x > 10.0f && transform.position.x < 10.5f)
                    Say("crossing at " + Describe(transform.position));
                if (!StoppedAt(Far))
                    return;
                Say("in room two at " + Describe(transform.position) + " destination accepted " + m_Agent.SetDestination(Home));
                m_Step = 3;
                return;
            case 3:
                if (!StoppedAt(Home))
                    return;
                Say("back in room one at " + Describe(transform.position));
                m_Scene = SceneManager.UnloadSceneAsync("RoomTwo");
                m_Step = 4;
                return;
            case 4:
                if (m_Scene == null || !m_Scene.isDone)
                    return;
                Say("one room again: scenes " + SceneManager.sceneCount + " area " + Area().ToString("F2") + " path " +
                    PathToFar() + " destination accepted " + m_Agent.SetDestination(Far));
                m_Step = 5;
                return;
            case 5:
                if (m_Agent.pathPending)
                    return;
                Say("after the unload: status " + m_Agent.pathStatus + " end " + Describe(m_Agent.pathEndPosition));
                m_Step = 6;
                return;
            case 6:
                if (!StoppedAt(m_Agent.pathEndPosition))
                    return;
                Say("stopped at " + Describe(transform.position));
                m_Step = 7;
                Application.Quit();
                return;
            }
        }
    }
}
