using System.Runtime.InteropServices;

namespace TavloEngine
{

    // An event on a clip's timeline: the method it calls at its time and the argument it passes.
    // The engine copies the fields in this order.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class AnimationEvent
    {
        float m_Time;
        string m_FunctionName = "";
        string m_StringParameter = "";
        Object m_ObjectReferenceParameter;
        float m_FloatParameter;
        int m_IntParameter;
        int m_MessageOptions;
        int m_Source;
        AnimationState m_StateSender;
        AnimatorStateInfo m_AnimatorStateInfo;
        AnimatorClipInfo m_AnimatorClipInfo;

        public float time { get { return m_Time; } set { m_Time = value; } }
        public string functionName { get { return m_FunctionName; } set { m_FunctionName = value; } }
        public string stringParameter { get { return m_StringParameter; } set { m_StringParameter = value; } }
        public Object objectReferenceParameter { get { return m_ObjectReferenceParameter; } set { m_ObjectReferenceParameter = value; } }
        public float floatParameter { get { return m_FloatParameter; } set { m_FloatParameter = value; } }
        public int intParameter { get { return m_IntParameter; } set { m_IntParameter = value; } }
        public SendMessageOptions messageOptions { get { return (SendMessageOptions)m_MessageOptions; } set { m_MessageOptions = (int)value; } }
        // Whether the engine fired it for a legacy animation state (1) or an Animator's clip (2).
        public bool isFiredByLegacy { get { return m_Source == 1; } }
        public bool isFiredByAnimator { get { return m_Source == 2; } }
        // The legacy animation state that fired the event, else null.
        public AnimationState animationState { get { return m_StateSender; } }
        // The Animator's state and the clip's share of it, when an Animator fired the event.
        public AnimatorStateInfo animatorStateInfo { get { return m_AnimatorStateInfo; } }
        public AnimatorClipInfo animatorClipInfo { get { return m_AnimatorClipInfo; } }
    }
}
