// Scripts of the terrain physics game: a ball dropped on the terrain's slope says where it rests,
// casts a ray down onto the terrain (its hit's texture coordinate) and onto a tree, makes a second
// ball of a bouncy material, pushes a crate with a constant force, hangs a weight on a spring joint
// and lowers gravity at step 50.
using TavloEngine;

namespace PlayerScripts
{
    public class TerrainBallProbe : MonoBehaviour
    {
        int m_Steps;
        Rigidbody m_Crate;
        Rigidbody m_Weight;
        float m_WeightStart;
        Transform m_Bouncy;
        float m_BouncyHighest;
        bool m_BouncyLanded;

        static Vector3 V(float x, float y, float z) { Vector3 v; v.x = x; v.y = y; v.z = z; return v; }
        static string F(float v) { return v.ToString("F4"); }

        void Start()
        {
            // Rays with the default mask pass through the ball.
            gameObject.layer = 2;
            PhysicMaterial bouncy = new PhysicMaterial("Bouncy");
            bouncy.bounciness = 0.8f;
            bouncy.bounceCombine = PhysicMaterialCombine.Maximum;
            GameObject second = new GameObject("Bouncy");
            second.transform.position = V(20, 4, 8);
            SphereCollider sphere = second.AddComponent<SphereCollider>();
            sphere.radius = 0.5f;
            sphere.sharedMaterial = bouncy;
            Rigidbody secondBody = second.AddComponent<Rigidbody>();
            secondBody.constraints = RigidbodyConstraints.FreezePositionX | RigidbodyConstraints.FreezePositionZ | RigidbodyConstraints.FreezeRotation;
            m_Bouncy = second.transform;
            Debug.Log("Bouncy material " + sphere.sharedMaterial.name + " " + F(sphere.sharedMaterial.bounciness) + " combine " + sphere.sharedMaterial.bounceCombine);

            GameObject crate = new GameObject("Crate");
            crate.transform.position = V(40, 30, 16);
            m_Crate = crate.AddComponent<Rigidbody>();
            m_Crate.useGravity = false;
            ConstantForce push = crate.AddComponent<ConstantForce>();
            push.force = V(2, 0, 0);

            GameObject weight = new GameObject("Weight");
            weight.transform.position = V(50, 30, 16);
            m_Weight = weight.AddComponent<Rigidbody>();
            SpringJoint spring = weight.AddComponent<SpringJoint>();
            spring.spring = 100.0f;
            spring.damper = 10.0f;
            // Inside the tolerance the spring lets go: a small one, so that the weaker gravity's sag
            // (0.02) lies outside it.
            spring.tolerance = 0.001f;
            m_WeightStart = weight.transform.position.y;
        }

        void FixedUpdate()
        {
            ++m_Steps;
            if (m_Bouncy != null && m_Steps > 1)
            {
                float y = m_Bouncy.position.y;
                if (!m_BouncyLanded && y < 0.5f + 0.0458f * 20.0f + 0.1f)
                    m_BouncyLanded = true;
                if (m_BouncyLanded && y > m_BouncyHighest)
                    m_BouncyHighest = y;
            }
            if (m_Steps == 45)
            {
                Vector3 p = transform.position;
                Debug.Log("Ball rests at " + F(p.x) + " " + F(p.y) + " " + F(p.z));
                RaycastHit hit;
                if (Physics.Raycast(V(p.x, 50, p.z), V(0, -1, 0), out hit))
                    Debug.Log("Ray meets " + hit.collider.name + " at " + F(hit.point.y) + " uv " + F(hit.textureCoord.x) + " " + F(hit.textureCoord.y));
                if (Physics.Raycast(V(48, 50, 8), V(0, -1, 0), out hit))
                    Debug.Log("Tree ray meets " + hit.collider.name + " at " + F(hit.point.y));
                Debug.Log("Crate speed " + F(m_Crate.velocity.x));
                Debug.Log("Weight sags " + F(m_WeightStart - m_Weight.position.y));
            }
            if (m_Steps == 50)
            {
                Physics.gravity = V(0, -2, 0);
                Debug.Log("Gravity now " + F(Physics.gravity.y));
            }
            // A settled body would sleep through the change of gravity.
            m_Weight.WakeUp();
            if (m_Steps == 110)
            {
                Debug.Log("Weight sags " + F(m_WeightStart - m_Weight.position.y));
                Debug.Log("Bouncy rose to " + F(m_BouncyHighest));
            }
        }
    }
}
