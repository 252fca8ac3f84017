using TavloEngine;

namespace PlayerScripts
{
    // Says every collision message its object hears as the receiving side sees it: the other side,
    // the contact count, each point's normal and this and other colliders, the impulse and the
    // relative velocity.
    public class ContactSideReporter : MonoBehaviour
    {
        static string F(float value) { return value.ToString("F3"); }
        static string V(Vector3 v) { return "(" + F(v.x) + ", " + F(v.y) + ", " + F(v.z) + ")"; }

        void Report(string message, Collision collision)
        {
            ContactPoint[] contacts = collision.contacts;
            string points = "";
            foreach (ContactPoint contact in contacts)
                points += " [" + contact.thisCollider.name + "/" + contact.otherCollider.name + " n " + V(contact.normal) + "]";
            Debug.Log(name + " " + message + " from " + collision.collider.name + " body " +
                      (collision.rigidbody != null ? collision.rigidbody.name : "none") + " contacts " + contacts.Length +
                      " impulse " + V(collision.impulse) + " relative " + V(collision.relativeVelocity) + points);
        }

        void OnCollisionEnter(Collision collision) { Report("OnCollisionEnter", collision); }
        void OnCollisionExit(Collision collision) { Report("OnCollisionExit", collision); }
    }

    // A trigger that says its enters and exits as they come and how many stays it heard by then.
    public class TriggerLog : MonoBehaviour
    {
        int m_Stays;

        void OnTriggerEnter(Collider other) { Debug.Log(name + " OnTriggerEnter " + other.name + " stays " + m_Stays); }
        void OnTriggerStay(Collider other) { ++m_Stays; }
        void OnTriggerExit(Collider other) { Debug.Log(name + " OnTriggerExit " + other.name + " stays " + m_Stays); }
    }

    // Turns its own collider off at fixed step 20, inside whatever trigger holds it.
    public class ColliderSwitchOff : MonoBehaviour
    {
        int m_Steps;

        void FixedUpdate()
        {
            if (++m_Steps == 20)
            {
                GetComponent<Collider>().enabled = false;
                Debug.Log(name + " collider off");
            }
        }
    }
}

namespace PlayerScripts
{
    // At fixed step 100 says how far its object has moved down a slope falling towards -x at 30
    // degrees since its first step.
    public class SlopeSlideReporter : MonoBehaviour
    {
        int m_Steps;
        Vector3 m_Start;

        void FixedUpdate()
        {
            if (m_Steps == 0)
                m_Start = transform.position;
            if (++m_Steps == 100)
            {
                double slope = 30.0 * System.Math.PI / 180.0;
                Vector3 down = new Vector3(-(float)System.Math.Cos(slope), -(float)System.Math.Sin(slope), 0.0f);
                Debug.Log(name + " step 100 slid " + Vector3.Dot(transform.position - m_Start, down).ToString("F3"));
            }
            else if (m_Steps == 300)
            {
                Vector3 p = transform.position;
                Debug.Log(name + " step 300 at " + p.x.ToString("F4") + " " + p.y.ToString("F4") + " " + p.z.ToString("F4"));
            }
        }
    }
}
