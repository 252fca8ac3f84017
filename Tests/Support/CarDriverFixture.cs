using TavloEngine;

namespace PlayerScripts
{
    // Drives its wheel by the time of the fixed step (see SampleGameVehiclesWriter.h); the
    // front-left wheel logs the car's position and its own rpm and ground contact.
    public class CarWheelDriver : MonoBehaviour
    {
        WheelCollider m_Wheel;
        int m_Steps;

        void Start()
        {
            m_Wheel = GetComponent<WheelCollider>();
        }

        void FixedUpdate()
        {
            if (m_Wheel == null)
                return;
            float t = m_Steps * 0.02f;
            bool front = name.StartsWith("Front");
            if (t < 3.0f)
            {
                m_Wheel.motorTorque = front ? 0.0f : 400.0f;
                m_Wheel.brakeTorque = 0.0f;
            }
            else if (t < 5.0f)
            {
                m_Wheel.motorTorque = 0.0f;
                m_Wheel.brakeTorque = 3000.0f;
            }
            else
            {
                m_Wheel.brakeTorque = 0.0f;
                m_Wheel.motorTorque = front ? 0.0f : 150.0f;
                if (front)
                    m_Wheel.steerAngle = 20.0f;
            }
            if (name == "FrontLeft")
            {
                Vector3 p = transform.parent.position;
                WheelHit hit;
                string touched = m_Wheel.GetGroundHit(out hit) && hit.collider != null ? hit.collider.name : "none";
                Debug.Log("Car step " + m_Steps + " pos (" + p.x.ToString("F4") + ", " + p.y.ToString("F4") + ", " +
                          p.z.ToString("F4") + ") rpm " + m_Wheel.rpm.ToString("F3") + " grounded " +
                          m_Wheel.isGrounded + " hit " + touched);
            }
            ++m_Steps;
        }
    }
}
