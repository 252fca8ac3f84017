// Player scripts of the navigation games: walkers on paths, around obstacles, over links and through corridors.
using TavloEngine;
using TavloEngine.AI;

namespace PlayerScripts
{
    // Walks its agent to the mirror image of its start across the wall of the navigation game (one
    // unit thick about x = 10.5, a door where z is within 1 of 5). Says once what its agent was loaded with, once when it
    // stands within the stopping distance of its target (the frame and the distance), and each time
    // it steps into the wall. The first walker pauses the game (time scale 0) from its frame 20 to
    // its frame 30 and says where it stood at both.
    public class NavWalker : MonoBehaviour
    {
        NavMeshAgent m_Agent;
        Vector3 m_Target;
        int m_Frames;
        bool m_Arrived;
        bool m_InWall;

        void Start()
        {
            m_Agent = GetComponent<NavMeshAgent>();
            m_Target = transform.position;
            m_Target.x = 21.0f - m_Target.x;
            bool accepted = m_Agent.SetDestination(m_Target);
            Debug.Log(name + " agent speed " + m_Agent.speed.ToString("F2") + " stopping " + m_Agent.stoppingDistance.ToString("F2") + " accepted " + accepted);
        }

        void Update()
        {
            ++m_Frames;
            Vector3 p = transform.position;
            float dx = p.x - m_Target.x, dz = p.z - m_Target.z;
            float distance = (float)System.Math.Sqrt(dx * dx + dz * dz);
            if (!m_Arrived && distance <= m_Agent.stoppingDistance + 0.02f)
            {
                m_Arrived = true;
                Debug.Log(name + " arrived at frame " + m_Frames + " distance " + distance.ToString("F3") + " stopping " + m_Agent.stoppingDistance.ToString("F2"));
            }
            bool inWall = p.x > 10.01f && p.x < 10.99f && (p.z < 3.99f || p.z > 6.01f);
            if (inWall && !m_InWall)
                Debug.Log(name + " stepped into the wall at " + p.x.ToString("F2") + " " + p.z.ToString("F2"));
            m_InWall = inWall;
            if (name == "Walker0" && (m_Frames == 20 || m_Frames == 30))
            {
                Debug.Log(name + " paused at frame " + m_Frames + " at " + p.x.ToString("F4") + " " + p.z.ToString("F4"));
                Time.timeScale = m_Frames == 20 ? 0.0f : 1.0f;
            }
            if (m_Frames == 100 || m_Frames == 400)
            {
                Vector3 v = m_Agent.velocity;
                float speed = (float)System.Math.Sqrt(v.x * v.x + v.z * v.z);
                Debug.Log(name + " frame " + m_Frames + " at " + p.x.ToString("F2") + " " + p.y.ToString("F2") + " " + p.z.ToString("F2") + " speed " + speed.ToString("F2"));
            }
        }
    }

    // Plays one part of the navigation path game by its object's name (mud: area 3 over x 8-13,
    // z 0-8). "Wader" and "Avoider" set their own mud cost (1 and 10), calculate a path across the
    // field and hand it to their agents; "Planner" makes mud dear for the whole project and hands over
    // the path the navigation mesh calculates; the walkers say whether they set foot in the mud and
    // when they arrive. "Copier" reads its agent's path and drops it; "Mover" moves by offsets, east
    // then far west; "Warper" warps onto the mesh, off it and back. Everyone turns quickly.
    public class NavPathWalker : MonoBehaviour
    {
        NavMeshAgent m_Agent;
        Vector3 m_Target;
        int m_Frames;
        bool m_Walking;
        bool m_InMud;

        static Vector3 V(float x, float y, float z)
        {
            Vector3 v;
            v.x = x;
            v.y = y;
            v.z = z;
            return v;
        }

        static string Describe(Vector3 p) { return p.x.ToString("F2") + " " + p.y.ToString("F2") + " " + p.z.ToString("F2"); }

        string DescribePath(NavMeshPath path)
        {
            Vector3[] corners = path.corners;
            float highest = 0.0f;
            foreach (Vector3 corner in corners)
                highest = System.Math.Max(highest, corner.z);
            return "status " + path.status + " corners " + corners.Length + " last " +
                   (corners.Length > 0 ? Describe(corners[corners.Length - 1]) : "none") + " highest z " + highest.ToString("F2");
        }

        void Start()
        {
            m_Agent = GetComponent<NavMeshAgent>();
            m_Target = transform.position;
            m_Target.x = 19.0f;
            // Quick to turn: an agent overshoots a corner by speed squared over twice its acceleration.
            m_Agent.acceleration = 100.0f;
            if (name == "Wader" || name == "Avoider")
            {
                m_Agent.SetAreaCost(3, name == "Wader" ? 1.0f : 10.0f);
                NavMeshPath path = new NavMeshPath();
                bool found = m_Agent.CalculatePath(m_Target, path);
                Debug.Log(name + " found " + found + " " + DescribePath(path) + " mud cost " + m_Agent.GetAreaCost(3).ToString("F1"));
                Debug.Log(name + " set path " + m_Agent.SetPath(path));
                m_Walking = true;
            }
            else if (name == "Planner")
            {
                NavMesh.SetAreaCost(3, 10.0f);
                Debug.Log(name + " project mud cost " + NavMesh.GetAreaCost(3).ToString("F1") + " agent mud cost " +
                          m_Agent.GetAreaCost(3).ToString("F1") + " areas Walkable " + NavMesh.GetAreaFromName("Walkable") +
                          " Jump " + NavMesh.GetAreaFromName("Jump") + " Sand " + NavMesh.GetAreaFromName("Sand"));
                NavMeshPath path = new NavMeshPath();
                bool found = NavMesh.CalculatePath(transform.position, m_Target, NavMesh.AllAreas, path);
                Debug.Log(name + " found " + found + " " + DescribePath(path));
                m_Agent.path = path;
                Debug.Log(name + " has path " + m_Agent.hasPath + " status " + m_Agent.pathStatus);
                m_Walking = true;
            }
            else if (name == "Copier")
            {
                m_Target.x = 8.0f;
                m_Agent.SetDestination(m_Target);
            }
        }

        void Update()
        {
            ++m_Frames;
            Vector3 p = transform.position;
            if (m_Walking)
            {
                bool inMud = p.x > 8.3f && p.x < 12.7f && p.z < 7.7f; // a radius clear of the mud's edge
                if (inMud && !m_InMud)
                    Debug.Log(name + " set foot in the mud at " + Describe(p));
                m_InMud = inMud;
                float dx = p.x - m_Target.x, dz = p.z - m_Target.z;
                if (System.Math.Sqrt(dx * dx + dz * dz) < 0.1)
                {
                    Debug.Log(name + " arrived at frame " + m_Frames);
                    m_Walking = false;
                }
            }
            if (name == "Copier" && m_Frames == 5)
            {
                NavMeshPath path = m_Agent.path;
                Debug.Log(name + " copied " + DescribePath(path) + " has path " + m_Agent.hasPath);
                m_Agent.ResetPath();
                Debug.Log(name + " reset: has path " + m_Agent.hasPath + " status " + m_Agent.pathStatus + " path " + m_Agent.path.status);
            }
            if (name == "Copier" && (m_Frames == 10 || m_Frames == 100))
                Debug.Log(name + " frame " + m_Frames + " at " + Describe(p));
            if (name == "Mover")
            {
                if (m_Frames <= 60)
                    m_Agent.Move(V(0.05f, 0.0f, 0.0f));
                else if (m_Frames <= 200)
                    m_Agent.Move(V(-0.1f, 0.0f, 0.0f));
                if (m_Frames == 60 || m_Frames == 200)
                    Debug.Log(name + " frame " + m_Frames + " at " + Describe(transform.position));
            }
            if (name == "Warper" && m_Frames == 5)
            {
                Debug.Log(name + " warp on " + m_Agent.Warp(V(15.0f, 0.0f, 10.5f)) + " at " + Describe(transform.position) + " on mesh " + m_Agent.isOnNavMesh);
                Debug.Log(name + " warp off " + m_Agent.Warp(V(100.0f, 0.0f, 100.0f)) + " at " + Describe(transform.position) + " on mesh " + m_Agent.isOnNavMesh);
                Debug.Log(name + " warp back " + m_Agent.Warp(V(18.0f, 0.0f, 14.5f)) + " at " + Describe(transform.position) + " on mesh " + m_Agent.isOnNavMesh);
            }
        }
    }

    // Plays one part of the navigation obstacle game by its object's name. An obstacle says what it
    // was loaded with and, in frame 400, moves far away. Agents walk east to x = 18 and say when they
    // arrive, and if they ever stand inside the block (x 10-11, z 2.5-8.5) while it is there; "Late"
    // sets off only in frame 450 and says where it crosses the block's line.
    public class NavObstacleWalker : MonoBehaviour
    {
        NavMeshAgent m_Agent;
        NavMeshObstacle m_Obstacle;
        Vector3 m_Target;
        int m_Frames;
        bool m_Walking;
        bool m_Inside;
        bool m_Crossed;

        static string Describe(Vector3 p) { return p.x.ToString("F2") + " " + p.y.ToString("F2") + " " + p.z.ToString("F2"); }

        void Start()
        {
            m_Obstacle = GetComponent<NavMeshObstacle>();
            if (m_Obstacle != null)
            {
                Debug.Log(name + " obstacle carving " + m_Obstacle.carving + " shape " + m_Obstacle.shape + " size " +
                          Describe(m_Obstacle.size) + " centre " + Describe(m_Obstacle.center) + " only stationary " +
                          m_Obstacle.carveOnlyStationary);
                return;
            }
            m_Agent = GetComponent<NavMeshAgent>();
            m_Target = transform.position;
            m_Target.x = 18.0f;
            if (name != "Late")
                m_Walking = m_Agent.SetDestination(m_Target);
        }

        void Update()
        {
            ++m_Frames;
            if (m_Obstacle != null)
            {
                if (m_Frames == 400)
                {
                    Vector3 away = transform.position;
                    away.z = 40.0f;
                    transform.position = away;
                    Debug.Log(name + " moved away");
                }
                return;
            }
            if (name == "Late" && m_Frames == 450)
                m_Walking = m_Agent.SetDestination(m_Target);
            if (!m_Walking)
                return;
            Vector3 p = transform.position;
            bool inside = p.x > 10.0f && p.x < 11.0f && p.z > 2.5f && p.z < 8.5f;
            if (inside && !m_Inside && m_Frames <= 400)
                Debug.Log(name + " entered the block at " + Describe(p) + " in frame " + m_Frames);
            m_Inside = inside;
            if (name == "Late" && !m_Crossed && p.x > 10.5f)
            {
                m_Crossed = true;
                Debug.Log(name + " crossed the block's line at z " + p.z.ToString("F2"));
            }
            float dx = p.x - m_Target.x, dz = p.z - m_Target.z;
            if (System.Math.Sqrt(dx * dx + dz * dz) < 0.1)
            {
                Debug.Log(name + " arrived at frame " + m_Frames);
                m_Walking = false;
            }
        }
    }

    // In the off-mesh link game: a link says once what it was loaded with and in which frames it is
    // occupied; an agent walks to the mirror image of its start across the gap (x 10-11) and says in
    // which frames it is on the link, when it arrives, and if it ever stands over the gap off the link.
    public class NavJumper : MonoBehaviour
    {
        NavMeshAgent m_Agent;
        OffMeshLink m_Link;
        Vector3 m_Target;
        int m_Frames;
        int m_FirstOn = -1;
        int m_LastOn = -1;
        bool m_Arrived;

        void Start()
        {
            m_Link = GetComponent<OffMeshLink>();
            if (m_Link != null)
            {
                Debug.Log(name + " link from " + m_Link.startTransform.name + " to " + m_Link.endTransform.name +
                          " activated " + m_Link.activated + " both ways " + m_Link.biDirectional + " area " + m_Link.area);
                return;
            }
            m_Agent = GetComponent<NavMeshAgent>();
            if (m_Agent == null)
                return;
            m_Target = transform.position;
            m_Target.x = 21.0f - m_Target.x;
            Debug.Log(name + " accepted " + m_Agent.SetDestination(m_Target));
        }

        void Update()
        {
            ++m_Frames;
            if (m_Link != null)
            {
                if (m_Link.occupied)
                {
                    m_FirstOn = m_FirstOn < 0 ? m_Frames : m_FirstOn;
                    m_LastOn = m_Frames;
                }
                if (m_Frames == 500)
                    Debug.Log(name + " occupied from frame " + m_FirstOn + " to " + m_LastOn);
                return;
            }
            if (m_Agent == null)
                return;
            Vector3 p = transform.position;
            bool onLink = m_Agent.isOnOffMeshLink;
            if (onLink)
            {
                m_FirstOn = m_FirstOn < 0 ? m_Frames : m_FirstOn;
                m_LastOn = m_Frames;
            }
            else if (p.x > 10.01f && p.x < 10.99f)
                Debug.Log(name + " stood over the gap off the link at " + p.x.ToString("F2"));
            float dx = p.x - m_Target.x, dz = p.z - m_Target.z;
            if (!m_Arrived && System.Math.Sqrt(dx * dx + dz * dz) < 0.1)
            {
                m_Arrived = true;
                Debug.Log(name + " arrived at frame " + m_Frames + " on the link from frame " + m_FirstOn + " to " + m_LastOn);
            }
        }
    }

    // Asks its agent the navigation queries of a mud field (mud is area 3 from x 8): its base offset
    // in frame 2, a ray that may not enter the mud and the closest edge in frame 3, then, bound
    // across the mud, where its path first enters the mud in frame 6.
    public class NavQueryProbe : MonoBehaviour
    {
        NavMeshAgent m_Agent;
        int m_Frames;

        void Start()
        {
            m_Agent = GetComponent<NavMeshAgent>();
            m_Agent.baseOffset = 1.5f;
        }

        static string Describe(bool result, NavMeshHit hit)
        {
            return result + " hit " + hit.hit + " at " + hit.position.x.ToString("F2") + " " + hit.position.z.ToString("F2") +
                   " distance " + hit.distance.ToString("F2") + " mask " + hit.mask;
        }

        void Update()
        {
            ++m_Frames;
            Vector3 p = transform.position;
            Vector3 target = p;
            target.x = 19.0f;
            target.y = 0.0f;
            if (m_Frames == 2)
                Debug.Log(name + " offset " + m_Agent.baseOffset.ToString("F2") + " height " + p.y.ToString("F2"));
            if (m_Frames == 3)
            {
                NavMeshHit hit;
                m_Agent.areaMask = ~(1 << 3);
                bool blocked = m_Agent.Raycast(target, out hit);
                Debug.Log(name + " ray " + Describe(blocked, hit));
                m_Agent.areaMask = ~0;
                blocked = m_Agent.Raycast(target, out hit);
                Debug.Log(name + " open ray " + Describe(blocked, hit));
                blocked = m_Agent.FindClosestEdge(out hit);
                Debug.Log(name + " closest edge " + Describe(blocked, hit));
                m_Agent.SetDestination(target);
            }
            if (m_Frames == 6)
            {
                NavMeshHit hit;
                bool blocked = m_Agent.SamplePathPosition(~(1 << 3), 100.0f, out hit);
                Debug.Log(name + " path sample " + Describe(blocked, hit) + " from " + p.x.ToString("F2"));
            }
        }
    }

    // On agents: logs the link ahead in frame 2, and the link it crosses in its first frame on it,
    // which it switches off there and on again in the next frame.
    public class NavLinkReporter : MonoBehaviour
    {
        NavMeshAgent m_Agent;
        int m_Frames;
        int m_OnLink;

        static string Describe(OffMeshLinkData data)
        {
            return "valid " + data.valid + " activated " + data.activated + " from " + data.startPos.x.ToString("F2") +
                   " to " + data.endPos.x.ToString("F2");
        }

        void Start()
        {
            m_Agent = GetComponent<NavMeshAgent>();
            if (m_Agent == null)
                return;
            Vector3 target = transform.position;
            target.x = 21.0f - target.x;
            m_Agent.SetDestination(target);
        }

        void Update()
        {
            if (m_Agent == null)
                return;
            ++m_Frames;
            if (m_Frames == 2)
                Debug.Log(name + " next link " + Describe(m_Agent.nextOffMeshLinkData) + " current " + m_Agent.currentOffMeshLinkData.valid);
            if (!m_Agent.isOnOffMeshLink)
                return;
            ++m_OnLink;
            if (m_OnLink == 1)
            {
                Debug.Log(name + " on link " + Describe(m_Agent.currentOffMeshLinkData));
                m_Agent.ActivateCurrentOffMeshLink(false);
                Debug.Log(name + " switched off " + Describe(m_Agent.currentOffMeshLinkData));
            }
            if (m_OnLink == 2)
            {
                m_Agent.ActivateCurrentOffMeshLink(true);
                Debug.Log(name + " switched on " + Describe(m_Agent.currentOffMeshLinkData));
            }
        }
    }

    // Crosses the steering game's floor (two rooms, x 0-8 and 22-30, joined by a corridor x 8-22,
    // z 5-9) to the point mirrored through its middle, (30 - x, 14 - z), so that agents from both rooms
    // meet in the corridor. Says when it arrives within its stopping distance, when it stands outside
    // the corridor between the rooms, and when it comes nearer than 0.4 (the radius the steering game's
    // agents are given, half the distance two of them keep) to another steerer; in frame 900, where it
    // stands, how near it ever came to another and in how many frames it was in touch with one
    // (nearer than 0.81).
    public class NavSteerer : MonoBehaviour
    {
        static System.Collections.Generic.List<NavSteerer> s_Steerers = new System.Collections.Generic.List<NavSteerer>();
        NavMeshAgent m_Agent;
        Vector3 m_Target;
        int m_Frames;
        bool m_Arrived;
        bool m_Outside;
        bool m_Overlapped;
        float m_Closest = 1000.0f;
        int m_TouchingFrames;

        void Start()
        {
            m_Agent = GetComponent<NavMeshAgent>();
            Vector3 p = transform.position;
            m_Target = new Vector3(30.0f - p.x, p.y, 14.0f - p.z);
            // All ten set off together: every search fits in the first frame's budget.
            if (s_Steerers.Count == 0)
            {
                int before = NavMesh.pathfindingIterationsPerFrame;
                NavMesh.pathfindingIterationsPerFrame = 5000;
                Debug.Log("Path budget " + NavMesh.pathfindingIterationsPerFrame + " was " + before);
            }
            s_Steerers.Add(this);
            Debug.Log(name + " accepted " + m_Agent.SetDestination(m_Target));
        }

        void Update()
        {
            ++m_Frames;
            Vector3 p = transform.position;
            float dx = p.x - m_Target.x, dz = p.z - m_Target.z;
            float distance = (float)System.Math.Sqrt(dx * dx + dz * dz);
            if (!m_Arrived && distance <= m_Agent.stoppingDistance + 0.05f)
            {
                m_Arrived = true;
                Debug.Log(name + " arrived at frame " + m_Frames + " distance " + distance.ToString("F3"));
            }
            bool outside = p.x > 8.01f && p.x < 21.99f && (p.z < 4.99f || p.z > 9.01f);
            if (outside && !m_Outside)
                Debug.Log(name + " left the corridor at " + p.x.ToString("F2") + " " + p.z.ToString("F2"));
            m_Outside = outside;
            bool touching = false;
            foreach (NavSteerer other in s_Steerers)
            {
                if (other == this)
                    continue;
                Vector3 q = other.transform.position;
                float ox = p.x - q.x, oz = p.z - q.z;
                m_Closest = System.Math.Min(m_Closest, (float)System.Math.Sqrt(ox * ox + oz * oz));
                touching |= ox * ox + oz * oz < 0.81f * 0.81f;
                if (!m_Overlapped && ox * ox + oz * oz < 0.4f * 0.4f)
                {
                    m_Overlapped = true;
                    Debug.Log(name + " overlapped " + other.name + " at frame " + m_Frames);
                }
            }
            if (touching)
                ++m_TouchingFrames;
            if (m_Frames == 900)
                Debug.Log(name + " frame 900 at " + p.x.ToString("F2") + " " + p.z.ToString("F2") + " closest " + m_Closest.ToString("F2") + " touching " + m_TouchingFrames + " frames");
        }
    }

    // Walks its character controller along +x at 2 a second with SimpleMove in every fixed update
    // for 400 of them, saying where it stands and whether it is grounded each time, and the first
    // touch of each collider.
    public class CorridorWalker : MonoBehaviour
    {
        int m_Steps;
        System.Collections.Generic.List<string> m_Touched = new System.Collections.Generic.List<string>();

        void FixedUpdate()
        {
            if (++m_Steps > 400)
                return;
            Vector3 speed;
            speed.x = 2.0f;
            speed.y = 0.0f;
            speed.z = 0.0f;
            bool grounded = GetComponent<CharacterController>().SimpleMove(speed);
            Debug.Log("CorridorWalker step " + m_Steps + " x " + transform.position.x.ToString("F3") + " y " +
                      transform.position.y.ToString("F3") + " grounded " + grounded + " " +
                      GetComponent<CharacterController>().isGrounded);
        }

        void OnControllerColliderHit(ControllerColliderHit hit)
        {
            if (m_Touched.Contains(hit.collider.name))
                return;
            m_Touched.Add(hit.collider.name);
            Debug.Log("CorridorWalker touched " + hit.collider.name + " at step " + m_Steps);
        }
    }
}
