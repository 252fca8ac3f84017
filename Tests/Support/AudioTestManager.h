#pragma once
// An audio manager of a test's own: started on the null output at 48 kHz in the manager slot (the
// manager there before is put back when it stops), and one-second mono clips of a 16-bit WAV sine
// written into a resource file, awoken as a scene's load awakes them. The object model must be up;
// main thread.
#include <string>
#include <vector>

#include "Tests/Support/RuntimeStartup.h"

class AudioClip;
class AudioManager;
class Object;

class AudioTestManager
{
public:
    // False when the kit did not start; a disabled manager ("m_DisableAudio") never starts it.
    bool Start(bool disabled = false);
    // Puts the manager of the slot before back; the clips made are the caller's to destroy first.
    void Stop();
    AudioManager* Get() const { return m_Audio; }
    // Destroys the objects that still exist, latest first (filters before the objects holding
    // them), and waits (30 s at most) for the batch-delete thread, where a source's destructor asks
    // for the audio manager, to be done with them.
    static void DestroyLatestFirst(const std::vector<int>& instanceIDs);
    // A clip of a 440 Hz sine of amplitude 0.5 at rate, its bytes written to path; loaded in the
    // background (opened without blocking) when asked.
    AudioClip* MakeSineClip(const std::string& path, int rate, bool loadInBackground = false) const;

private:
    AudioManager* m_Audio = nullptr;
    Object* m_Saved = nullptr;
};

// A test with the engine up without graphics, the message tables resolved (as the player's graphics
// start resolves them: a listener hears of components added to its object through them) and an
// audio manager of its own. At tear-down the objects listed go first, latest first, then the assets
// listed, then the manager.
class AudioRuntimeTest : public RuntimeStartupTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    AudioTestManager m_Manager;
    AudioManager* m_Audio = nullptr;
    std::vector<int> m_Objects;
    std::vector<Object*> m_Assets;
};
