// Player scripts of the 3D physics games: bodies, triggers, rays, casts, joints and the character controller.
using TavloEngine;
using TavloEngine.AI;

namespace PlayerScripts
{
    // Says when its object's 3D body meets or leaves another collider (with the first contact's normal
    // as the receiver sees it) and, on fixed steps 100 and 200, where the body is and whether it sleeps.
    public class BodyCollisionReporter : MonoBehaviour
    {
        int m_Steps;

        void OnCollisionEnter(Collision collision)
        {
            ContactPoint[] contacts = collision.contacts;
            Debug.Log(name + " OnCollisionEnter " + collision.gameObject.name + " at " + Time.fixedTime.ToString("F2") +
                      " contacts " + contacts.Length + " normal y " + (contacts.Length > 0 ? contacts[0].normal.y : 0.0f).ToString("F2") +
                      " this " + (contacts.Length > 0 ? contacts[0].thisCollider.name : "none"));
        }

        void OnCollisionExit(Collision collision)
        {
            Debug.Log(name + " OnCollisionExit " + collision.gameObject.name);
        }

        void FixedUpdate()
        {
            ++m_Steps;
            if (m_Steps == 100 || m_Steps == 200)
            {
                Rigidbody body = GetComponent<Rigidbody>();
                Debug.Log(name + " step " + m_Steps + " y " + transform.position.y.ToString("F3") + " sleeping " + body.IsSleeping());
            }
        }
    }

    // A trigger zone that tells its enter and exit, counts its stays and, at step 150, says in
    // which steps they came.
    public class TriggerStayReporter : MonoBehaviour
    {
        int m_Steps;
        int m_Stays;
        int m_EnterStep = -1;
        int m_ExitStep = -1;
        int m_FirstStay = -1;
        int m_LastStay = -1;

        void FixedUpdate()
        {
            ++m_Steps;
            if (m_Steps == 150)
                Debug.Log(name + " enter " + m_EnterStep + " exit " + m_ExitStep + " stays " + m_Stays +
                          " first " + m_FirstStay + " last " + m_LastStay);
        }

        void OnTriggerEnter(Collider other)
        {
            m_EnterStep = m_Steps;
            Debug.Log(name + " OnTriggerEnter " + other.name);
        }

        void OnTriggerStay(Collider other)
        {
            ++m_Stays;
            if (m_FirstStay < 0)
                m_FirstStay = m_Steps;
            m_LastStay = m_Steps;
        }

        void OnTriggerExit(Collider other)
        {
            m_ExitStep = m_Steps;
            Debug.Log(name + " OnTriggerExit " + other.name);
        }
    }

    // At step 120 casts rays straight down from its object and says what they met.
    public class RayProbe : MonoBehaviour
    {
        int m_Steps;

        static string Describe(bool found, RaycastHit hit)
        {
            if (!found)
                return "nothing";
            return hit.collider.name + " at " + hit.distance.ToString("F3") + " normal y " + hit.normal.y.ToString("F2") +
                   " body " + (hit.rigidbody != null ? hit.rigidbody.name : "none");
        }

        void FixedUpdate()
        {
            if (++m_Steps != 120)
                return;
            Vector3 origin = transform.position;
            Vector3 down;
            down.x = 0.0f;
            down.y = -1.0f;
            down.z = 0.0f;
            RaycastHit hit;
            bool found = Physics.Raycast(origin, down, out hit);
            Debug.Log("RayProbe nearest " + Describe(found, hit));
            found = Physics.Raycast(origin, down, out hit, float.PositiveInfinity, Physics.DefaultRaycastLayers, QueryTriggerInteraction.Ignore);
            Debug.Log("RayProbe solid " + Describe(found, hit));
            Debug.Log("RayProbe short " + Physics.Raycast(origin, down, 1.0f));
            RaycastHit[] all = Physics.RaycastAll(origin, down, 100.0f, Physics.AllLayers, QueryTriggerInteraction.Collide);
            string names = "";
            foreach (RaycastHit each in all)
                names += " " + each.collider.name;
            Debug.Log("RayProbe all" + names);
        }
    }

    // Drives its body through the script calls, one a step, and says what each did a step later:
    // a velocity change, an impulse, a kinematic spell that an impulse does not move, then gravity.
    public class BodyDriver : MonoBehaviour
    {
        int m_Steps;
        Rigidbody m_Body;

        static Vector3 V(float x, float y, float z) { return ProbeMath.V(x, y, z); }

        void Tell()
        {
            Debug.Log(name + " step " + m_Steps + " velocity " + m_Body.velocity.x.ToString("F2") + " " + m_Body.velocity.y.ToString("F2") +
                      " x " + transform.position.x.ToString("F3") + " y " + transform.position.y.ToString("F3") +
                      " kinematic " + m_Body.isKinematic + " gravity " + m_Body.useGravity);
        }

        void FixedUpdate()
        {
            if (m_Body == null)
            {
                m_Body = GetComponent<Rigidbody>();
                m_Body.mass = 2.0f;
            }
            ++m_Steps;
            if (m_Steps == 1)
                m_Body.AddForce(V(2.0f, 0.0f, 0.0f), ForceMode.VelocityChange);
            else if (m_Steps == 2)
            {
                Tell();
                m_Body.velocity = V(0.0f, 0.0f, 0.0f);
                m_Body.AddForce(V(1.0f, 0.0f, 0.0f), ForceMode.Impulse);
            }
            else if (m_Steps == 3)
            {
                Tell();
                m_Body.isKinematic = true;
                m_Body.AddForce(V(50.0f, 0.0f, 0.0f), ForceMode.Impulse);
            }
            else if (m_Steps == 10)
            {
                Tell();
                m_Body.isKinematic = false;
                m_Body.velocity = V(0.0f, 0.0f, 0.0f);
                m_Body.useGravity = true;
            }
            else if (m_Steps == 20)
                Tell();
        }
    }

    // Says at step 200 where its body rests and whether it sleeps.
    public class RestReporter : MonoBehaviour
    {
        int m_Steps;

        void FixedUpdate()
        {
            if (++m_Steps == 200)
                Debug.Log(name + " step 200 y " + transform.position.y.ToString("F3") + " sleeping " + GetComponent<Rigidbody>().IsSleeping());
        }
    }

    // Logs its height in the first fixed steps and frames, with the times they ran at.
    public class HeightReporter : MonoBehaviour
    {
        int fixedSteps;
        int frames;

        void FixedUpdate()
        {
            if (++fixedSteps <= 10)
                Debug.Log(name + " fixed " + fixedSteps + " y " + transform.position.y.ToString("F6"));
        }

        void Update()
        {
            if (++frames <= 40)
                Debug.Log(name + " frame " + Time.time.ToString("F4") + " y " + transform.position.y.ToString("F6"));
        }
    }

    // Asks the scene of ground, wall and zone its shape queries at the second step and says what
    // each found: casts with their distances, the array forms with their counts, overlaps by name.
    public class QueryProbe : MonoBehaviour
    {
        int m_Steps;

        static Vector3 V(float x, float y, float z) { return ProbeMath.V(x, y, z); }

        static string Hits(RaycastHit[] hits, int count)
        {
            string text = "";
            for (int i = 0; i < count; ++i)
                text += " " + hits[i].collider.name + " " + hits[i].distance.ToString("F3");
            return text;
        }

        static string Names(Collider[] colliders, int count)
        {
            string[] names = new string[count];
            for (int i = 0; i < count; ++i)
                names[i] = colliders[i].name;
            System.Array.Sort(names);
            return string.Join(" ", names);
        }

        void FixedUpdate()
        {
            if (++m_Steps != 2)
                return;
            Vector3 right = V(1.0f, 0.0f, 0.0f);
            RaycastHit hit;
            bool found = Physics.SphereCast(V(0.0f, 1.0f, 0.0f), 0.5f, right, out hit, 100.0f, Physics.DefaultRaycastLayers, QueryTriggerInteraction.Ignore);
            Debug.Log("QueryProbe sphere " + found + Hits(new RaycastHit[] { hit }, found ? 1 : 0) + " point x " + hit.point.x.ToString("F2"));
            Vector3 bottom = V(0.0f, 0.4f, 0.0f), top = V(0.0f, 1.5f, 0.0f);
            RaycastHit[] all = Physics.CapsuleCastAll(bottom, top, 0.5f, right, 100.0f, Physics.AllLayers, QueryTriggerInteraction.Collide);
            Debug.Log("QueryProbe capsule all" + Hits(all, all.Length) + " first point " + all[0].point.x.ToString("F1") + " " + all[0].point.y.ToString("F1"));
            found = Physics.CapsuleCast(bottom, top, 0.5f, right, out hit);
            Debug.Log("QueryProbe capsule " + found + Hits(new RaycastHit[] { hit }, found ? 1 : 0));
            Quaternion identity;
            identity.x = 0.0f;
            identity.y = 0.0f;
            identity.z = 0.0f;
            identity.w = 1.0f;
            found = Physics.BoxCast(V(0.0f, 1.2f, 0.0f), V(0.5f, 0.5f, 0.5f), right, out hit, identity, 100.0f);
            Debug.Log("QueryProbe box " + found + Hits(new RaycastHit[] { hit }, found ? 1 : 0));
            RaycastHit[] one = new RaycastHit[1];
            int count = Physics.BoxCastNonAlloc(V(0.0f, 1.2f, 0.0f), V(0.5f, 0.5f, 0.5f), right, one, identity, 100.0f, Physics.AllLayers, QueryTriggerInteraction.Collide);
            Debug.Log("QueryProbe box into 1:" + count + Hits(one, count));
            RaycastHit[] two = new RaycastHit[2];
            count = Physics.RaycastNonAlloc(V(-1.0f, 1.0f, 0.0f), right, two, 100.0f, Physics.AllLayers, QueryTriggerInteraction.Collide);
            Debug.Log("QueryProbe ray into 2:" + count + Hits(two, count));
            Debug.Log("QueryProbe sphere into none: " + Physics.SphereCastNonAlloc(V(0.0f, 1.0f, 0.0f), 0.5f, right, null));

            Vector3 corner = V(6.2f, 4.0f, 0.0f);
            Collider[] around = Physics.OverlapSphere(corner, 1.0f, Physics.AllLayers, QueryTriggerInteraction.Collide);
            Debug.Log("QueryProbe around corner: " + Names(around, around.Length));
            around = Physics.OverlapSphere(corner, 1.0f, Physics.AllLayers, QueryTriggerInteraction.Ignore);
            Debug.Log("QueryProbe around corner, no triggers: " + Names(around, around.Length));
            Collider[] room = new Collider[1];
            count = Physics.OverlapSphereNonAlloc(corner, 1.0f, room, Physics.AllLayers, QueryTriggerInteraction.Collide);
            Debug.Log("QueryProbe around corner into 1: " + count);
            Collider[] under = Physics.OverlapBox(V(5.0f, 0.05f, 0.0f), V(0.6f, 0.1f, 0.1f), identity);
            Debug.Log("QueryProbe under the wall: " + Names(under, under.Length));
            Collider[] along = Physics.OverlapCapsule(V(3.0f, 1.0f, 0.0f), V(7.5f, 1.0f, 0.0f), 0.25f);
            Debug.Log("QueryProbe along: " + Names(along, along.Length));
            Debug.Log("QueryProbe checks " + Physics.CheckSphere(V(0.0f, 0.99f, 0.0f), 1.0f) + " " + Physics.CheckSphere(V(0.0f, 1.05f, 0.0f), 1.0f) +
                      " " + Physics.CheckBox(V(3.6f, 2.0f, 0.0f), V(1.0f, 1.0f, 1.0f)) + " " + Physics.CheckBox(V(3.4f, 2.0f, 0.0f), V(1.0f, 1.0f, 1.0f)) +
                      " " + Physics.CheckCapsule(V(1.0f, 2.0f, 0.0f), V(4.3f, 2.0f, 0.0f), 0.25f) + " " + Physics.CheckCapsule(V(1.0f, 2.0f, 0.0f), V(4.0f, 2.0f, 0.0f), 0.25f));
            // An array of one collider kind cannot take the others: refused, and the game goes on.
            Physics.OverlapSphereNonAlloc(corner, 1.0f, new BoxCollider[4]);
        }
    }

    // Pushes its body of 2 kg (no gravity, no angular drag) off its centre, then with an explosion,
    // then moves it kinematically, one a step, and says what each did a step later.
    public class PushProbe : MonoBehaviour
    {
        int m_Steps;
        Rigidbody m_Body;

        static Vector3 V(float x, float y, float z) { return ProbeMath.V(x, y, z); }

        void FixedUpdate()
        {
            if (m_Body == null)
            {
                m_Body = GetComponent<Rigidbody>();
                m_Body.mass = 2.0f;
                m_Body.angularDrag = 0.0f;
            }
            ++m_Steps;
            Vector3 p = m_Body.position;
            if (m_Steps == 1)
                m_Body.AddForceAtPosition(V(0.0f, 0.0f, 1.0f), V(p.x + 1.0f, p.y, p.z), ForceMode.Impulse);
            else if (m_Steps == 2)
            {
                Debug.Log("PushProbe pushed vz " + m_Body.velocity.z.ToString("F2") + " wy " + m_Body.angularVelocity.y.ToString("F2") +
                          " point vx " + m_Body.GetPointVelocity(V(p.x, p.y, p.z + 1.0f)).x.ToString("F2") +
                          " relative vx " + m_Body.GetRelativePointVelocity(V(0.0f, 0.0f, 1.0f)).x.ToString("F2"));
                m_Body.velocity = V(0.0f, 0.0f, 0.0f);
                m_Body.angularVelocity = V(0.0f, 0.0f, 0.0f);
                m_Body.AddExplosionForce(10.0f, V(p.x, p.y - 3.0f, p.z), 10.0f, 0.0f, ForceMode.Impulse);
            }
            else if (m_Steps == 3)
            {
                Debug.Log("PushProbe exploded vy " + m_Body.velocity.y.ToString("F2"));
                m_Body.velocity = V(0.0f, 0.0f, 0.0f);
                m_Body.AddExplosionForce(10.0f, V(p.x, p.y - 3.0f, p.z), 2.0f, 0.0f, ForceMode.Impulse);
            }
            else if (m_Steps == 4)
            {
                Debug.Log("PushProbe beyond the radius vy " + m_Body.velocity.y.ToString("F2"));
                m_Body.isKinematic = true;
                m_Body.MovePosition(V(p.x + 1.0f, p.y, p.z));
                Debug.Log("PushProbe moving from x " + transform.position.x.ToString("F3"));
            }
            else if (m_Steps == 5)
            {
                Debug.Log("PushProbe moved to x " + transform.position.x.ToString("F3"));
                Quaternion bad;
                bad.x = 0.0f;
                bad.y = 0.0f;
                bad.z = 0.0f;
                bad.w = 1.02f;
                m_Body.MoveRotation(bad);
            }
            else if (m_Steps == 6)
                Debug.Log("PushProbe rotation w " + m_Body.rotation.w.ToString("F2"));
        }
    }

    // Hangs by a fixed joint: says the joint's force at step 5, pulls down hard at step 10, hears the
    // break, and at step 20 says whether the joint is gone and the body fell.
    public class JointProbe : MonoBehaviour
    {
        int m_Steps;

        void FixedUpdate()
        {
            ++m_Steps;
            FixedJoint joint = GetComponent<FixedJoint>();
            if (m_Steps == 5)
                Debug.Log(name + " joint force " + joint.currentForce.magnitude.ToString("F1") + " breaks above " + joint.breakForce.ToString("F0") +
                          " connected " + (joint.connectedBody != null ? joint.connectedBody.name : "none"));
            else if (m_Steps == 10)
            {
                Vector3 down;
                down.x = 0.0f;
                down.y = -100.0f;
                down.z = 0.0f;
                GetComponent<Rigidbody>().AddForce(down, ForceMode.Impulse);
            }
            else if (m_Steps == 20)
                Debug.Log(name + " step 20 joint gone " + (joint == null) + " fell " + (transform.position.y < 4.9f));
        }

        void OnJointBreak(float breakForce)
        {
            Debug.Log(name + " OnJointBreak at step " + m_Steps + " force above 30 " + (breakForce > 30.0f));
        }
    }

    // Swings on a hinge and says its angle and height at step 100.
    public class HingeProbe : MonoBehaviour
    {
        int m_Steps;

        void FixedUpdate()
        {
            if (++m_Steps != 100)
                return;
            HingeJoint hinge = GetComponent<HingeJoint>();
            Debug.Log(name + " hinge angle " + hinge.angle.ToString("F2") + " y " + transform.position.y.ToString("F3") +
                      " limits " + hinge.limits.min.ToString("F0") + " " + hinge.limits.max.ToString("F0") + " use " + hinge.useLimits);
        }
    }

    // Moves its object along +x at 2 units a second.
    public class SteadyMover : MonoBehaviour
    {
        void Update() { transform.position = transform.position + new Vector3(2.0f * Time.deltaTime, 0.0f, 0.0f); }
    }

    // Sweeps its body (no gravity) along +x at its second step: the nearest hit beyond the start,
    // every hit with and without triggers, a sweep too short to arrive and a direction too short
    // to sweep along.
    public class SweepProbe : MonoBehaviour
    {
        int m_Steps;

        static string Hits(RaycastHit[] hits)
        {
            string text = "";
            for (int i = 0; i < hits.Length; ++i)
                text += " " + hits[i].collider.name + " " + hits[i].distance.ToString("F3");
            return text;
        }

        void FixedUpdate()
        {
            if (++m_Steps != 2)
                return;
            Rigidbody body = GetComponent<Rigidbody>();
            Vector3 right = ProbeMath.V(1.0f, 0.0f, 0.0f);
            RaycastHit hit;
            bool found = body.SweepTest(right, out hit, 100.0f, QueryTriggerInteraction.Ignore);
            Debug.Log("SweepProbe nearest " + found + (found ? " " + hit.collider.name + " " + hit.distance.ToString("F3") : "") + " point x " + hit.point.x.ToString("F2"));
            Debug.Log("SweepProbe all" + Hits(body.SweepTestAll(right, 100.0f, QueryTriggerInteraction.Collide)));
            Debug.Log("SweepProbe all, no triggers" + Hits(body.SweepTestAll(right, 100.0f, QueryTriggerInteraction.Ignore)));
            Debug.Log("SweepProbe short " + body.SweepTest(right, out hit, 3.0f) + " still " + body.SweepTest(ProbeMath.V(0.0f, 0.0f, 0.0f), out hit) + " none" + Hits(body.SweepTestAll(ProbeMath.V(0.0f, 0.0f, 0.0f))));
        }
    }

    // Tells what its joint holds at its first step and where its body is at its 150th: a spring
    // joint's settings (a tolerance of 0 is held above 0); a character joint's twist and swing
    // limits, spinning its body about x; a configurable joint it makes a slider on a soft limit
    // along y.
    public class SoftJointProbe : MonoBehaviour
    {
        int m_Steps;

        void FixedUpdate()
        {
            ++m_Steps;
            SpringJoint spring = GetComponent<SpringJoint>();
            CharacterJoint character = GetComponent<CharacterJoint>();
            ConfigurableJoint configurable = GetComponent<ConfigurableJoint>();
            if (m_Steps == 1)
            {
                if (spring != null)
                {
                    spring.tolerance = 0.0f;
                    Debug.Log(name + " spring " + spring.spring.ToString("F1") + " damper " + spring.damper.ToString("F1") + " tolerance above 0 " + (spring.tolerance > 0.0f));
                    spring.tolerance = 0.025f;
                }
                if (character != null)
                {
                    Debug.Log(name + " twist " + character.lowTwistLimit.limit.ToString("F0") + " " + character.highTwistLimit.limit.ToString("F0") + " swing " + character.swing1Limit.limit.ToString("F0") + " " + character.swing2Limit.limit.ToString("F0"));
                    GetComponent<Rigidbody>().angularVelocity = ProbeMath.V(-4.0f, 0.0f, 0.0f);
                }
                if (configurable != null)
                {
                    configurable.xMotion = ConfigurableJointMotion.Locked;
                    configurable.zMotion = ConfigurableJointMotion.Locked;
                    configurable.angularXMotion = ConfigurableJointMotion.Locked;
                    configurable.angularYMotion = ConfigurableJointMotion.Locked;
                    configurable.angularZMotion = ConfigurableJointMotion.Locked;
                    configurable.yMotion = ConfigurableJointMotion.Limited;
                    SoftJointLimit limit = configurable.linearLimit;
                    limit.limit = 0.0005f;
                    configurable.linearLimit = limit;
                    float held = configurable.linearLimit.limit;
                    limit.limit = 0.5f;
                    configurable.linearLimit = limit;
                    SoftJointLimitSpring soft = new SoftJointLimitSpring();
                    soft.spring = 50.0f;
                    soft.damper = 10.0f;
                    configurable.linearLimitSpring = soft;
                    Debug.Log(name + " slider " + configurable.yMotion + " limit " + configurable.linearLimit.limit.ToString("F2") + " spring " + configurable.linearLimitSpring.spring.ToString("F0") + " smallest " + held.ToString("F3"));
                }
            }
            if (m_Steps == 150)
            {
                Quaternion q = transform.rotation;
                double turn = 2.0 * System.Math.Atan2(q.x, q.w) * 180.0 / System.Math.PI;
                Debug.Log(name + " rests at y " + transform.position.y.ToString("F3") + " turned x " + turn.ToString("F1"));
            }
        }
    }

    // Frees its configurable joint along x alone and drives it there: "Driven" by a target
    // velocity of 1.5 through the drive's damper, "Placed" to a target position of 0.5 through its
    // spring. On its 50th fixed step it says where it is along x and how fast it moves.
    public class DriveProbe : MonoBehaviour
    {
        int m_Steps;

        void FixedUpdate()
        {
            ++m_Steps;
            ConfigurableJoint joint = GetComponent<ConfigurableJoint>();
            if (m_Steps == 1)
            {
                joint.xMotion = ConfigurableJointMotion.Free;
                joint.yMotion = ConfigurableJointMotion.Locked;
                joint.zMotion = ConfigurableJointMotion.Locked;
                joint.angularXMotion = ConfigurableJointMotion.Locked;
                joint.angularYMotion = ConfigurableJointMotion.Locked;
                joint.angularZMotion = ConfigurableJointMotion.Locked;
                JointDrive drive = new JointDrive();
                drive.maximumForce = 1.0e6f;
                if (name == "Driven")
                {
                    drive.positionDamper = 1000.0f;
                    joint.xDrive = drive;
                    joint.targetVelocity = ProbeMath.V(1.5f, 0.0f, 0.0f);
                }
                else
                {
                    drive.positionSpring = 200.0f;
                    drive.positionDamper = 40.0f;
                    joint.xDrive = drive;
                    joint.targetPosition = ProbeMath.V(0.5f, 0.0f, 0.0f);
                }
            }
            if (m_Steps == 50)
                Debug.Log(name + " at x " + transform.position.x.ToString("F2") + " moving " + GetComponent<Rigidbody>().velocity.x.ToString("F2"));
        }
    }

    // Casts a ray straight down from its object at step 120 and names the mesh triangle it meets:
    // the collider, the triangle of the mesh, its barycentric coordinates and the distance.
    public class MeshRayProbe : MonoBehaviour
    {
        int m_Steps;

        void FixedUpdate()
        {
            if (++m_Steps != 120)
                return;
            Vector3 down;
            down.x = 0.0f;
            down.y = -1.0f;
            down.z = 0.0f;
            RaycastHit hit;
            if (!Physics.Raycast(transform.position, down, out hit))
            {
                Debug.Log("MeshRayProbe nothing");
                return;
            }
            Debug.Log("MeshRayProbe " + hit.collider.name + " triangle " + hit.triangleIndex + " barycentric " +
                      hit.barycentricCoordinate.x.ToString("F2") + " " + hit.barycentricCoordinate.y.ToString("F2") +
                      " at " + hit.distance.ToString("F3"));
        }
    }

    // Walks its character controller 40 frames towards +x (into a wall), then 60 towards -x (up a
    // step), 0.1 a frame and pressed down; says where it stood at both ends and what it touched first.
    public class ControllerWalker : MonoBehaviour
    {
        int m_Frames;
        System.Collections.Generic.List<string> m_Touched = new System.Collections.Generic.List<string>();

        void Update()
        {
            ++m_Frames;
            CharacterController controller = GetComponent<CharacterController>();
            Vector3 move;
            move.x = m_Frames <= 40 ? 0.1f : -0.1f;
            move.y = -0.1f;
            move.z = 0.0f;
            if (m_Frames > 100)
                return;
            CollisionFlags flags = controller.Move(move);
            if (m_Frames == 40 || m_Frames == 100)
                Debug.Log("ControllerWalker frame " + m_Frames + " x " + transform.position.x.ToString("F2") + " y " +
                          transform.position.y.ToString("F2") + " flags " + (int)flags + " grounded " + controller.isGrounded);
        }

        void OnControllerColliderHit(ControllerColliderHit hit)
        {
            if (m_Touched.Contains(hit.collider.name))
                return;
            m_Touched.Add(hit.collider.name);
            Debug.Log("ControllerWalker touched " + hit.collider.name + " normal " + hit.normal.x.ToString("F1") + " " +
                      hit.normal.y.ToString("F1") + " by " + hit.controller.name);
        }
    }

    // Reads and sets its mesh collider's properties and says what it read back.
    public class MeshColliderReader : MonoBehaviour
    {
        void Start()
        {
            MeshCollider c = GetComponent<MeshCollider>();
            Debug.Log("MeshColliderReader " + c.sharedMesh.name + " convex " + c.convex + " inflate " + c.inflateMesh +
                      " skin " + c.skinWidth.ToString("F3"));
            c.inflateMesh = true;
            c.skinWidth = -1.0f;
            Debug.Log("MeshColliderReader now inflate " + c.inflateMesh + " skin " + (c.skinWidth > 0.0f));
            Mesh mesh = c.sharedMesh;
            c.sharedMesh = null;
            Debug.Log("MeshColliderReader cleared " + (c.sharedMesh == null));
            c.sharedMesh = mesh;
            Debug.Log("MeshColliderReader back " + c.sharedMesh.name);
        }
    }
}
