using TavloEngine;

namespace PlayerScripts
{
    // On the root-motion game's cube: records frames 1 to 30 of its walk, then plays the recording
    // back at 0.04 s steps from its start (one a frame); logs each LateUpdate where the cube stands
    // (1e-5 units), the recorder's mode and the playback time, and once the recording's bounds.
    public class RecorderProbe : MonoBehaviour
    {
        int m_Frames;

        static long Units(float value) { return (long)System.Math.Round(value * 100000.0); }

        void Update()
        {
            ++m_Frames;
            Animator animator = GetComponent<Animator>();
            if (m_Frames == 1)
            {
                animator.StartPlayback();
                animator.StopPlayback();
                animator.StartRecording(0);
                animator.StartPlayback();
                Debug.Log("RecorderProbe recording mode " + (int)animator.recorderMode + " playback " +
                          Units(animator.playbackTime));
            }
            else if (m_Frames == 31)
            {
                animator.StopRecording();
                animator.StartPlayback();
                Debug.Log("RecorderProbe recorded start " + Units(animator.recorderStartTime) + " stop " +
                          Units(animator.recorderStopTime) + " mode " + animator.recorderMode);
            }
            if (m_Frames > 31)
                animator.playbackTime = animator.recorderStartTime + (m_Frames - 32) * 0.04f;
        }

        void LateUpdate()
        {
            Animator animator = GetComponent<Animator>();
            Vector3 p = transform.position;
            Debug.Log("RecorderProbe frame " + m_Frames + " mode " + (int)animator.recorderMode + " x " + Units(p.x) +
                      " z " + Units(p.z) + " playback " + Units(animator.playbackTime));
        }
    }

    // On the root-motion game's cube: in frame 5 asks that the walk's root reach (1.5, 0.25, -0.5)
    // from the state's normalised time 0.2 to 0.5 (full position weights, no rotation), and a
    // second match at once (ignored); logs each LateUpdate whether it matches, the state's
    // normalised time and where the cube stands (1e-5 units).
    public class MatchTargetProbe : MonoBehaviour
    {
        int m_Frames;

        static long Units(float value) { return (long)System.Math.Round(value * 100000.0); }

        void Update()
        {
            ++m_Frames;
            if (m_Frames != 5)
                return;
            Animator animator = GetComponent<Animator>();
            MatchTargetWeightMask mask = new MatchTargetWeightMask(Vector3.one, 0.0f);
            Quaternion none = new Quaternion();
            animator.MatchTarget(new Vector3(1.5f, 0.25f, -0.5f), none, AvatarTarget.Root, mask, 0.2f, 0.5f);
            animator.MatchTarget(new Vector3(9.0f, 9.0f, 9.0f), none, AvatarTarget.Root, mask, 0.3f, 0.4f);
            Debug.Log("MatchTargetProbe asked matching " + animator.isMatchingTarget);
        }

        void LateUpdate()
        {
            Animator animator = GetComponent<Animator>();
            Vector3 p = transform.position;
            Debug.Log("MatchTargetProbe frame " + m_Frames + " matching " + (animator.isMatchingTarget ? 1 : 0) +
                      " time " + Units(animator.GetCurrentAnimatorStateInfo(0).normalizedTime) + " x " + Units(p.x) +
                      " y " + Units(p.y) + " z " + Units(p.z));
        }
    }

    // On the humanoid game's cube: logs once (frame 2) the avatar queries, feet heights and pivot
    // weight in 1e-5 units; sets the target to the body in frame 2 and to the left foot in frame 3,
    // logging in the frame after each the target rotation (x y z w in 1e-5 units).
    public class AvatarQueryProbe : MonoBehaviour
    {
        int m_Frames;

        static long Units(float value) { return (long)System.Math.Round(value * 100000.0); }

        void LateUpdate()
        {
            ++m_Frames;
            Animator animator = GetComponent<Animator>();
            if (m_Frames == 2)
                Debug.Log("AvatarQueryProbe optimizable " + animator.isOptimizable + " rootMotion " +
                          animator.hasRootMotion + " feet " + Units(animator.leftFeetBottomHeight) + " " +
                          Units(animator.rightFeetBottomHeight) + " pivot " + Units(animator.pivotWeight));
            if (m_Frames == 3 || m_Frames == 4)
            {
                Quaternion q = animator.targetRotation;
                Debug.Log("AvatarQueryProbe target " + (m_Frames == 3 ? "body" : "foot") + " " + Units(q.x) + " " +
                          Units(q.y) + " " + Units(q.z) + " " + Units(q.w));
            }
            if (m_Frames == 2)
                animator.SetTarget(AvatarTarget.Body, 0.5f);
            else if (m_Frames == 3)
                animator.SetTarget(AvatarTarget.LeftFoot, 0.5f);
        }
    }
}
