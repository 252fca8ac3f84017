// Internal calls of TavloEngine.Networking: TavloWebRequest, UploadHandler(Raw), DownloadHandler and
// its buffer, script, texture, asset-bundle and audio-clip handlers (engine code alone makes file handlers). Each managed wrapper keeps its native
// object's address in its first field, empty once destroyed; a handler keeps a pinned handle to its wrapper (its script
// handle) until the wrapper is destroyed, so a request can hand the wrapper back. Main thread.
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Bindings/ScriptingAsyncOperation.h"
#include "Runtime/Bindings/TextureBindingSupport.h"
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Player/AssetBundle.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Web/TavloWebRequest.h"
#include "Runtime/Web/TavloWebRequestBindings.h"
#include "Runtime/Web/TavloWebRequestManager.h"

// A named namespace: the build compiles binding sources together, and their unnamed helpers share names.
namespace webrequestbindings
{
const char kRequestDestroyed[] = "TavloWebRequest has already been destroyed";
const char kUploadDestroyed[] = "UploadHandlerRaw has already been destroyed";
const char kDownloadDestroyed[] = "DownloadHandler has already been destroyed";
// Also raised for a live handler of another kind, because ResolveHandler reports both cases alike.
const char kBufferDestroyed[] = "DownloadHandlerBuffer has already been destroyed";

// Copies the address as it stands, without converting it. An address stored as a derived handler
// and read back as its base is therefore right only while the base part sits at the start of the
// object. The previous pointer is not released.
template<class T>
void StoreNative(MonoObject* self, T* native)
{
    memcpy(reinterpret_cast<char*>(self) + kScriptingObjectHeaderSize, &native, sizeof(native));
}

// Null becomes empty text, so the native setters and header lookups cannot tell a null argument
// from an empty one.
std::string Text(MonoString* text)
{
    return text != nullptr ? MonoStringToCpp(text) : std::string();
}

// The length is passed explicitly, so text with a zero byte inside is not cut short there. Empty
// text gives an empty managed string, not null.
MonoString* NewText(const std::string& text)
{
    return MonoStringNewLength(text.data(), int(text.size()));
}

// Unbinds the handler from its wrapper and drops the wrapper's reference: a request that holds
// the handler keeps it alive. The collector's finalizer thread leaves a download handler's unbind
// to the main thread (a script handler leaves the main thread's list); the wrapper forgets it at
// once either way, so a second destroy finds nothing.
template<class Handler>
void DestroyHandler(MonoObject* self)
{
    Handler* handler = NativeValueOf<Handler>(self);
    if (handler == nullptr)
        return;
    // The type is spelled out because it cannot be deduced from nullptr. Clearing the field before
    // the unbinding means that a call on the wrapper made meanwhile finds no handler.
    StoreNative<Handler>(self, nullptr);
    // The test is for exactly DownloadHandler, so callers must instantiate this with the base
    // class. An instantiation with, say, DownloadHandlerBuffer would take the other branch and
    // unbind on whatever thread it runs on.
    if constexpr (std::is_same_v<Handler, DownloadHandler>)
    {
        // On another thread the handler is only queued, and its reference is not dropped here. On
        // the main thread the unbind and the release happen at once.
        if (!Thread::CurrentThreadIsMainThread())
            TavloWebRequestManager::QueueUnbind(handler);
        else
            handler->UnbindWrapperAndRelease();
    }
    else
    {
        // A handle of 0 means that the handler is not bound to a wrapper, so there is nothing to
        // unbind or free.
        if (handler->m_ScriptHandle != 0)
        {
            // Runs while the handle is still valid. The handle is then freed and set to 0, so that
            // WrapperOf sees a handler without a wrapper and the handle is not freed twice.
            handler->OnUnbindScriptingObject();
            scripting_gchandle_free(handler->m_ScriptHandle);
            handler->m_ScriptHandle = 0;
        }
        // Outside the handle test, because the wrapper's reference has to be given up whether or
        // not a handle was set.
        handler->Release();
    }
}

// The handler holds its wrapper by a weak handle, so that a handler the script drops unattached
// is collected and its finalizer releases it; a request it is attached to keeps the wrapper alive
// (KeepWrapper). A constructor run again on a live wrapper (by reflection) replaces its handler:
// the old one is unbound and released first.
template<class Base, class Handler>
void BindHandler(MonoObject* self, Handler* handler)
{
    // The static creators take the wrapper as an argument, which a script can pass as null.
    if (self == nullptr)
    {
        // No wrapper will own the new handler, so its reference is dropped before the raise, which
        // does not return.
        handler->Release();
        Scripting::RaiseNullException("The handler to create has no script object");
    }
    // Has to come before the store, which would overwrite the only pointer to the old handler. It
    // goes by the base class, so the old handler may be of another kind than the new one.
    DestroyHandler<Base>(self);
    StoreNative(self, handler);
    handler->m_ScriptHandle = scripting_gchandle_weak_new(self);
    // Called last, when the wrapper's field and the script handle are both set and the hook can
    // rely on them.
    handler->OnBindScriptingObject();
}

// The wrapper's handler as the kind the call works on. The creators are calls of the base class, so
// a script reaching them by reflection can put one kind of handler under another kind's wrapper: a
// handler of another kind is refused like a destroyed one.
template<class Handler>
Handler& ResolveHandler(MonoObject* self, const char* message)
{
    // The cast gives null both for an empty field and for a handler of another kind, so the one
    // test below covers the two cases.
    Handler* handler = dynamic_cast<Handler*>(NativeValueOf<DownloadHandler>(self));
    if (handler == nullptr)
        Scripting::RaiseNullException("%s", message);
    return *handler;
}

// The request's strong handle on the wrapper of the handler just attached, in place of the last.
void KeepWrapper(uint64_t& kept, MonoObject* wrapper)
{
    // 0 stands for no handle. Passing a null wrapper therefore just frees what was kept, which is
    // how the request's destroy uses this.
    if (kept != 0)
        scripting_gchandle_free(kept);
    kept = wrapper != nullptr ? scripting_gchandle_new(wrapper) : 0;
}

// The wrapper a request's handler was bound to; a handler without one raises.
template<class Handler>
MonoObject* WrapperOf(Handler* handler, const char* message)
{
    // A request with no handler attached gives null; that is a normal state and does not raise.
    if (handler == nullptr)
        return nullptr;
    // The handle is weak, so its target can be null even when the handle is not 0. An unbound
    // handler and a collected wrapper both end in the raise below.
    MonoObject* wrapper =
        handler->m_ScriptHandle != 0 ? scripting_gchandle_get_target(handler->m_ScriptHandle) : nullptr;
    if (wrapper == nullptr)
        Scripting::RaiseNullException("%s", message);
    return wrapper;
}

// ---- TavloEngine.Networking.UploadHandler, UploadHandlerRaw

void UploadHandler_InternalCreateRaw(MonoObject* self, MonoArray* data)
{
    // A null array and an empty one differ: null creates a handler without payload, while an empty
    // array raises an argument exception.
    UploadHandlerRaw* handler = nullptr;
    if (data == nullptr)
        handler = new UploadHandlerRaw();
    else
    {
        const uint32_t length = scripting_array_length_safe(data);
        // Checked before the handler is created, so the raise leaves nothing to release.
        if (length == 0)
            Scripting::RaiseArgumentException("Cannot create a data handler without payload data");
        handler = new UploadHandlerRaw(scripting_array_element_ptr(data, 0, 1), length);
    }
    // A failed allocation is logged and not raised. BindHandler is not reached, so a fresh wrapper
    // stays empty and later calls on it raise as destroyed, while a wrapper that already had a
    // handler keeps it.
    if (handler == nullptr || !handler->IsValid())
    {
        if (handler != nullptr)
            handler->Release();
        ErrorString("Unable to allocate the upload handler's payload");
        return;
    }
    BindHandler<UploadHandler>(self, handler);
}

// Goes by the base class, as BindHandler does, so one destroy call serves whatever upload handler
// the wrapper holds.
void UploadHandler_InternalDestroy(MonoObject* self)
{
    DestroyHandler<UploadHandler>(self);
}

MonoString* UploadHandlerRaw_InternalGetContentType(MonoObject* self)
{
    return NewText(ResolveNativeValueOrRaise<UploadHandlerRaw>(self, kUploadDestroyed).m_ContentType);
}

// A null content type is stored as empty text, and the getter then returns an empty string.
void UploadHandlerRaw_InternalSetContentType(MonoObject* self, MonoString* contentType)
{
    ResolveNativeValueOrRaise<UploadHandlerRaw>(self, kUploadDestroyed).m_ContentType = Text(contentType);
}

MonoArray* UploadHandlerRaw_InternalGetData(MonoObject* self)
{
    UploadHandlerRaw& handler = ResolveNativeValueOrRaise<UploadHandlerRaw>(self, kUploadDestroyed);
    // The array is sized by GetNumBytesLeft, so its length follows what the handler has left and
    // not a separately kept total.
    return NewByteArray(handler.GetBytes(), size_t(handler.GetNumBytesLeft()));
}

float UploadHandlerRaw_InternalGetProgress(MonoObject* self)
{
    return ResolveNativeValueOrRaise<UploadHandlerRaw>(self, kUploadDestroyed).GetProgress();
}

// ---- TavloEngine.Networking.DownloadHandler, DownloadHandlerBuffer

void DownloadHandler_InternalCreateBuffer(MonoObject* self)
{
    DownloadHandlerBuffer* handler = new DownloadHandlerBuffer();
    if (handler == nullptr)
    {
        ErrorString("Unable to allocate the download handler");
        return;
    }
    BindHandler<DownloadHandler>(self, handler);
}

void DownloadHandler_InternalCreateScript(MonoObject* self)
{
    DownloadHandlerScript* handler = new DownloadHandlerScript();
    // Unlike the buffer handler, a script handler can be created and still be unusable, hence the
    // validity test. The unusable one is released here because no wrapper has taken it over.
    if (handler == nullptr || !handler->IsValid())
    {
        if (handler != nullptr)
            handler->Release();
        ErrorString("Unable to allocate the download handler");
        return;
    }
    BindHandler<DownloadHandler>(self, handler);
}

// The handler is resolved before the buffer is passed on, so a wrapper holding another kind of
// download handler raises and the buffer is not used.
void DownloadHandlerScript_InternalSetPreallocatedBuffer(MonoObject* self, MonoArray* buffer)
{
    ResolveHandler<DownloadHandlerScript>(self, "DownloadHandlerScript has already been destroyed")
        .SetPreallocatedBuffer(buffer);
}

void DownloadHandler_InternalDestroy(MonoObject* self)
{
    DestroyHandler<DownloadHandler>(self);
}

// Works on the base class and so skips the kind test of ResolveHandler: whichever download handler
// the wrapper holds can answer.
bool DownloadHandler_get_isDone(MonoObject* self)
{
    return ResolveNativeValueOrRaise<DownloadHandler>(self, kDownloadDestroyed).IsDone();
}

MonoArray* DownloadHandlerBuffer_InternalGetData(MonoObject* self)
{
    DownloadHandlerBuffer& handler = ResolveHandler<DownloadHandlerBuffer>(self, kBufferDestroyed);
    return NewByteArray(handler.GetBytes(), handler.GetLength());
}

MonoString* DownloadHandlerBuffer_InternalGetText(MonoObject* self)
{
    DownloadHandlerBuffer& handler = ResolveHandler<DownloadHandlerBuffer>(self, kBufferDestroyed);
    // A download without bytes gives an empty string, not null, and no null pointer reaches the
    // string call below.
    if (handler.GetBytes() == nullptr || handler.GetLength() == 0)
        return NewText(std::string());
    // The length is passed along, so the buffer needs no terminating zero.
    return MonoStringNewLength(reinterpret_cast<const char*>(handler.GetBytes()), int(handler.GetLength()));
}

// ---- TavloEngine.Networking.DownloadHandlerTexture, DownloadHandlerAssetBundle, DownloadHandlerAudioClip

template<class Handler>
void CreateHandler(MonoObject* self, Handler* handler)
{
    if (handler == nullptr)
    {
        ErrorString("Unable to allocate the download handler");
        return;
    }
    BindHandler<DownloadHandler>(self, handler);
}

void DownloadHandler_InternalCreateTexture(MonoObject* self, bool readable)
{
    // The flag is inverted on the way in: a script asking for a readable texture (true) passes
    // false to the handler.
    CreateHandler(self, new DownloadHandlerTexture(!readable));
}

void DownloadHandler_InternalCreateAssetBundle(MonoObject* self, MonoString* url, uint32_t crc)
{
    CreateHandler(self, new DownloadHandlerAssetBundle(Text(url), crc));
}

void DownloadHandler_INTERNAL_CALL_InternalCreateAssetBundle(MonoObject* self, MonoString* url, const Hash128* hash,
                                                             uint32_t crc)
{
    // A null hash becomes a default Hash128, so this call uses the constructor with a hash in
    // either case. The call above, without a hash, uses the two-argument one.
    CreateHandler(self, new DownloadHandlerAssetBundle(Text(url), hash != nullptr ? *hash : Hash128(), crc));
}

void DownloadHandler_InternalCreateAudioClip(MonoObject* self, MonoString* url, int audioType)
{
    CreateHandler(self, new DownloadHandlerAudioClip(Text(url), audioType));
}

MonoObject* DownloadHandlerTexture_InternalGetTexture(MonoObject* self)
{
    DownloadHandlerTexture& handler =
        ResolveHandler<DownloadHandlerTexture>(self, "DownloadHandlerTexture has already been destroyed");
    // An unfinished download raises here, so a null result means that the download ended without a
    // texture.
    if (!handler.IsDone())
        Scripting::RaiseInvalidOperationException("Texture has not yet finished downloading");
    Texture2D* texture = handler.GetTexture();
    // The wrapper is looked up by instance id and not by pointer. A handler without a texture
    // gives id 0, which is turned into null without a lookup.
    const int id = texture != nullptr ? texture->GetInstanceID() : 0;
    return id != 0 ? Scripting::GetScriptingWrapperForInstanceID(id) : nullptr;
}

// Has no test for completion, unlike InternalGetTexture: it copies whatever bytes the handler
// holds at the time of the call.
MonoArray* DownloadHandlerTexture_InternalGetData(MonoObject* self)
{
    DownloadHandlerTexture& handler =
        ResolveHandler<DownloadHandlerTexture>(self, "DownloadHandlerTexture has already been destroyed");
    return NewByteArray(handler.GetBytes(), handler.GetLength());
}

// Neither an unfinished download nor a failed one is tested for here; a handler that has no bundle
// to give simply yields null.
MonoObject* DownloadHandlerAssetBundle_get_assetBundle(MonoObject* self)
{
    AssetBundle* bundle =
        ResolveHandler<DownloadHandlerAssetBundle>(self, "DownloadHandlerAssetBundle has already been destroyed")
            .GetAssetBundle();
    return bundle != nullptr ? Scripting::ScriptingWrapperFor(bundle) : nullptr;
}

MonoArray* DownloadHandlerAudioClip_InternalGetData(MonoObject* self)
{
    DownloadHandlerAudioClip& handler =
        ResolveHandler<DownloadHandlerAudioClip>(self, "DownloadHandlerAudioClip has already been destroyed");
    // The lock spans reading the pointer, reading the length and copying the bytes. Without it the
    // data could change between those steps, and the length could belong to a different buffer
    // than the pointer.
    handler.LockPartialData();
    MonoArray* data = NewByteArray(handler.GetBytes(), handler.GetLength());
    handler.UnlockPartialData();
    return data;
}

MonoObject* DownloadHandlerAudioClip_get_audioClip(MonoObject* self)
{
    Object* clip = ResolveHandler<DownloadHandlerAudioClip>(self, "DownloadHandlerAudioClip has already been destroyed")
                       .GetAudioClip();
    return clip != nullptr ? Scripting::ScriptingWrapperFor(clip) : nullptr;
}

// ---- TavloEngine.Networking.TavloWebRequest

TavloWebRequest& Request(MonoObject* self)
{
    return ResolveNativeValueOrRaise<TavloWebRequest>(self, kRequestDestroyed);
}

// A setter's request, refused with the setter's message unless it can still be changed.
TavloWebRequest& Modifiable(MonoObject* self, const char* message)
{
    // Resolved before the state is looked at, so a destroyed request raises its own message and
    // not the setter's.
    TavloWebRequest& request = Request(self);
    // Only a request that has not been begun passes. From InternalBegin on, every call that goes
    // through here is refused, a second begin included.
    if (request.GetState() != kWebRequestCreated)
        Scripting::RaiseInvalidOperationException("%s", message);
    return request;
}

// A native setter's refusal (the state changed meanwhile, or the header check) raises its message.
void CheckSetter(int code)
{
    if (code != 0)
        Scripting::RaiseInvalidOperationException("%s", GetWebErrorString(code));
}

// The order matters: the field is emptied first, then the transfer is aborted, the handler
// wrappers are let go, and the request's reference is dropped last, since the steps before it
// still use the request.
void TavloWebRequest_InternalDestroy(MonoObject* self)
{
    TavloWebRequest* request = NativeValueOf<TavloWebRequest>(self);
    if (request == nullptr)
        return;
    StoreNative<TavloWebRequest>(self, nullptr);
    // Dropping the reference alone would not stop a transfer if something else still holds the
    // request, so it is aborted explicitly.
    request->Abort();
    // The request's strong handles would keep both wrappers from being collected, so they are
    // freed while the request is still there to be read.
    KeepWrapper(request->m_UploadHandlerWrapper, nullptr);
    KeepWrapper(request->m_DownloadHandlerWrapper, nullptr);
    request->Release();
}

void TavloWebRequest_InternalCreate(MonoObject* self)
{
    // The new request is created before the old one is destroyed, so if creation fails the wrapper
    // keeps the request it had.
    TavloWebRequest* request = TavloWebRequestManager::CreateTavloWebRequest();
    if (request == nullptr)
    {
        ErrorString("Unable to initialize TavloWebRequest");
        return;
    }
    // A constructor run again on a live request (by reflection) replaces it: the old one is
    // aborted and released.
    TavloWebRequest_InternalDestroy(self);
    StoreNative(self, request);
}

// Starts the request and returns the managed operation that a script can wait on. Once it has
// succeeded, Modifiable refuses further changes.
MonoObject* TavloWebRequest_InternalBegin(MonoObject* self)
{
    TavloWebRequest& request =
        Modifiable(self, "TavloWebRequest has already been sent; cannot begin sending the request again");
    TavloWebRequestAsyncOperation* operation = new TavloWebRequestAsyncOperation(&request);
    if (request.BeginWithOperation(operation) != 0)
    {
        // The operation was not taken into use, so the reference from its creation is dropped
        // here, before the raise leaves the function.
        operation->Release();
        Scripting::RaiseInvalidOperationException("Request already transmitted");
    }
    return CreateScriptingAsyncOperation(GetCoreScriptingClasses().asyncOperation, operation);
}

// Has no state test, so a script may abort before sending, during the transfer or after it; only a
// destroyed request raises.
void TavloWebRequest_InternalAbort(MonoObject* self)
{
    Request(self).Abort();
}

void TavloWebRequest_InternalSetMethod(MonoObject* self, int32_t method)
{
    TavloWebRequest& request =
        Modifiable(self, "TavloWebRequest has already been sent and its request method can no longer be altered");
    // Checked before the cast below, so that only values from kWebRequestGet to kWebRequestCustom,
    // both included, become the enum. The state test runs earlier, so a request already sent
    // reports that even when the method is out of range.
    if (method < kWebRequestGet || method > kWebRequestCustom)
        Scripting::RaiseArgumentException("Unknown request method %d", method);
    CheckSetter(request.SetMethod(TavloWebRequestMethod(method)));
}

void TavloWebRequest_InternalSetCustomMethod(MonoObject* self, MonoString* method)
{
    TavloWebRequest& request =
        Modifiable(self, "TavloWebRequest has already been sent and its request method can no longer be altered");
    CheckSetter(request.SetCustomMethod(Text(method)));
}

int32_t TavloWebRequest_InternalGetMethod(MonoObject* self)
{
    return Request(self).GetMethod();
}

MonoString* TavloWebRequest_InternalGetCustomMethod(MonoObject* self)
{
    return NewText(Request(self).GetCustomMethod());
}

int32_t TavloWebRequest_InternalGetError(MonoObject* self)
{
    return Request(self).GetError();
}

// A null message is passed on as null, so a script can tell "no error" by comparing with null.
MonoString* TavloWebRequest_get_error(MonoObject* self)
{
    const char* message = Request(self).GetErrorString();
    return message != nullptr ? MonoStringNew(message) : nullptr;
}

bool TavloWebRequest_get_useHttpContinue(MonoObject* self)
{
    return Request(self).GetUseHttpContinue();
}

void TavloWebRequest_set_useHttpContinue(MonoObject* self, bool on)
{
    TavloWebRequest& request =
        Modifiable(self, "TavloWebRequest has already been sent and its 100-Continue setting cannot be altered");
    CheckSetter(request.SetUseHttpContinue(on));
}

MonoString* TavloWebRequest_InternalGetUrl(MonoObject* self)
{
    return NewText(Request(self).GetUrl());
}

void TavloWebRequest_InternalSetUrl(MonoObject* self, MonoString* url)
{
    TavloWebRequest& request = Modifiable(self, "TavloWebRequest has already been sent and its URL cannot be altered");
    CheckSetter(request.SetUrl(Text(url)));
}

int64_t TavloWebRequest_get_responseCode(MonoObject* self)
{
    return Request(self).GetResponseCode();
}

float TavloWebRequest_get_uploadProgress(MonoObject* self)
{
    TavloWebRequest& request = Request(self);
    // Gives -1 until the request is sent, which lets a script tell a request that has not started
    // from one that has sent nothing yet.
    return request.GetState() == kWebRequestCreated ? -1.0f : request.GetUploadProgress();
}

// The same test as in Modifiable: while this is true, the setters get past their state check.
bool TavloWebRequest_get_isModifiable(MonoObject* self)
{
    return Request(self).GetState() == kWebRequestCreated;
}

bool TavloWebRequest_get_isDone(MonoObject* self)
{
    return Request(self).IsDone();
}

bool TavloWebRequest_get_isError(MonoObject* self)
{
    return Request(self).IsError();
}

float TavloWebRequest_get_downloadProgress(MonoObject* self)
{
    TavloWebRequest& request = Request(self);
    // -1 before sending, as for the upload progress.
    return request.GetState() == kWebRequestCreated ? -1.0f : request.GetDownloadProgress();
}

uint64_t TavloWebRequest_get_uploadedBytes(MonoObject* self)
{
    return Request(self).GetUploadBytes();
}

uint64_t TavloWebRequest_get_downloadedBytes(MonoObject* self)
{
    return Request(self).GetDownloadBytes();
}

int32_t TavloWebRequest_get_redirectLimit(MonoObject* self)
{
    return int32_t(Request(self).GetRedirectLimit());
}

void TavloWebRequest_set_redirectLimit(MonoObject* self, int32_t limit)
{
    TavloWebRequest& request =
        Modifiable(self, "TavloWebRequest has already been sent and its redirect limit cannot be altered");
    // The bound is inclusive: 128 is accepted and 129 raises. There is no lower bound here, so a
    // negative limit goes to the native setter, and a refusal there is raised by CheckSetter.
    if (limit > 128)
        Scripting::RaiseArgumentException("Cannot set a redirect limit higher than %d redirects", 128);
    CheckSetter(request.SetRedirectLimit(limit));
}

bool TavloWebRequest_get_chunkedTransfer(MonoObject* self)
{
    return Request(self).GetChunkedTransfer();
}

void TavloWebRequest_set_chunkedTransfer(MonoObject* self, bool on)
{
    TavloWebRequest& request = Modifiable(
        self, "TavloWebRequest has already been sent and its chunked transfer encoding setting cannot be altered");
    CheckSetter(request.SetChunkedTransfer(on));
}

MonoString* TavloWebRequest_GetRequestHeader(MonoObject* self, MonoString* name)
{
    // The result points to the stored value, or is null for a header that is not set. A header set
    // to empty text therefore comes back as an empty string and a missing one as null.
    const std::string* value = Request(self).GetRequestHeader(Text(name));
    return value != nullptr ? NewText(*value) : nullptr;
}

void TavloWebRequest_InternalSetRequestHeader(MonoObject* self, MonoString* name, MonoString* value)
{
    TavloWebRequest& request =
        Modifiable(self, "TavloWebRequest has already been sent and its request headers cannot be altered");
    // Null names and values arrive as empty text, so it is left to the native header check to
    // accept or refuse them.
    CheckSetter(request.SetRequestHeader(Text(name), Text(value)));
}

MonoString* TavloWebRequest_GetResponseHeader(MonoObject* self, MonoString* name)
{
    const std::string* value = Request(self).GetResponseHeader(Text(name));
    return value != nullptr ? NewText(*value) : nullptr;
}

MonoArray* TavloWebRequest_InternalGetResponseHeaderKeys(MonoObject* self)
{
    // The names are held in a local list, which gives the array its size before it is filled.
    const std::vector<std::string> names = Request(self).GetResponseHeaderNames();
    // No headers give null and not an empty array, so the managed side has to handle null.
    if (names.empty())
        return nullptr;
    MonoArray* array =
        scripting_array_new(GetScriptingManager().GetCommonClasses().string, sizeof(void*), names.size());
    // Each slot holds a reference to a newly made string. The cast is needed because the slots are
    // typed as plain objects.
    for (size_t i = 0; i < names.size(); ++i)
        *Scripting::GetScriptingArrayObjectElementImpl(array, int(i)) =
            reinterpret_cast<MonoObject*>(NewText(names[i]));
    return array;
}

// Returns the very wrapper the script attached, not a new one, and null when none is attached.
MonoObject* TavloWebRequest_get_uploadHandler(MonoObject* self)
{
    return WrapperOf(Request(self).GetUploadHandler(), "UploadHandler has already been destroyed");
}

void TavloWebRequest_set_uploadHandler(MonoObject* self, MonoObject* handler)
{
    TavloWebRequest& request =
        Modifiable(self, "TavloWebRequest has already been sent; cannot modify the upload handler");
    // A null argument detaches: native stays null, and KeepWrapper then only frees the previous
    // wrapper's handle. A wrapper whose handler was destroyed raises instead of counting as null.
    UploadHandler* native = nullptr;
    if (handler != nullptr)
        native = &ResolveNativeValueOrRaise<UploadHandler>(handler, kUploadDestroyed);
    // Comes before KeepWrapper: when the request refuses the handler, the raise skips the next
    // line, and the kept wrapper still matches the handler the request has.
    CheckSetter(request.SetUploadHandler(native));
    KeepWrapper(request.m_UploadHandlerWrapper, handler);
}

MonoObject* TavloWebRequest_get_downloadHandler(MonoObject* self)
{
    return WrapperOf(Request(self).GetDownloadHandler(), kDownloadDestroyed);
}

void TavloWebRequest_set_downloadHandler(MonoObject* self, MonoObject* handler)
{
    TavloWebRequest& request =
        Modifiable(self, "TavloWebRequest has already been sent; cannot modify the download handler");
    DownloadHandler* native = nullptr;
    if (handler != nullptr)
        native = &ResolveNativeValueOrRaise<DownloadHandler>(handler, kDownloadDestroyed);
    CheckSetter(request.SetDownloadHandler(native));
    // Keeps the wrapper alive for as long as its handler is attached. The handler itself has only
    // a weak handle, so without this the wrapper could be collected and the getter above would
    // raise.
    KeepWrapper(request.m_DownloadHandlerWrapper, handler);
}

template<class F>
const void* F_(F* function)
{
    return reinterpret_cast<const void*>(function);
}

// Name and function share one row, so inserting or moving a row cannot bind a name to the wrong
// function.
struct Call
{
    const char* name;
    const void* function;
};

// The row count is deduced from the array, so the tables need no closing null entry.
template<size_t kCount>
void RegisterCalls(const Call (&calls)[kCount])
{
    for (const Call& call : calls)
        scripting_add_internal_call(call.name, call.function);
}

// Builds both halves of a row from one word: get_isDone gives the name
// "TavloEngine.Networking.TavloWebRequest::get_isDone" and the function
// TavloWebRequest_get_isDone. A function for this table must therefore be called exactly like its
// managed method, after the prefix.
#define WEB_REQUEST_CALL(name)                                                                                         \
    {                                                                                                                  \
        "TavloEngine.Networking.TavloWebRequest::" #name, F_(&TavloWebRequest_##name)                                  \
    }

// The creator and destroy calls are registered on the base class, the payload and content type
// calls on UploadHandlerRaw.
void RegisterUploadHandlerCalls()
{
    static const Call calls[] = {
        {"TavloEngine.Networking.UploadHandler::InternalCreateRaw", F_(&UploadHandler_InternalCreateRaw)},
        {"TavloEngine.Networking.UploadHandler::InternalDestroy", F_(&UploadHandler_InternalDestroy)},
        {"TavloEngine.Networking.UploadHandlerRaw::InternalGetContentType",
         F_(&UploadHandlerRaw_InternalGetContentType)},
        {"TavloEngine.Networking.UploadHandlerRaw::InternalSetContentType",
         F_(&UploadHandlerRaw_InternalSetContentType)},
        {"TavloEngine.Networking.UploadHandlerRaw::InternalGetData", F_(&UploadHandlerRaw_InternalGetData)},
        {"TavloEngine.Networking.UploadHandlerRaw::InternalGetProgress", F_(&UploadHandlerRaw_InternalGetProgress)},
    };
    RegisterCalls(calls);
}

void RegisterDownloadHandlerCalls()
{
    // All the creators belong to the base class, whatever kind of handler they make. The calls of
    // a single kind therefore have to check what the wrapper really holds, which ResolveHandler
    // does.
    static const Call calls[] = {
        {"TavloEngine.Networking.DownloadHandler::InternalCreateBuffer", F_(&DownloadHandler_InternalCreateBuffer)},
        {"TavloEngine.Networking.DownloadHandler::InternalCreateScript", F_(&DownloadHandler_InternalCreateScript)},
        {"TavloEngine.Networking.DownloadHandler::InternalCreateTexture", F_(&DownloadHandler_InternalCreateTexture)},
        {"TavloEngine.Networking.DownloadHandler::InternalCreateAssetBundle",
         F_(&DownloadHandler_InternalCreateAssetBundle)},
        {"TavloEngine.Networking.DownloadHandler::INTERNAL_CALL_InternalCreateAssetBundle",
         F_(&DownloadHandler_INTERNAL_CALL_InternalCreateAssetBundle)},
        {"TavloEngine.Networking.DownloadHandler::InternalCreateAudioClip",
         F_(&DownloadHandler_InternalCreateAudioClip)},
        {"TavloEngine.Networking.DownloadHandler::InternalDestroy", F_(&DownloadHandler_InternalDestroy)},
        {"TavloEngine.Networking.DownloadHandler::get_isDone", F_(&DownloadHandler_get_isDone)},
        {"TavloEngine.Networking.DownloadHandlerBuffer::InternalGetData", F_(&DownloadHandlerBuffer_InternalGetData)},
        {"TavloEngine.Networking.DownloadHandlerBuffer::InternalGetText", F_(&DownloadHandlerBuffer_InternalGetText)},
        {"TavloEngine.Networking.DownloadHandlerScript::InternalSetPreallocatedBuffer",
         F_(&DownloadHandlerScript_InternalSetPreallocatedBuffer)},
        {"TavloEngine.Networking.DownloadHandlerTexture::InternalGetTexture",
         F_(&DownloadHandlerTexture_InternalGetTexture)},
        {"TavloEngine.Networking.DownloadHandlerTexture::InternalGetData", F_(&DownloadHandlerTexture_InternalGetData)},
        {"TavloEngine.Networking.DownloadHandlerAssetBundle::get_assetBundle",
         F_(&DownloadHandlerAssetBundle_get_assetBundle)},
        {"TavloEngine.Networking.DownloadHandlerAudioClip::InternalGetData",
         F_(&DownloadHandlerAudioClip_InternalGetData)},
        {"TavloEngine.Networking.DownloadHandlerAudioClip::get_audioClip", F_(&DownloadHandlerAudioClip_get_audioClip)},
    };
    // 8 calls on the base class and 8 on the specific handlers. A row added or removed has to
    // change this number too.
    static_assert(sizeof(calls) / sizeof(calls[0]) == 16, "the download handlers' 16 calls");
    RegisterCalls(calls);
}

void RegisterWebRequestCalls()
{
    static const Call calls[] = {
        WEB_REQUEST_CALL(InternalCreate),      WEB_REQUEST_CALL(InternalDestroy),
        WEB_REQUEST_CALL(InternalBegin),       WEB_REQUEST_CALL(InternalAbort),
        WEB_REQUEST_CALL(InternalSetMethod),   WEB_REQUEST_CALL(InternalSetCustomMethod),
        WEB_REQUEST_CALL(InternalGetMethod),   WEB_REQUEST_CALL(InternalGetCustomMethod),
        WEB_REQUEST_CALL(InternalGetError),    WEB_REQUEST_CALL(get_error),
        WEB_REQUEST_CALL(get_useHttpContinue), WEB_REQUEST_CALL(set_useHttpContinue),
        WEB_REQUEST_CALL(InternalGetUrl),      WEB_REQUEST_CALL(InternalSetUrl),
        WEB_REQUEST_CALL(get_responseCode),    WEB_REQUEST_CALL(get_uploadProgress),
        WEB_REQUEST_CALL(get_isModifiable),    WEB_REQUEST_CALL(get_isDone),
        WEB_REQUEST_CALL(get_isError),         WEB_REQUEST_CALL(get_downloadProgress),
        WEB_REQUEST_CALL(get_uploadedBytes),   WEB_REQUEST_CALL(get_downloadedBytes),
        WEB_REQUEST_CALL(get_redirectLimit),   WEB_REQUEST_CALL(set_redirectLimit),
        WEB_REQUEST_CALL(get_chunkedTransfer), WEB_REQUEST_CALL(set_chunkedTransfer),
        WEB_REQUEST_CALL(GetRequestHeader),    WEB_REQUEST_CALL(InternalSetRequestHeader),
        WEB_REQUEST_CALL(GetResponseHeader),   WEB_REQUEST_CALL(InternalGetResponseHeaderKeys),
        WEB_REQUEST_CALL(get_uploadHandler),   WEB_REQUEST_CALL(set_uploadHandler),
        WEB_REQUEST_CALL(get_downloadHandler), WEB_REQUEST_CALL(set_downloadHandler),
    };
    // 17 lines of two calls each; the check catches a row lost or added by accident, but not a
    // wrong name.
    static_assert(sizeof(calls) / sizeof(calls[0]) == 34, "the request's 34 calls");
    RegisterCalls(calls);
}
#undef WEB_REQUEST_CALL
} // namespace webrequestbindings

// The three export functions stand outside the namespace so that other sources can call them. Each
// registers its own table and relies on neither of the others.
void ExportUploadHandlerBindings()
{
    webrequestbindings::RegisterUploadHandlerCalls();
}

void ExportDownloadHandlerBindings()
{
    webrequestbindings::RegisterDownloadHandlerCalls();
}

void ExportWebRequestBindings()
{
    webrequestbindings::RegisterWebRequestCalls();
}
