// Response bodies handed to the download handlers as a transfer hands them, in pieces, then
// completed: a texture handler decodes and uploads to a null graphics device, a bundle handler
// streams into the archive conversion (in memory, no cache) and makes the bundle, an audio clip
// handler makes a clip on the null audio output that reads the bytes as they grow. The first byte
// picks the handler, the second the piece size (1 byte to 32 KiB).
#include <algorithm>

#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Player/AssetBundle.h"
#include "Runtime/Player/UnloadAssetBundle.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Web/DownloadHandler.h"
#include "Tests/Fuzz/FuzzDownloadHandlerSeeds.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace
{
// Feeds the body in pieces until the handler refuses one, as the transfer stops there.
bool Feed(DownloadHandler& handler, const uint8_t* body, size_t length, size_t piece)
{
    for (size_t at = 0; at < length;)
    {
        const size_t size = std::min(piece, length - at);
        if (handler.OnReceiveData(body + at, size) != size)
            return false;
        at += size;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &downloadhandlerseeds::WriteSeeds);
    fuzz::StartRuntimeWithNullGraphics();
    fuzz::StartRuntimeWithNullAudio();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    const uint8_t which = input.Byte() % 3;
    const size_t piece = size_t(1) << (input.Byte() % 16);
    const uint8_t* body = input.Cursor();
    const size_t length = input.Remaining();
    if (which == downloadhandlerseeds::kTexture)
    {
        DownloadHandlerTexture* handler = new DownloadHandlerTexture(true);
        if (Feed(*handler, body, length, piece))
            handler->OnCompleteContent();
        if (Texture2D* texture = handler->GetTexture())
            DestroySingleObject(texture);
        handler->Release();
    }
    else if (which == downloadhandlerseeds::kBundle)
    {
        DownloadHandlerAssetBundle* handler = new DownloadHandlerAssetBundle("http://fuzz/net.bundle", 0);
        handler->Prepare();
        if (Feed(*handler, body, length, piece))
            handler->OnCompleteContent();
        else
            handler->OnAbort();
        if (AssetBundle* bundle = handler->GetAssetBundle())
            UnloadAssetBundle(*bundle, true);
        handler->Release();
    }
    else
    {
        DownloadHandlerAudioClip* handler = new DownloadHandlerAudioClip("http://fuzz/a.ogg", 14);
        // The clip is asked for before the bytes arrive, as a script that plays while it downloads.
        Object* clip = handler->GetAudioClip();
        if (Feed(*handler, body, length, piece))
            handler->OnCompleteContent();
        if (clip != nullptr)
            DestroySingleObject(clip);
        handler->Release();
    }
    return 0;
}
