using TavloEngine;

namespace PlayerScripts
{
    // Receives the messages that MessageSender sends to its game object; each call says what it got.
    public class MessageReceiver : MonoBehaviour
    {
        void TakesInt(int value) { Debug.Log("TakesInt got " + value); }
        void TakesFloat(float value) { Debug.Log("TakesFloat got hundredths " + (int)(value * 100.0f)); }
    }

    // Sends arguments that do not fit the receiver's parameter (a string and a game object to an int and
    // to a float) between arguments that do, then says it went on.
    public class MessageSender : MonoBehaviour
    {
        void Start()
        {
            gameObject.SendMessage("TakesInt", 2.75f);
            gameObject.SendMessage("TakesInt", "text");
            gameObject.SendMessage("TakesInt", gameObject);
            gameObject.SendMessage("TakesFloat", "text");
            gameObject.SendMessage("TakesFloat", gameObject);
            gameObject.SendMessage("TakesFloat", 3);
            Debug.Log("MessageSender went on after every call");
        }
    }

    // Serialized fields with class defaults; a data folder that stores the behaviour without them
    // must leave the defaults in place.
    public class FieldDefaults : MonoBehaviour
    {
        public int count = 7;
        public string label = "seven";
        public int[] values = new int[] { 1, 2, 3 };
        public int after = 11;

        void Start()
        {
            Debug.Log("FieldDefaults count " + count + " label " + label + " values " + values.Length + " after " + after);
        }
    }

    // Says when its object's body meets or leaves another collider (with the first contact's normal as
    // the receiver sees it) and, on fixed steps 100 and 200, where the body is and whether it sleeps.
    public class CollisionReporter : MonoBehaviour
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

    // Adds a particle system to its object, empties it, emits a burst of 30 and says what scripts
    // read of it on frames 5 and 300 (its particles live 5 s); then stops it with clearing.
    public class ParticleCountLogger : MonoBehaviour
    {
        ParticleSystem m_System;
        int m_Frames;

        void Start()
        {
            m_System = gameObject.AddComponent<ParticleSystem>();
            m_System.Stop(ParticleSystemStopBehavior.StopEmittingAndClear);
            m_System.Play();
            m_System.Stop();
            m_System.Emit(30);
        }

        void Update()
        {
            ++m_Frames;
            if (m_Frames == 5 || m_Frames == 300)
                Debug.Log("ParticleCountLogger frame " + m_Frames + ": " + m_System.particleCount + " particles, playing " + m_System.isPlaying);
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
}
