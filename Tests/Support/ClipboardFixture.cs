// The clipboard game's script: copies a text through GUIUtility.systemCopyBuffer and says what the
// clipboard then holds, in the player's window.
using TavloEngine;

namespace PlayerScripts
{
    public class ClipboardProbe : MonoBehaviour
    {
        void Start()
        {
            Debug.Log("Clipboard before [" + GUIUtility.systemCopyBuffer + "]");
            GUIUtility.systemCopyBuffer = "copied \u00e9 text";
            Debug.Log("Clipboard after [" + GUIUtility.systemCopyBuffer + "]");
        }
    }
}
