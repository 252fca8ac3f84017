// Player scripts of the 2D physics games: collisions, casts, joints and bodies driven from script.
using TavloEngine;
using TavloEngine.AI;

namespace PlayerScripts
{
    // Says what its 2D collisions bring: each enter and exit with the contacts, the normal and the
    // other side, how many stays came, and where the object stands.
    public class CollisionReporter : MonoBehaviour
    {
        int stays;
        int frames;
        int lastStayFrame = -1;

        void OnCollisionEnter2D(Collision2D collision)
        {
            ContactPoint2D[] contacts = collision.contacts;
            Vector2 n = contacts.Length > 0 ? contacts[0].normal : new Vector2();
            Debug.Log(name + " enter " + collision.gameObject.name + " contacts " + contacts.Length + " normal " +
                      n.x.ToString("F3") + " " + n.y.ToString("F3") + " receiver " + contacts[0].otherCollider.name +
                      " enabled " + collision.enabled);
        }

        void OnCollisionStay2D(Collision2D collision)
        {
            ++stays;
            lastStayFrame = frames;
        }

        void OnCollisionExit2D(Collision2D collision)
        {
            Debug.Log(name + " exit " + collision.gameObject.name);
        }

        void Update()
        {
            ++frames;
            if (frames % 50 == 0)
                Debug.Log(name + " frame " + frames + " y " + transform.position.y.ToString("F4") + " stays " + stays +
                          " last stay frame " + lastStayFrame);
        }
    }

    // Asks the 2D world on its third frame: a ray down onto the ground, a ray across every collider
    // in a row, a ray into the empty side, a 3D ray from the camera's side, and the collider under a
    // point; each answer on a line.
    public class Raycaster2D : MonoBehaviour
    {
        int frames;

        static Vector2 V(float x, float y) { Vector2 v; v.x = x; v.y = y; return v; }
        static string F(float value) { return value.ToString("F3"); }

        void Update()
        {
            if (++frames != 3)
                return;
            RaycastHit2D down = Physics2D.Raycast(V(0.0f, 5.0f), V(0.0f, -1.0f), 10.0f);
            Debug.Log("Raycaster2D down " + (down ? down.collider.name : "none") + " point " + F(down.point.x) + " " +
                      F(down.point.y) + " normal " + F(down.normal.x) + " " + F(down.normal.y) + " distance " +
                      F(down.distance) + " fraction " + F(down.fraction));
            RaycastHit2D[] across = Physics2D.RaycastAll(V(-8.0f, 0.0f), V(1.0f, 0.0f), 20.0f);
            string names = "";
            foreach (RaycastHit2D hit in across)
                names += " " + hit.collider.name + " " + F(hit.distance);
            Debug.Log("Raycaster2D across " + across.Length + names);
            RaycastHit2D miss = Physics2D.Raycast(V(0.0f, 5.0f), V(0.0f, 1.0f));
            Debug.Log("Raycaster2D up hit " + (bool)miss + " collider null " + (miss.collider == null));
            Ray ray;
            ray.m_Origin.x = 0.0f; ray.m_Origin.y = 0.0f; ray.m_Origin.z = -10.0f;
            ray.m_Direction.x = 0.0f; ray.m_Direction.y = 0.0f; ray.m_Direction.z = 1.0f;
            RaycastHit2D picked = Physics2D.GetRayIntersection(ray);
            Debug.Log("Raycaster2D picked " + (picked ? picked.collider.name : "none") + " distance " + F(picked.distance));
            Collider2D under = Physics2D.OverlapPoint(V(7.0f, 0.2f));
            Collider2D[] around = Physics2D.OverlapCircleAll(V(6.0f, 0.0f), 1.2f, Physics2D.AllLayers,
                                                             float.NegativeInfinity, float.PositiveInfinity);
            Debug.Log("Raycaster2D under " + (under != null ? under.name : "none") + " around " + around.Length);
            RaycastHit2D swept = Physics2D.CircleCast(V(0.0f, 3.0f), 0.5f, V(0.0f, -1.0f), 10.0f);
            Debug.Log("Raycaster2D circle cast " + (swept ? swept.collider.name : "none") + " centroid y " +
                      swept.centroid.y.ToString("F1") + " point y " + swept.point.y.ToString("F2") + " normal y " +
                      swept.normal.y.ToString("F2"));
            RaycastHit2D[] boxes = Physics2D.BoxCastAll(V(-8.0f, 0.0f), V(0.5f, 0.5f), 0.0f, V(1.0f, 0.0f), 20.0f,
                                                        Physics2D.AllLayers, float.NegativeInfinity, float.PositiveInfinity);
            Debug.Log("Raycaster2D box cast " + boxes.Length + " first " + boxes[0].collider.name);
        }
    }

    // On its third frame casts its own collider and body right and down, runs a ray from its collider,
    // and asks the NonAlloc forms with arrays too short and null, saying what each found.
    public class ColliderCaster2D : MonoBehaviour
    {
        int frames;

        static Vector2 V(float x, float y) { Vector2 v; v.x = x; v.y = y; return v; }
        static string F(float value) { return value.ToString("F3"); }
        static string Names(RaycastHit2D[] hits, int count)
        {
            string names = "";
            for (int i = 0; i < count; ++i)
                names += " " + hits[i].collider.name + " " + F(hits[i].distance);
            return names;
        }

        void Update()
        {
            if (++frames != 3)
                return;
            Collider2D own = GetComponent<Collider2D>();
            RaycastHit2D[] hits = new RaycastHit2D[4];
            int count = own.Cast(V(1.0f, 0.0f), hits, 20.0f);
            Debug.Log("ColliderCaster2D collider cast " + count + Names(hits, count));
            count = GetComponent<Rigidbody2D>().Cast(V(0.0f, -1.0f), hits, 20.0f);
            Debug.Log("ColliderCaster2D body cast " + count + Names(hits, count));
            count = own.Raycast(V(1.0f, 0.0f), hits, 20.0f);
            Debug.Log("ColliderCaster2D collider ray " + count + Names(hits, count));
            RaycastHit2D[] one = new RaycastHit2D[1];
            count = Physics2D.RaycastNonAlloc(V(-8.0f, 0.0f), V(1.0f, 0.0f), one, 20.0f, Physics2D.AllLayers,
                                              float.NegativeInfinity, float.PositiveInfinity);
            Debug.Log("ColliderCaster2D ray into one " + count + Names(one, count) + " into none " +
                      Physics2D.RaycastNonAlloc(V(-8.0f, 0.0f), V(1.0f, 0.0f), null));
            Collider2D[] three = new Collider2D[3];
            three[2] = own;
            count = Physics2D.OverlapCircleNonAlloc(V(7.0f, 0.0f), 0.2f, three, Physics2D.AllLayers,
                                                    float.NegativeInfinity, float.PositiveInfinity);
            Debug.Log("ColliderCaster2D overlap into three " + count + " " + three[0].name + " " +
                      (three[1] == null) + " " + three[2].name);
        }
    }

    // Says what its body met and, on its 50th frame, where it is.
    public class FallReporter2D : MonoBehaviour
    {
        int frames;

        void OnCollisionEnter2D(Collision2D collision)
        {
            Debug.Log("FallReporter2D " + name + " enter " + collision.gameObject.name);
        }

        void Update()
        {
            if (++frames == 50)
                Debug.Log("FallReporter2D " + name + " frame 50 y " + transform.position.y.ToString("F3"));
        }
    }

    // On its 50th frame says where its object stands and its turn about z, in degrees.
    public class JointReporter2D : MonoBehaviour
    {
        int frames;

        void Update()
        {
            if (++frames != 50)
                return;
            Vector3 p = transform.position;
            Quaternion q = transform.rotation;
            double angle = 2.0 * System.Math.Atan2(q.z, q.w) * 180.0 / System.Math.PI;
            Debug.Log("JointReporter2D " + name + " x " + p.x.ToString("F3") + " y " + p.y.ToString("F3") + " angle " +
                      angle.ToString("F1"));
        }
    }

    // Drives the 2D joint on its object through the joint scripting interface, by its kind: a hinge
    // gets a break force of 0, a slider a motor up at one unit per second, a wheel a motor of 90
    // degrees per second, a target joint a target 2 to the right; "Welded" gets a fixed joint added.
    // It says what break it hears and, on its 50th frame, where its object is and what its joint reads.
    // On the timeline's objects ("Spinner", "Snapper", "Lift", "Seeker") it instead changes their
    // joints at set frames: hinge motors on at frame 20 (90 degrees per second, "Snapper" the other
    // way), the slider's lower limit from 1.5 to 0.5 at frame 40, the target to (8, -2) at frame 60;
    // it logs every tenth frame where the object is and what its joint reads, and the first break.
    public class JointDriver2D : MonoBehaviour
    {
        int frames;
        bool heard;

        static string F(float value) { return value.ToString("F3"); }

        bool OnTimeline() { return name == "Spinner" || name == "Snapper" || name == "Lift" || name == "Seeker"; }

        void Timeline()
        {
            HingeJoint2D hinge = GetComponent<HingeJoint2D>();
            SliderJoint2D slider = GetComponent<SliderJoint2D>();
            TargetJoint2D target = GetComponent<TargetJoint2D>();
            if (frames == 20 && hinge != null)
            {
                JointMotor2D motor = hinge.motor;
                motor.motorSpeed = name == "Snapper" ? -90.0f : 90.0f;
                motor.maxMotorTorque = 1000.0f;
                hinge.motor = motor;
            }
            if (frames == 40 && slider != null)
            {
                JointTranslationLimits2D limits = slider.limits;
                limits.min = 0.5f;
                slider.limits = limits;
            }
            if (frames == 60 && target != null)
            {
                Vector2 moved = target.target;
                moved.x = 8.0f;
                moved.y = -2.0f;
                target.target = moved;
            }
            if (frames % 10 != 0)
                return;
            Vector3 p = transform.position;
            string line = "JointTimeline2D " + name + " frame " + frames + " x " + F(p.x) + " y " + F(p.y);
            if (hinge != null)
                line += " angle " + F(hinge.jointAngle) + " speed " + F(hinge.jointSpeed);
            else if (name == "Snapper")
                line += " hinge gone";
            if (slider != null)
                line += " translation " + F(slider.jointTranslation) + " speed " + F(slider.jointSpeed);
            if (target != null)
                line += " target " + F(target.target.x) + " " + F(target.target.y);
            Debug.Log(line);
        }

        void Start()
        {
            if (OnTimeline())
                return;
            HingeJoint2D hinge = GetComponent<HingeJoint2D>();
            if (hinge != null)
                hinge.breakForce = -1.0f; // stored as 0
            SliderJoint2D slider = GetComponent<SliderJoint2D>();
            if (slider != null)
            {
                JointMotor2D motor = slider.motor;
                motor.motorSpeed = -1.0f;
                motor.maxMotorTorque = 1000.0f;
                slider.motor = motor;
            }
            WheelJoint2D wheel = GetComponent<WheelJoint2D>();
            if (wheel != null)
            {
                JointMotor2D motor = wheel.motor;
                motor.motorSpeed = 90.0f;
                motor.maxMotorTorque = 1000.0f;
                wheel.motor = motor;
            }
            TargetJoint2D target = GetComponent<TargetJoint2D>();
            if (target != null)
            {
                Vector2 t = target.target;
                t.x += 2.0f;
                target.target = t;
            }
            if (name == "Welded")
                Debug.Log("JointDriver2D Welded added " + (gameObject.AddComponent<FixedJoint2D>() != null));
        }

        void OnJointBreak2D(Joint2D joint)
        {
            Debug.Log("JointDriver2D " + name + " heard break of " + joint.GetType().Name + " force " + F(joint.breakForce));
            if (OnTimeline() && !heard)
                Debug.Log("JointTimeline2D " + name + " first break of " + joint.GetType().Name + " after frame " + frames +
                          " torque " + F(joint.breakTorque));
            heard = true;
        }

        void Update()
        {
            ++frames;
            if (OnTimeline())
            {
                Timeline();
                return;
            }
            if (frames != 50)
                return;
            Vector3 p = transform.position;
            string line = "JointDriver2D " + name + " x " + F(p.x) + " y " + F(p.y);
            if (name == "Breaker")
                line += " hinge " + (GetComponent<HingeJoint2D>() == null ? "gone" : "kept");
            DistanceJoint2D rope = GetComponent<DistanceJoint2D>();
            if (rope != null)
                line += " rope " + rope.maxDistanceOnly + " distance " + F(rope.distance);
            SliderJoint2D slider = GetComponent<SliderJoint2D>();
            if (slider != null)
                line += " angle " + F(slider.angle) + " speed " + F(slider.jointSpeed);
            WheelJoint2D wheel = GetComponent<WheelJoint2D>();
            if (wheel != null)
                line += " wheel " + (wheel.connectedBody != null ? wheel.connectedBody.name : "none") + " speed " +
                        F(wheel.jointSpeed);
            FixedJoint2D weld = GetComponent<FixedJoint2D>();
            if (weld != null)
                line += " weld reference " + F(weld.referenceAngle);
            Debug.Log(line);
        }
    }

    // Moves 2D bodies by their transforms: "Shelf" (a static body) drops 5 units away in its 60th
    // fixed step, from under the crate resting asleep on it; "Pillar" (its x frozen) is moved 2 to
    // the right as it starts. Each says what collisions it hears and, on its 130th frame, where it is.
    public class Teleporter2D : MonoBehaviour
    {
        int steps, frames;

        static string F(float value) { return value.ToString("F3"); }

        void Start()
        {
            if (name == "Pillar")
                transform.position = new Vector3(8.0f, 3.0f, 0.0f);
        }

        void FixedUpdate()
        {
            if (name == "Shelf" && ++steps == 60)
            {
                transform.position = new Vector3(0.0f, -5.0f, 0.0f);
                Debug.Log("Teleporter2D Shelf moved");
            }
        }

        void OnCollisionEnter2D(Collision2D collision) { Debug.Log("Teleporter2D " + name + " enter " + collision.collider.name); }
        void OnCollisionExit2D(Collision2D collision) { Debug.Log("Teleporter2D " + name + " exit " + collision.collider.name); }

        void Update()
        {
            if (++frames != 130)
                return;
            Vector3 p = transform.position;
            Debug.Log("Teleporter2D " + name + " at x " + F(p.x) + " y " + F(p.y));
        }
    }

    // Drives a 2D body and its collider through their script properties by the object's name and, at
    // frame 30, says where the body is and what the properties read back.
    public class BodyScript2D : MonoBehaviour
    {
        static Collider2D s_Ground;
        Rigidbody2D body;

        static string F(float value) { return value.ToString("F3"); }
        static Vector2 V(float x, float y) { Vector2 v; v.x = x; v.y = y; return v; }

        void Start()
        {
            body = GetComponent<Rigidbody2D>();
            if (name == "Faller")
            {
                Physics2D.gravity = V(0.0f, -5.0f);
                Debug.Log("BodyScript2D Faller gravity " + F(Physics2D.gravity.y) + " sleep " + F(Physics2D.timeToSleep));
            }
            else if (name == "Pusher")
            {
                body.gravityScale = 0.0f;
                body.velocity = V(2.0f, 0.0f);
                body.mass = 2.5f;
                body.freezeRotation = true;
                body.angularVelocity = 90.0f; // held: the rotation is frozen
                Debug.Log("BodyScript2D Pusher constraints " + body.constraints + " fixedAngle " + body.fixedAngle + " mass " +
                          F(body.mass) + " inertia " + F(body.inertia) + " angular " + F(body.angularVelocity));
            }
            else if (name == "Ground")
            {
                BoxCollider2D box = GetComponent<BoxCollider2D>();
                box.size = V(40.0f, 1.0f);
                s_Ground = box;
                Debug.Log("BodyScript2D Ground type " + body.bodyType + " width " + F(box.bounds.m_Extents.x * 2.0f) + " shapes " +
                          box.shapeCount + " trigger " + box.isTrigger);
            }
            else if (name == "Rester")
            {
                PhysicsMaterial2D bouncy = new PhysicsMaterial2D("Bouncy");
                bouncy.bounciness = 0.25f;
                Collider2D own = GetComponent<Collider2D>();
                own.sharedMaterial = bouncy;
                Debug.Log("BodyScript2D Rester material " + own.sharedMaterial.name + " bounciness " + F(own.bounciness) +
                          " friction " + F(own.friction));
            }
        }

        void FixedUpdate()
        {
            if (name == "Lifter")
                {
                Vector2 p = body.position;
                body.MovePosition(V(p.x, p.y + Time.fixedDeltaTime));
            }
        }

        void Update()
        {
            if (Time.frameCount != 30)
                return;
            string extra = "";
            if (name == "Rester")
            {
                Collider2D ground = s_Ground;
                Collider2D own = GetComponent<Collider2D>();
                extra = " touching " + body.IsTouching(ground) + " " + own.IsTouching(ground) + " " + Physics2D.IsTouching(own, ground) +
                        " layers " + own.IsTouchingLayers() + " attached " + (own.attachedRigidbody == body);
            }
            else if (name == "Lifter")
                extra = " relative " + F(body.GetRelativePoint(V(1.0f, 0.0f)).x) + " type " + body.bodyType;
            Debug.Log("BodyScript2D " + name + " x " + F(body.position.x) + " y " + F(body.position.y) + " vx " + F(body.velocity.x) +
                      " vy " + F(body.velocity.y) + extra);
        }
    }

    // Builds a 2D scene through the script interface as it wakes: "Ground" gets a polygon collider,
    // a slab from (-30, -2) to (30, 0) with a hole from (2, -1.5) to (4, -0.5); "Ball" (a circle of
    // radius 0.5) a material of bounciness 0.8; "Box" a frictionless material and a constant force
    // of (1, 0). Each fixed step it casts a ray down onto the ball from (ball x, 20) and reports, for
    // some steps, the box's x, the ball's y and the ray's distance; at the end the ball's first peak
    // after its bounce and what rays meet from inside the hole.
    public class Outline2DDirector : MonoBehaviour
    {
        int m_Steps;
        Rigidbody2D m_Ball;
        Rigidbody2D m_Box;
        bool m_Bounced;
        float m_PreviousVelocity;
        float m_Peak = float.NegativeInfinity;

        static Vector2 V(float x, float y) { Vector2 v; v.x = x; v.y = y; return v; }
        static string F(float value) { return value.ToString("F4"); }

        void Awake()
        {
            PolygonCollider2D ground = GameObject.Find("Ground").AddComponent<PolygonCollider2D>();
            ground.pathCount = 2;
            ground.SetPath(0, new Vector2[] { V(-30, -2), V(30, -2), V(30, 0), V(-30, 0) });
            ground.SetPath(1, new Vector2[] { V(2, -1.5f), V(4, -1.5f), V(4, -0.5f), V(2, -0.5f) });
            Debug.Log("Outline2DDirector ground paths " + ground.pathCount + " points " + ground.GetTotalPointCount() +
                      " error " + ground.errorState + " pieces " + (ground.shapeCount > 1));
            PhysicsMaterial2D bouncy = new PhysicsMaterial2D("Bouncy");
            bouncy.bounciness = 0.8f;
            GameObject ball = GameObject.Find("Ball");
            ball.GetComponent<CircleCollider2D>().sharedMaterial = bouncy;
            m_Ball = ball.GetComponent<Rigidbody2D>();
            PhysicsMaterial2D slippery = new PhysicsMaterial2D("Slippery");
            slippery.friction = 0.0f;
            GameObject box = GameObject.Find("Box");
            box.GetComponent<BoxCollider2D>().sharedMaterial = slippery;
            m_Box = box.GetComponent<Rigidbody2D>();
            m_Box.freezeRotation = true;
            box.AddComponent<ConstantForce2D>().force = V(1, 0);
        }

        void FixedUpdate()
        {
            ++m_Steps;
            float vy = m_Ball.velocity.y;
            if (!m_Bounced && m_PreviousVelocity < 0.0f && vy > 0.0f)
                m_Bounced = true;
            else if (m_Bounced && m_PreviousVelocity > 0.0f && vy <= 0.0f && m_Peak == float.NegativeInfinity)
                m_Peak = m_Ball.position.y;
            m_PreviousVelocity = vy;
            RaycastHit2D down = Physics2D.Raycast(V(m_Ball.position.x, 20.0f), V(0, -1));
            if (m_Steps % 50 == 0)
                Debug.Log("Outline2DDirector step " + m_Steps + " box x " + F(m_Box.position.x) + " ball y " +
                          F(m_Ball.position.y) + " ray " + (down ? down.collider.name : "none") + " " + F(down.distance));
            if (m_Steps == 250)
            {
                RaycastHit2D floor = Physics2D.Raycast(V(3, -1), V(0, -1), 5.0f);
                RaycastHit2D roof = Physics2D.Raycast(V(3, -1), V(0, 1), 5.0f);
                Debug.Log("Outline2DDirector peak " + F(m_Peak) + " hole floor " + F(floor.distance) + " roof " +
                          F(roof.distance) + " inside " + (Physics2D.OverlapPoint(V(3, -1)) != null));
            }
        }
    }
}
