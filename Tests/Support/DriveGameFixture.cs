// Scripts of the drive game (see SampleGameDriveWriter.h): the terrain's probe casts rays on it,
// the car's driver plays a fixed input sequence on its wheels, the gate reports its hinge's angle
// and the walker walks into the wall.
using TavloEngine;
using TavloEngine.AI;
using TavloEngine.Audio;
using TavloEngine.SceneManagement;

namespace PlayerScripts
{
    // The scripts' step-by-step lines (a car's position each step, a walker's, the dust's...), which
    // the tests read: written only when DRIVE_TRACE is 1, so that a game played shows its events
    // and not a line every frame.
    public static class DriveTrace
    {
        static readonly bool s_On = System.Environment.GetEnvironmentVariable("DRIVE_TRACE") == "1";

        public static void Log(string line)
        {
            if (s_On)
                Debug.Log(line);
        }
    }

    public class DriveTerrainProbe : MonoBehaviour
    {
        int m_Steps;

        void FixedUpdate()
        {
            if (++m_Steps != 2)
                return;
            // The hills' tops, the slope's middle and the trees.
            float[] places = { 24.0f, 100.0f, 104.0f, 96.0f, 64.0f, 40.0f, 64.0f, 108.8f, 51.2f, 115.2f };
            for (int i = 0; i + 1 < places.Length; i += 2)
            {
                Vector3 from;
                from.x = places[i];
                from.y = 50.0f;
                from.z = places[i + 1];
                Vector3 down;
                down.x = 0.0f;
                down.y = -1.0f;
                down.z = 0.0f;
                RaycastHit hit;
                string met = Physics.Raycast(from, down, out hit) ? hit.collider.name + " at " + hit.point.y.ToString("F4") : "nothing at 0.0";
                Debug.Log("Drive ray at " + from.x.ToString("F1") + " " + from.z.ToString("F1") + " meets " + met);
            }
            GameObject sun = GameObject.Find("Sun");
            Light light = sun != null ? sun.GetComponent<Light>() : null;
            if (light != null)
                Debug.Log("Drive sun " + light.type + " " + light.shadows);
        }
    }

    // Plays the fixed input sequence, or with DRIVE_KEYS=1 the keys: W or Up throttle, S or Down
    // brake, Left and Right steer the front wheels. Driven by the keys, it says so each step
    // ("Drive keys step <n> throttle <b> brake <b> steer <degrees>") and once braked to rest after
    // a drive ("Drive car braked to rest at step <n>") ends the game.
    public class DriveCarDriver : MonoBehaviour
    {
        const float ThrottleTorque = 500.0f;
        const float ThrottleSeconds = 7.0f;
        const float BrakeTorque = 3000.0f;
        const float SteerDegrees = 20.0f;
        WheelCollider[] m_Wheels;
        Rigidbody m_Body;
        int m_Steps;
        bool m_Keys;
        bool m_Driven;
        bool m_Rested;

        void Start()
        {
            m_Wheels = new WheelCollider[transform.childCount];
            for (int i = 0; i < m_Wheels.Length; ++i)
                m_Wheels[i] = transform.GetChild(i).GetComponent<WheelCollider>();
            m_Body = GetComponent<Rigidbody>();
            m_Keys = System.Environment.GetEnvironmentVariable("DRIVE_KEYS") == "1";
        }

        void FixedUpdate()
        {
            if (m_Wheels == null || m_Body == null)
                return;
            bool throttle = m_Steps * 0.02f < ThrottleSeconds, brake = !throttle;
            float steer = 0.0f;
            if (m_Keys)
            {
                throttle = Input.GetKey(KeyCode.UpArrow) || Input.GetKey(KeyCode.W);
                brake = Input.GetKey(KeyCode.DownArrow) || Input.GetKey(KeyCode.S);
                steer = ((Input.GetKey(KeyCode.RightArrow) ? 1.0f : 0.0f) - (Input.GetKey(KeyCode.LeftArrow) ? 1.0f : 0.0f)) *
                        SteerDegrees;
                DriveTrace.Log("Drive keys step " + m_Steps + " throttle " + throttle + " brake " + brake + " steer " +
                          steer.ToString("F1"));
            }
            foreach (WheelCollider wheel in m_Wheels)
            {
                if (wheel == null)
                    continue;
                bool rear = wheel.name.StartsWith("Rear");
                wheel.motorTorque = throttle && rear ? ThrottleTorque : 0.0f;
                wheel.brakeTorque = brake ? BrakeTorque : 0.0f;
                wheel.steerAngle = rear ? 0.0f : steer;
            }
            float speed = m_Body.velocity.magnitude;
            m_Driven = m_Driven || speed > 1.0f;
            if (m_Keys && m_Driven && brake && !m_Rested && speed < 1e-3f)
            {
                m_Rested = true;
                Debug.Log("Drive car braked to rest at step " + m_Steps);
                Application.Quit();
            }
            Vector3 p = transform.position;
            DriveTrace.Log("Drive car step " + m_Steps + " pos (" + p.x.ToString("F4") + ", " + p.y.ToString("F4") + ", " +
                      p.z.ToString("F4") + ") speed " + m_Body.velocity.magnitude.ToString("F4"));
            ++m_Steps;
        }
    }

    // At the end of the lap (the car at rest after its brakes came on) posts the lap's time as JSON
    // to the high-score server of DRIVE_SCORES_URL and keeps the table it answers with in the
    // player's preferences, saying what it kept from the run before.
    public class DriveLapRecorder : MonoBehaviour
    {
        const string Key = "DriveScores";
        Rigidbody m_Body;
        WWW m_Post;
        int m_Steps;
        bool m_Posted;
        string[] m_Rows = { "no laps yet" };
        GUIStyle m_Table;

        void Start()
        {
            m_Body = GetComponent<Rigidbody>();
            string kept = PlayerPrefs.GetString(Key, "none");
            Debug.Log("Drive scores kept " + kept);
            if (kept != "none")
                m_Rows = Rows(kept);
        }

        // "<driver> <lap>" for each entry of the server's table, in its order.
        static string[] Rows(string table)
        {
            var rows = new System.Collections.Generic.List<string>();
            for (int at = table.IndexOf("\"driver\":\""); at >= 0 && rows.Count < 8;
                 at = table.IndexOf("\"driver\":\"", at + 1))
            {
                int nameStart = at + 10, nameEnd = table.IndexOf('"', nameStart);
                int lapAt = nameEnd > 0 ? table.IndexOf("\"lap\":", nameEnd) : -1;
                if (lapAt < 0)
                    break;
                int lapEnd = lapAt + 6;
                while (lapEnd < table.Length && (char.IsDigit(table[lapEnd]) || table[lapEnd] == '.'))
                    ++lapEnd;
                rows.Add(table.Substring(nameStart, nameEnd - nameStart) + " " + table.Substring(lapAt + 6, lapEnd - lapAt - 6));
            }
            return rows.Count > 0 ? rows.ToArray() : new string[] { "no laps yet" };
        }

        // The lap table in the top left corner: a slate panel, a row of white text for each lap.
        void OnGUI()
        {
            if (m_Table == null)
            {
                Texture2D slate = new Texture2D(2, 2);
                Color colour;
                colour.r = 0.2f;
                colour.g = 0.25f;
                colour.b = 0.3f;
                colour.a = 1.0f;
                for (int y = 0; y < 2; ++y)
                    for (int x = 0; x < 2; ++x)
                        slate.SetPixel(x, y, colour);
                slate.Apply();
                m_Table = new GUIStyle();
                m_Table.normal.background = slate;
                Color white;
                white.r = white.g = white.b = white.a = 1.0f;
                m_Table.normal.textColor = white;
            }
            GUI.Label(Place(0, m_Rows.Length + 1), "", m_Table);
            GUI.Label(Place(0, 1), "Best laps", m_Table);
            for (int i = 0; i < m_Rows.Length; ++i)
                GUI.Label(Place(i + 1, 1), m_Rows[i], m_Table);
        }

        static Rect Place(int row, int rows)
        {
            Rect rect;
            rect.m_XMin = 8;
            rect.m_YMin = 8 + 20 * row;
            rect.m_Width = 150;
            rect.m_Height = 20 * rows;
            return rect;
        }

        void FixedUpdate()
        {
            ++m_Steps;
            if (m_Posted || m_Body == null || m_Steps * 0.02f < 7.5f || m_Body.velocity.magnitude > 1e-3f)
                return;
            m_Posted = true;
            string lap = (m_Steps * 0.02f).ToString("F2");
            Debug.Log("Drive lap time " + lap);
            string url = System.Environment.GetEnvironmentVariable("DRIVE_SCORES_URL");
            if (string.IsNullOrEmpty(url))
                return;
            var headers = new System.Collections.Generic.Dictionary<string, string>();
            headers["Content-Type"] = "application/json";
            m_Post = new WWW(url, System.Text.Encoding.UTF8.GetBytes("{\"driver\":\"drive\",\"lap\":" + lap + "}"), headers);
        }

        void Update()
        {
            if (m_Post == null || !m_Post.isDone)
                return;
            if (m_Post.error != null)
            {
                Debug.Log("Drive scores no connection");
                m_Rows = new string[] { "no connection" };
            }
            else
            {
                m_Rows = Rows(m_Post.text);
                PlayerPrefs.SetString(Key, m_Post.text);
                PlayerPrefs.Save();
                Debug.Log("Drive scores table " + m_Post.text);
            }
            m_Post = null;
        }
    }

    public class DriveGateProbe : MonoBehaviour
    {
        int m_Steps;

        void FixedUpdate()
        {
            HingeJoint hinge = GetComponent<HingeJoint>();
            if (hinge != null)
                DriveTrace.Log("Drive gate step " + m_Steps + " angle " + hinge.angle.ToString("F2"));
            ++m_Steps;
        }
    }

    public class DriveChainProbe : MonoBehaviour
    {
        const int ReportStep = 300;
        Vector3 m_Start;
        int m_Steps;

        void Start()
        {
            m_Start = transform.position;
        }

        void FixedUpdate()
        {
            if (++m_Steps != ReportStep)
                return;
            Vector3 p = transform.position;
            float dx = p.x - m_Start.x, dz = p.z - m_Start.z;
            DriveTrace.Log("Drive chain " + name + " sags " + (m_Start.y - p.y).ToString("F4") + " drifts " +
                      ((float)System.Math.Sqrt(dx * dx + dz * dz)).ToString("F4"));
        }
    }

    // The breeze: calm at first, blowing from RiseStep, turned from +x to +z at TurnStep.
    public class DriveBreeze : MonoBehaviour
    {
        const int RiseStep = 100;
        const int TurnStep = 250;
        int m_Steps;

        void FixedUpdate()
        {
            ++m_Steps;
            WindZone zone = GetComponent<WindZone>();
            if (m_Steps == RiseStep)
                zone.windMain = 1.0f;
            if (m_Steps == TurnStep)
                transform.rotation = new Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
        }
    }

    // Cloth does not read wind zones: the flag takes the breeze's as its external acceleration each
    // step, and says where the sheet reaches (its mean along x and z, its lowest point).
    public class DriveFlag : MonoBehaviour
    {
        const float WindScale = 25.0f;
        WindZone m_Breeze;
        int m_Steps;

        void Start()
        {
            GameObject breeze = GameObject.Find("Breeze");
            m_Breeze = breeze != null ? breeze.GetComponent<WindZone>() : null;
        }

        void FixedUpdate()
        {
            Cloth cloth = GetComponent<Cloth>();
            if (cloth == null)
                return;
            if (m_Breeze != null)
                cloth.externalAcceleration =
                    m_Breeze.transform.TransformDirection(new Vector3(0.0f, 0.0f, 1.0f)) * (m_Breeze.windMain * WindScale);
            Vector3[] vertices = cloth.vertices;
            float x = 0.0f, z = 0.0f, lowest = 0.0f;
            foreach (Vector3 v in vertices)
            {
                x += v.x;
                z += v.z;
                lowest = System.Math.Min(lowest, v.y);
            }
            float n = System.Math.Max(1, vertices.Length);
            DriveTrace.Log("Drive flag step " + m_Steps + " reach " + (x / n).ToString("F4") + " " + (z / n).ToString("F4") +
                           " lowest " + lowest.ToString("F4"));
            ++m_Steps;
        }
    }

    // Loads the radar's scene over the game's at start and says once when it is in.
    public class DriveOverlayLoader : MonoBehaviour
    {
        AsyncOperation m_Loading;
        bool m_Told;

        void Start()
        {
            m_Loading = SceneManager.LoadSceneAsync("Overlay2D", 1);
        }

        void Update()
        {
            if (m_Told || m_Loading == null || !m_Loading.isDone)
                return;
            m_Told = true;
            Debug.Log("Drive overlay loaded with " + SceneManager.sceneCount + " scenes");
        }
    }

    // The car's progress up the road, across the radar.
    public class DriveRadarBlip : MonoBehaviour
    {
        const float HalfWidth = 4.0f;
        const float RoadLength = 64.0f;
        Transform m_Car;
        Vector2 m_Middle;
        int m_Steps;

        void Start()
        {
            GameObject car = GameObject.Find("Car");
            m_Car = car != null ? car.transform : null;
            m_Middle.x = 0.0f;
            m_Middle.y = transform.position.y;
        }

        void FixedUpdate()
        {
            Rigidbody2D body = GetComponent<Rigidbody2D>();
            if (m_Car == null || body == null)
                return;
            float progress = System.Math.Max(0.0f, System.Math.Min(1.0f, m_Car.position.z / RoadLength));
            Vector2 to = m_Middle;
            to.x = -HalfWidth + 2.0f * HalfWidth * progress;
            body.MovePosition(to);
            DriveTrace.Log("Drive radar step " + m_Steps + " blip " + body.position.x.ToString("F4"));
            ++m_Steps;
        }
    }

    public class DriveRadarDot : MonoBehaviour
    {
        const float RadarY = -500.0f;
        int m_Steps;

        void FixedUpdate()
        {
            DriveTrace.Log("Drive radar " + name + " step " + m_Steps + " y " + (transform.position.y - RadarY).ToString("F4"));
            ++m_Steps;
        }
    }

    public class DriveFollower : MonoBehaviour
    {
        int m_Frames;
        Transform m_Walker;

        void Start()
        {
            GameObject walker = GameObject.Find("Walker");
            m_Walker = walker != null ? walker.transform : null;
        }

        void Update()
        {
            NavMeshAgent agent = GetComponent<NavMeshAgent>();
            if (agent == null || m_Walker == null)
                return;
            agent.SetDestination(m_Walker.position);
            if (m_Frames == 50 && name == "Follower1")
            {
                // Along the middle of the walkway, through where the planter stands.
                Vector3 from = transform.position, to = transform.position;
                from.x = 4.0f;
                from.z = 8.0f;
                to.x = 19.0f;
                to.z = 8.0f;
                NavMeshHit hit;
                bool blocked = NavMesh.Raycast(from, to, out hit, -1);
                Debug.Log("Drive walkway ray blocked " + blocked + " at " + hit.position.x.ToString("F4"));
            }
            Vector3 p = transform.position;
            DriveTrace.Log("Drive follower " + name + " frame " + m_Frames + " x " + p.x.ToString("F4") + " z " +
                      p.z.ToString("F4"));
            ++m_Frames;
        }
    }

    public class DriveWalker : MonoBehaviour
    {
        int m_Steps;

        void FixedUpdate()
        {
            CharacterController controller = GetComponent<CharacterController>();
            if (controller == null)
                return;
            Vector3 speed;
            speed.x = 2.0f;
            speed.y = 0.0f;
            speed.z = 0.0f;
            bool grounded = controller.SimpleMove(speed);
            DriveTrace.Log("Drive " + (name == "Walker" ? "walker" : name) + " step " + m_Steps + " x " + transform.position.x.ToString("F4") + " y " +
                      transform.position.y.ToString("F4") + " grounded " + grounded);
            ++m_Steps;
        }
    }

    // Dust from each rear wheel while it slips: one particle a step from the wheel's "Dust"; and
    // its skid mark, the wheel's "Skid" trail, drawn while it slips.
    public class DriveDust : MonoBehaviour
    {
        const float Slip = 0.3f;
        WheelCollider[] m_Wheels = new WheelCollider[2];
        ParticleSystem[] m_Dust = new ParticleSystem[2];
        TrailRenderer[] m_Skids = new TrailRenderer[2];
        ParticleSystem.Particle[] m_Particles = new ParticleSystem.Particle[1000];
        int m_Steps;

        void Start()
        {
            string[] names = { "RearLeft", "RearRight" };
            for (int i = 0; i < 2; ++i)
            {
                Transform wheel = transform.Find(names[i]);
                m_Wheels[i] = wheel != null ? wheel.GetComponent<WheelCollider>() : null;
                Transform dust = wheel != null ? wheel.Find("Dust") : null;
                m_Dust[i] = dust != null ? dust.GetComponent<ParticleSystem>() : null;
                Transform skid = wheel != null ? wheel.Find("Skid") : null;
                m_Skids[i] = skid != null ? skid.GetComponent<TrailRenderer>() : null;
            }
        }

        // Its road rises along z from 20 to 60 by 4.
        static float Road(float z)
        {
            return z <= 20.0f ? 0.0f : z >= 60.0f ? 4.0f : 4.0f * (z - 20.0f) / 40.0f;
        }

        void FixedUpdate()
        {
            string slips = "", alive = "", skids = "";
            float lowest = float.MaxValue;
            for (int i = 0; i < 2; ++i)
            {
                if (m_Wheels[i] == null || m_Dust[i] == null)
                    return;
                WheelHit hit;
                float slip = m_Wheels[i].GetGroundHit(out hit) ? hit.forwardSlip : 0.0f;
                if (System.Math.Abs(slip) > Slip)
                    m_Dust[i].Emit(1);
                if (m_Skids[i] != null)
                {
                    // A new skid starts a new mark: a trail turned on again would join it to the last.
                    bool skidding = System.Math.Abs(slip) > Slip;
                    if (skidding && !m_Skids[i].enabled)
                        m_Skids[i].Clear();
                    m_Skids[i].enabled = skidding;
                    Bounds marks = m_Skids[i].bounds;
                    skids += " " + (marks.center.z - marks.extents.z).ToString("F4") + " " +
                             (marks.center.z + marks.extents.z).ToString("F4");
                }
                int count = m_Dust[i].GetParticles(m_Particles);
                for (int p = 0; p < count; ++p)
                    lowest = System.Math.Min(lowest, m_Particles[p].position.y - Road(m_Particles[p].position.z));
                slips += " " + slip.ToString("F4");
                alive += " " + count;
            }
            DriveTrace.Log("Drive dust step " + m_Steps + " slip" + slips + " alive" + alive + " lowest " +
                      (lowest == float.MaxValue ? 0.0f : lowest).ToString("F4"));
            DriveTrace.Log("Drive skid step " + m_Steps + " marks" + skids);
            ++m_Steps;
        }
    }

    // The walker's figure: the blend tree's "Mix" from the walker's speed over the ground (idle at
    // rest, the full stride at its walking speed), and the lean the Animator posed it with.
    public class DriveWalkerFigure : MonoBehaviour
    {
        const float WalkSpeed = 2.0f;
        CharacterController m_Walker;
        Animator m_Animator;
        float m_Speed;
        float m_Mix;
        int m_Frames;

        void Start()
        {
            m_Walker = transform.parent != null ? transform.parent.GetComponent<CharacterController>() : null;
            m_Animator = GetComponent<Animator>();
        }

        void Update()
        {
            if (m_Walker == null || m_Animator == null)
                return;
            Vector3 v = m_Walker.velocity;
            m_Speed = (float)System.Math.Sqrt(v.x * v.x + v.z * v.z);
            m_Mix = System.Math.Min(m_Speed / WalkSpeed, 1.0f);
            m_Animator.SetFloat("Mix", m_Mix);
        }

        void LateUpdate()
        {
            if (m_Walker == null || m_Animator == null)
                return;
            Quaternion q = transform.localRotation;
            double lean = 2.0 * System.Math.Atan2(-q.z, q.w) * 180.0 / System.Math.PI;
            DriveTrace.Log("Drive figure frame " + m_Frames + " speed " + m_Speed.ToString("F4") + " mix " +
                      m_Mix.ToString("F4") + " lean " + lean.ToString("F4"));
            ++m_Frames;
        }
    }

    // The minimap: this camera looks down on the road into a render texture of its own, drawn in
    // the view's top right corner over the game while it is not paused.
    public class DriveMinimap : MonoBehaviour
    {
        const int Size = 128;
        const int Inset = 4;
        const int Top = 16;
        RenderTexture m_Map;
        GUIContent m_Content;
        GUIStyle m_Style;

        void Start()
        {
            Camera camera = GetComponent<Camera>();
            if (camera == null)
                return;
            m_Map = new RenderTexture(Size, Size, 16);
            camera.targetTexture = m_Map;
            m_Content = new GUIContent(m_Map);
            m_Style = new GUIStyle();
        }

        void OnGUI()
        {
            if (m_Map == null || Time.timeScale == 0.0f)
                return;
            Rect rect;
            rect.m_XMin = Screen.width - Size - Inset;
            rect.m_YMin = Top;
            rect.m_Width = Size;
            rect.m_Height = Size;
            GUI.Label(rect, m_Content, m_Style);
        }
    }

    // The engine's pitch follows the rear wheels' turns.
    public class DriveEngineSound : MonoBehaviour
    {
        const float PitchRpm = 300.0f;
        const float MaxPitch = 3.0f;
        WheelCollider m_Wheel;
        AudioSource m_Source;
        int m_Steps;

        void Start()
        {
            Transform wheel = transform.Find("RearLeft");
            m_Wheel = wheel != null ? wheel.GetComponent<WheelCollider>() : null;
            m_Source = GetComponent<AudioSource>();
        }

        void FixedUpdate()
        {
            if (m_Wheel == null || m_Source == null)
                return;
            float pitch = (float)System.Math.Min(1.0 + System.Math.Abs(m_Wheel.rpm) / PitchRpm, MaxPitch);
            m_Source.pitch = pitch;
            DriveTrace.Log("Drive engine step " + m_Steps + " pitch " + pitch.ToString("F4"));
            ++m_Steps;
        }
    }

    // Escape (or the frame DRIVE_PAUSE_FRAME names) pauses the game: time stands still and the mixer
    // goes over to its quiet snapshot; the menu's Resume takes both back, its Quit ends the game and
    // its toggle switches the sound. Over the game it shows the lap table the preferences keep.
    public class DrivePauseMenu : MonoBehaviour
    {
        const float Transition = 0.1f;
        AudioMixer m_Mixer;
        bool m_Paused;
        bool m_Sound = true;
        int m_PauseFrame = -1;
        int m_Frames;
        GUIStyle m_Panel, m_Button;

        static GUIStyle Solid(float r, float g, float b)
        {
            Texture2D texture = new Texture2D(2, 2);
            Color colour;
            colour.r = r;
            colour.g = g;
            colour.b = b;
            colour.a = 1.0f;
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 2; ++x)
                    texture.SetPixel(x, y, colour);
            texture.Apply();
            GUIStyle style = new GUIStyle();
            style.normal.background = texture;
            style.hover.background = texture;
            style.active.background = texture;
            return style;
        }

        void Start()
        {
            string at = System.Environment.GetEnvironmentVariable("DRIVE_PAUSE_FRAME");
            if (!string.IsNullOrEmpty(at))
                int.TryParse(at, out m_PauseFrame);
            GameObject car = GameObject.Find("Car");
            AudioSource engine = car != null ? car.GetComponent<AudioSource>() : null;
            AudioMixerGroup group = engine != null ? engine.outputAudioMixerGroup : null;
            m_Mixer = group != null ? group.audioMixer : null;
            // The menu's panel in slate with white text, its buttons in amber with black.
            m_Panel = Solid(0.2f, 0.25f, 0.3f);
            Color white;
            white.r = white.g = white.b = white.a = 1.0f;
            m_Panel.normal.textColor = white;
            m_Button = Solid(1.0f, 0.75f, 0.1f);
        }

        void Update()
        {
            ++m_Frames;
            if (!m_Paused && (Input.GetKeyDown(KeyCode.Escape) || m_Frames == m_PauseFrame))
                SetPaused(true);
        }

        void SetPaused(bool paused)
        {
            m_Paused = paused;
            Time.timeScale = paused ? 0.0f : 1.0f;
            AudioMixerSnapshot snapshot = m_Mixer != null ? m_Mixer.FindSnapshot(paused ? "Quiet" : "Snapshot") : null;
            if (snapshot != null)
                snapshot.TransitionTo(Transition);
            Debug.Log((paused ? "Drive paused at frame " : "Drive resumed at frame ") + Time.frameCount);
        }

        static Rect At(float x, float y, float width, float height)
        {
            Rect rect;
            rect.m_XMin = Screen.width / 2 + x;
            rect.m_YMin = Screen.height / 2 + y;
            rect.m_Width = width;
            rect.m_Height = height;
            return rect;
        }

        void OnGUI()
        {
            if (!m_Paused)
                return;
            GUI.Label(At(-80, -80, 160, 160), "Paused", m_Panel);
            if (GUI.Button(At(-60, -40, 120, 30), "Resume", m_Button))
                SetPaused(false);
            if (GUI.Button(At(-60, 0, 120, 30), "Quit", m_Button))
                Application.Quit();
            bool sound = GUI.Toggle(At(-60, 40, 120, 20), m_Sound, m_Sound ? "Sound on" : "Sound off", m_Panel);
            if (sound != m_Sound)
            {
                m_Sound = sound;
                AudioListener.volume = sound ? 1.0f : 0.0f;
                Debug.Log("Drive sound " + (sound ? "on" : "off") + " at frame " + Time.frameCount);
            }
        }
    }
}
