// Internal calls of the utility group: TavloEngine.Hash128 (text form and parsing, the hash's own
// functions, not a second form), TavloEngine.WWW (the legacy download object), TavloEngine.
// TavloLogWriter (the managed console writer's sink) and TavloEngine.TavloEventQueueSystem (the
// player has no global event queue).
//
// A managed WWW holds one reference to its native download in its first field, null once disposed;
// without one every call raises "WWW class has already been disposed.". Cached downloads give their
// data only as an asset bundle.
#include <cstdint>
#include <cstring>

#include "Runtime/Bindings/BindingGroupCalls.h"
#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Bindings/TextureBindingSupport.h"
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/Interfaces/IAudio.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Player/AssetBundle.h"
#include "Runtime/Player/AssetBundleUtility.h"
#include "Runtime/Textures/ImageLoading.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Runtime/Web/WWW.h"
#include "Runtime/Web/WWWAudio.h"

namespace
{
// ---- TavloEngine.Hash128

void Hash128_CUSTOM_INTERNAL_CALL_Parse(MonoString* text, Hash128* value)
{
    *value = StringToHash128(MonoStringToCpp(text));
}

// The hash arrives by value as its four 32-bit words, while the parse call above writes its result
// through a pointer.
MonoString* Hash128_CUSTOM_Internal_Hash128ToString(uint32_t d0, uint32_t d1, uint32_t d2, uint32_t d3)
{
    return MonoStringNew(Hash128ToString(d0, d1, d2, d3));
}

// ---- TavloEngine.WWW

const char kDisposedMessage[] = "WWW class has already been disposed.";

// Does not return when the wrapper holds no download: the resolve raises instead, so the calls
// below use the reference without a null test. Calls that must tolerate a disposed wrapper read
// the field themselves.
WWW& Self(MonoObject* self)
{
    return ResolveNativeValueOrRaise<WWW>(self, kDisposedMessage);
}

// Writes the pointer's bytes directly behind the object header, so the managed class must keep its
// pointer field first. Whatever was stored there is overwritten without being released, which is
// why the constructors run the destroy call first.
void StoreNative(MonoObject* self, WWW* download)
{
    memcpy(reinterpret_cast<char*>(self) + kScriptingObjectHeaderSize, &download, sizeof(download));
}

// A coroutine that yielded a script download resumes once the download is done.
bool WaitForScriptDownload(MonoObject* self, Object* owner, void* record, CallObjectState (*resume)(Object*, void*),
                           void (*cleanup)(void*))
{
    // Read straight from the field rather than through Self, so that yielding a disposed download
    // returns false instead of raising.
    WWW* download = nullptr;
    memcpy(&download, reinterpret_cast<const char*>(self) + kScriptingObjectHeaderSize, sizeof(download));
    // Nothing is scheduled in this case, and neither resume nor cleanup is called from here.
    if (download == nullptr)
        return false;
    // The order differs from this function's own parameters: resume comes first, then owner and
    // record, then cleanup.
    download->CallWhenDone(resume, owner, record, cleanup);
    return true;
}

// True (logged) for a cached download, whose data only its asset bundle gives.
bool RefusesDataAccess(WWW& download)
{
    // The refusal is logged and not raised, so each caller has to return at once, with null or
    // without touching its target.
    if (download.GetType() != WWW::kWWWTypeCached)
        return false;
    ErrorString("WWWCached data can only be accessed using the assetBundle property!");
    return true;
}

// Serves both the script's dispose and the two constructors, which call it with cancel set to true
// before they store a new download.
void WWW_CUSTOM_DestroyWWW(MonoObject* self, bool cancel)
{
    // NativeValueOf gives null for an empty field, so a second destroy, or one on a wrapper that
    // never got a download, does nothing.
    WWW* download = NativeValueOf<WWW>(self);
    if (download == nullptr)
        return;
    // Cleared first: whatever the tear-down leads to finds no download here.
    StoreNative(self, nullptr);
    WWW::Destroy(download, cancel);
}

// Headers come as one flat string array of alternating names and values. The body has three forms:
// a null array passes null with length -1, an empty array passes a non-null pointer with length 0,
// and a 3-byte array passes its first element's address with length 3.
void WWW_CUSTOM_InitWWW(MonoObject* self, MonoString* url, MonoArray* postData, MonoArray* headerStrings)
{
    // Must precede everything else, because the destroy and store steps below read and write
    // through self.
    Scripting::RaiseIfNull(self);
    WWW::Headers headers;
    const uint32_t count = scripting_array_length_safe(headerStrings);
    // Testing i + 1 keeps the value's index inside the array, so a trailing name without a value
    // is dropped. With 5 strings the loop takes pairs (0,1) and (2,3) and ignores index 4; with 0
    // or 1 strings it does not run.
    for (uint32_t i = 0; i + 1 < count; i += 2)
    {
        // The array holds references, so the element address is that of a string pointer and has
        // to be dereferenced once.
        MonoString* name = *static_cast<MonoString**>(scripting_array_element_ptr(headerStrings, i, sizeof(void*)));
        MonoString* value =
            *static_cast<MonoString**>(scripting_array_element_ptr(headerStrings, i + 1, sizeof(void*)));
        headers[MonoStringToCpp(name)] = MonoStringToCpp(value);
    }
    const uint8_t* data = nullptr;
    // -1 with a null pointer stands for "no body at all"; the versioned constructor and GetURL
    // pass the same pair.
    int length = -1;
    if (postData != nullptr)
    {
        length = int(scripting_array_length_safe(postData));
        // The address of element 0 is taken only when the array has one. An empty array falls
        // through to the empty literal below, which keeps the pointer non-null and so distinct
        // from having no body.
        data = length != 0 ? static_cast<const uint8_t*>(scripting_array_element_ptr(postData, 0, 1)) : nullptr;
        if (data == nullptr)
            data = reinterpret_cast<const uint8_t*>("");
    }
    // A constructor run again on a live download (by reflection) replaces it: the old one is
    // cancelled and released, as the script's Dispose would.
    WWW_CUSTOM_DestroyWWW(self, true);
    // Create can return null, as the test in GetURL shows. The field then stays empty and later
    // calls on the wrapper report it as disposed.
    StoreNative(self, WWW::Create(MonoStringToCpp(url), data, length, headers, false, Hash128(), 0));
}

// The versioned constructor: it sends no body and no headers, but passes the hash and checksum for
// which InitWWW gives an empty hash and 0.
void WWW_CUSTOM_INTERNAL_CALL_WWW(MonoObject* self, MonoString* url, Hash128* version, uint32_t crc)
{
    Scripting::RaiseIfNull(self);
    // Does nothing on a fresh wrapper; on a live one it releases the old download before the store
    // below overwrites the only pointer to it.
    WWW_CUSTOM_DestroyWWW(self, true);
    StoreNative(self, WWW::Create(MonoStringToCpp(url), nullptr, -1, WWW::Headers(), true, *version, crc));
}

// The answer is constant and the wrapper is not looked at, so this call also works on a disposed
// object.
bool WWW_CUSTOM_enforceWebSecurityRestrictions(MonoObject*)
{
    return false;
}

bool WWW_Get_Custom_PropIsDone(MonoObject* self)
{
    return Self(self).IsDone();
}

float WWW_Get_Custom_PropProgress(MonoObject* self)
{
    return Self(self).GetProgress();
}

float WWW_Get_Custom_PropUploadProgress(MonoObject* self)
{
    return Self(self).GetUploadProgress();
}

int WWW_Get_Custom_PropBytesDownloaded(MonoObject* self)
{
    return int(Self(self).GetSize());
}

// Differs from the bytesDownloaded call while data is not yet available. If 4096 bytes have
// arrived but HasDownloadedOrMayBlock returns false, bytesDownloaded gives 4096 and this gives 0.
int WWW_Get_Custom_PropSize(MonoObject* self)
{
    WWW& download = Self(self);
    return download.HasDownloadedOrMayBlock() ? int(download.GetSize()) : 0;
}

// No error becomes a managed null and not an empty string, so a script can test the property
// against null.
MonoString* WWW_Get_Custom_PropError(MonoObject* self)
{
    const char* error = Self(self).GetError();
    return error != nullptr ? MonoStringNew(error) : nullptr;
}

MonoString* WWW_Get_Custom_PropUrl(MonoObject* self)
{
    return MonoStringNew(Self(self).GetUrl());
}

MonoString* WWW_Get_Custom_PropResponseHeadersString(MonoObject* self)
{
    return MonoStringNew(Self(self).GetResponseHeaders());
}

// Has three outcomes: null for a cached download, an empty array while a download without error
// has no data available, and otherwise a copy of the data.
MonoArray* WWW_Get_Custom_PropBytes(MonoObject* self)
{
    WWW& download = Self(self);
    if (RefusesDataAccess(download))
        return nullptr;
    // The error is tested first, so a failed download skips HasDownloadedOrMayBlock and goes on to
    // whatever data it holds.
    if (download.GetError() == nullptr && !download.HasDownloadedOrMayBlock())
        return NewByteArray(nullptr, 0);
    const uint8_t* data = download.GetData();
    // The size is forced to 0 when there is no data, so a null pointer is never paired with a
    // non-zero length.
    return NewByteArray(data, data != nullptr ? download.GetSize() : 0);
}

// Creates a new texture on each call, and returns one even when the download has no data. Only a
// cached download yields null.
MonoObject* WWW_CUSTOM_GetTexture(MonoObject* self, bool markNonReadable)
{
    WWW& download = Self(self);
    if (RefusesDataAccess(download))
        return nullptr;
    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The new texture is reset and awakened before the image is loaded into it, so the loader
    // works on an initialised object.
    texture->Reset();
    texture->AwakeFromLoad(kAwakeFromScriptCreation);
    // Without the data the texture keeps the error image.
    if (download.HasDownloadedOrMayBlock())
        LoadMemoryBufferIntoTexture(*texture, download.GetData(), download.GetSize(), kLoadImageNoCompression,
                                    markNonReadable);
    else
        LoadMemoryBufferIntoTexture(*texture, nullptr, 0, kLoadImageNoCompression, markNonReadable);
    return Scripting::ScriptingWrapperFor(texture);
}

// Unlike GetTexture, this leaves the target untouched when no data is available.
void WWW_CUSTOM_LoadImageIntoTexture(MonoObject* self, MonoObject* textureWrapper)
{
    WWW& download = Self(self);
    // The cached test comes first, so HasDownloadedOrMayBlock is not called on a refused download.
    // The texture is resolved only after this line, so a null texture raises only once there is
    // data to load.
    if (RefusesDataAccess(download) || !download.HasDownloadedOrMayBlock())
        return;
    Texture2D& texture = ResolveEngineObjectOrRaise<Texture2D>(textureWrapper);
    const TextureFormat format = CurrentTextureFormat(texture);
    // A texture now in format 10, 11 or 12 has the new image compressed with dithering; any other
    // format loads uncompressed. The closing false in the load call is the non-readable flag, so
    // the texture is not marked non-readable.
    const bool dxt = format == TextureFormat(10) || format == TextureFormat(11) || format == TextureFormat(12);
    LoadMemoryBufferIntoTexture(texture, download.GetData(), download.GetSize(),
                                dxt ? kLoadImageCompressDithered : kLoadImageNoCompression, false);
}

MonoObject* WWW_CUSTOM_GetAudioClipInternal(MonoObject* self, bool threeD, bool stream, bool compressed, int audioType)
{
    (void)threeD;
    // The module is looked up before the wrapper is resolved: without an audio module the result
    // is null even for a disposed download.
    IAudio* audio = GetIAudio();
    if (audio == nullptr)
        return nullptr;
    WWW& download = Self(self);
    if (RefusesDataAccess(download))
        return nullptr;
    // The module takes the adapter: the clip owns it, or it is destroyed with a refused clip.
    Object* clip =
        audio->CreateAudioClipFromWWW(new WWWAudio(download), download.GetUrl(), stream, compressed, audioType);
    if (clip == nullptr)
        return nullptr;
    // The download is told of its clip only once the module has accepted it.
    download.SetAudioClip(clip);
    return Scripting::ScriptingWrapperFor(clip);
}

// Here the wrapper is resolved before the module is looked up, so a disposed download raises even
// when there is no audio module, unlike in the audio clip call.
MonoObject* WWW_Get_Custom_PropMovie(MonoObject* self)
{
    WWW& download = Self(self);
    if (RefusesDataAccess(download))
        return nullptr;
    IAudio* audio = GetIAudio();
    if (audio == nullptr)
        return nullptr;
    return Scripting::ScriptingWrapperFor(audio->CreateMovieTextureFromWWW(download));
}

// Has no cached-download refusal, since this property is the one way to reach such a download's
// data.
MonoObject* WWW_Get_Custom_PropAssetBundle(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(ExtractAssetBundle(Self(self)));
}

int WWW_Get_Custom_PropThreadPriority(MonoObject* self)
{
    return Self(self).GetThreadPriority();
}

void WWW_Set_Custom_PropThreadPriority(MonoObject* self, int priority)
{
    Self(self).SetThreadPriority(priority);
}

// Blocks until the download ends.
MonoString* WWW_CUSTOM_GetURL(MonoString* url)
{
    // This download has no managed wrapper, so the reference belongs to this function and must be
    // released before it returns.
    WWW* download = WWW::Create(MonoStringToCpp(url), nullptr, -1, WWW::Headers(), false, Hash128(), 0);
    if (download == nullptr)
        return MonoStringNew("");
    download->BlockUntilDone();
    // Starting from empty text means that a failed or empty download gives an empty string and not
    // null.
    MonoString* text = MonoStringNew("");
    if (download->HasDownloadedOrMayBlock() && download->GetData() != nullptr)
        text = MonoStringNewLength(reinterpret_cast<const char*>(download->GetData()), int(download->GetSize()));
    // Comes after the text is built, because GetData points into memory of the download.
    download->Release();
    return text;
}

// ---- TavloEngine.TavloLogWriter, TavloEngine.TavloEventQueueSystem

// The text as it stands: the managed writer brings its own line ends.
void TavloLogWriter_CUSTOM_WriteStringToTavloLog(MonoString* text)
{
    if (text == nullptr)
        return;
    // The text is passed as an argument and not as the format, so a percent sign in it, as in
    // "50%", is printed unchanged.
    printf_console("%s", MonoStringToCpp(text).c_str());
}

void TavloEventQueueSystem_CUSTOM_INTERNAL_CALL_GetGlobalEventQueue(void** value)
{
    *value = nullptr;
}

// Turns functions of different signatures into one pointer type so that they fit in a single
// table. The signature is lost here: nothing checks that it matches the managed declaration.
template<class F>
const void* F_(F* function)
{
    return reinterpret_cast<const void*>(function);
}

// Paired by index with the function table below: a new call goes at the same position in both,
// before the closing null.
const char* const s_Utils_IcallNames[] = {"TavloEngine.Hash128::INTERNAL_CALL_Parse",
                                          "TavloEngine.Hash128::Internal_Hash128ToString",
                                          "TavloEngine.WWW::InitWWW",
                                          "TavloEngine.WWW::INTERNAL_CALL_WWW",
                                          "TavloEngine.WWW::DestroyWWW",
                                          "TavloEngine.WWW::enforceWebSecurityRestrictions",
                                          "TavloEngine.WWW::get_isDone",
                                          "TavloEngine.WWW::get_progress",
                                          "TavloEngine.WWW::get_uploadProgress",
                                          "TavloEngine.WWW::get_bytesDownloaded",
                                          "TavloEngine.WWW::get_size",
                                          "TavloEngine.WWW::get_error",
                                          "TavloEngine.WWW::get_url",
                                          "TavloEngine.WWW::get_responseHeadersString",
                                          "TavloEngine.WWW::get_bytes",
                                          "TavloEngine.WWW::GetTexture",
                                          "TavloEngine.WWW::LoadImageIntoTexture",
                                          "TavloEngine.WWW::GetAudioClipInternal",
                                          "TavloEngine.WWW::get_movie",
                                          "TavloEngine.WWW::get_assetBundle",
                                          "TavloEngine.WWW::get_threadPriority",
                                          "TavloEngine.WWW::set_threadPriority",
                                          "TavloEngine.WWW::GetURL",
                                          "TavloEngine.TavloLogWriter::WriteStringToTavloLog",
                                          "TavloEngine.TavloEventQueueSystem::INTERNAL_CALL_GetGlobalEventQueue",
                                          nullptr};

const void* const s_Utils_IcallFuncs[] = {F_(&Hash128_CUSTOM_INTERNAL_CALL_Parse),
                                          F_(&Hash128_CUSTOM_Internal_Hash128ToString),
                                          F_(&WWW_CUSTOM_InitWWW),
                                          F_(&WWW_CUSTOM_INTERNAL_CALL_WWW),
                                          F_(&WWW_CUSTOM_DestroyWWW),
                                          F_(&WWW_CUSTOM_enforceWebSecurityRestrictions),
                                          F_(&WWW_Get_Custom_PropIsDone),
                                          F_(&WWW_Get_Custom_PropProgress),
                                          F_(&WWW_Get_Custom_PropUploadProgress),
                                          F_(&WWW_Get_Custom_PropBytesDownloaded),
                                          F_(&WWW_Get_Custom_PropSize),
                                          F_(&WWW_Get_Custom_PropError),
                                          F_(&WWW_Get_Custom_PropUrl),
                                          F_(&WWW_Get_Custom_PropResponseHeadersString),
                                          F_(&WWW_Get_Custom_PropBytes),
                                          F_(&WWW_CUSTOM_GetTexture),
                                          F_(&WWW_CUSTOM_LoadImageIntoTexture),
                                          F_(&WWW_CUSTOM_GetAudioClipInternal),
                                          F_(&WWW_Get_Custom_PropMovie),
                                          F_(&WWW_Get_Custom_PropAssetBundle),
                                          F_(&WWW_Get_Custom_PropThreadPriority),
                                          F_(&WWW_Set_Custom_PropThreadPriority),
                                          F_(&WWW_CUSTOM_GetURL),
                                          F_(&TavloLogWriter_CUSTOM_WriteStringToTavloLog),
                                          F_(&TavloEventQueueSystem_CUSTOM_INTERNAL_CALL_GetGlobalEventQueue),
                                          nullptr};
// Compares only the number of entries. Two entries swapped in one table would still compile and
// bind names to the wrong functions.
static_assert(sizeof(s_Utils_IcallNames) == sizeof(s_Utils_IcallFuncs), "one function per name");
// 2 hash calls, 21 download calls, 1 log call and 1 event queue call make 25; the null makes 26.
static_assert(sizeof(s_Utils_IcallNames) / sizeof(s_Utils_IcallNames[0]) == 26, "25 calls and the closing null");
} // namespace

void RegisterUtilsInternalCalls()
{
    RegisterInternalCallArrays(s_Utils_IcallNames, s_Utils_IcallFuncs);
    // Coroutines reach the download wait through this hook, so it is set together with the calls
    // that create downloads.
    Coroutine::SetDownloadWait(&WaitForScriptDownload);
}
