using TavloEngine;

namespace SampleGame
{
    // The label in a corner of the view that shows how many bounces the crate counted: the crate's
    // script tells it each new count. Made on Awake, so that it reads "Bounces: 0" from the first
    // frame, whichever script starts first.
    public class BounceLabel : MonoBehaviour
    {
        public const int kFontSize = 16;
        CanvasLabel m_Label;

        void Awake()
        {
            Font font = Resources.GetBuiltinResource<Font>("Arial.ttf");
            CanvasRenderer canvasRenderer = GetComponent<CanvasRenderer>();
            if (font == null || canvasRenderer == null)
            {
                Debug.LogError("BounceLabel: no built-in font or no canvas renderer to show the count with");
                return;
            }
            m_Label = new CanvasLabel(canvasRenderer, font, kFontSize);
            Show(0);
        }

        public void Show(int bounces)
        {
            if (m_Label == null)
                return;
            m_Label.text = "Bounces: " + bounces;
            Debug.Log("Label shows " + m_Label.text + " at frame " + Time.frameCount);
        }
    }
}
