#include "Runtime/Mono/ScriptingExceptions.h"

#include <stdio.h>

#if defined(__SANITIZE_THREAD__)
#include <dlfcn.h>
#include <link.h>
#include <unwind.h>
extern "C" void __tsan_func_exit();
#endif

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/ExceptionToLineAndPath.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingInvocation.h"

namespace
{
const char* const kEngineNameSpace = "TavloEngine";
// A formatted message is cut to one byte less.
const int kMessageBufferSize = 5120;

MonoImage* gEngineImage = nullptr;

// The engine's StackTraceUtility method of that name, or null when the engine assembly lacks it.
MonoMethod* GetStackTraceUtilityMethod(const char* name, int parameterCount)
{
    if (gEngineImage == nullptr || mono_class_from_name == nullptr)
        return nullptr;
    MonoClass* klass = mono_class_from_name(gEngineImage, kEngineNameSpace, "StackTraceUtility");
    return klass != nullptr ? mono_class_get_method_from_name(klass, name, parameterCount) : nullptr;
}

// Only plain values live in this frame and the raising frames below: the runtime unwinds past them.
[[noreturn]] void RaiseFromImage(MonoImage* image, const char* nameSpace, const char* className, const char* format,
                                 va_list arguments)
{
    char message[kMessageBufferSize];
    vsnprintf(message, sizeof(message), format, arguments);
    scripting_raise_exception(mono_exception_from_name_msg(image, nameSpace, className, message));
}
} // namespace

MonoImage* GetEngineImage()
{
    return gEngineImage;
}

void SetEngineImage(MonoImage* image)
{
    gEngineImage = image;
    // The engine's assembly is the manager's first.
    if (MonoManager* manager = GetMonoManagerPtr(); manager != nullptr && image != nullptr)
        manager->AddAssemblyImage(image);
}

bool IsAbsoluteFilePathSafe(const std::string& path)
{
    return !path.empty() && path.find(':') != std::string::npos;
}

void PostprocessStacktrace(const char* stackTrace, std::string& result)
{
    // Before the scripting manager exists no script has run: the text stays as it is.
    if (GetMonoManagerPtr() == nullptr)
        return;
    MonoMethod* method = GetStackTraceUtilityMethod("PostprocessStacktrace", 2);
    if (method == nullptr)
        return;
    // Called while a message is logged: the utility's own exception must not be logged again.
    ScriptingInvocation invocation(method);
    invocation.SetLogException(false);
    invocation.AddString(stackTrace);
    invocation.AddInt(1);
    MonoObject* exception = nullptr;
    MonoObject* processed = invocation.Invoke(&exception);
    // A utility that threw leaves nothing, as one that returned null does.
    result = exception == nullptr ? MonoStringToCpp(reinterpret_cast<MonoString*>(processed)) : std::string();
}

void scripting_stack_trace_info_for(MonoObject* exception, StackTraceInfo& info)
{
    MonoString* message = nullptr;
    MonoString* trace = nullptr;
    if (MonoMethod* extract = GetStackTraceUtilityMethod("ExtractStringFromExceptionInternal", 3))
    {
        void* arguments[] = {exception, &message, &trace};
        MonoObject* nested = nullptr;
        mono_runtime_invoke(extract, nullptr, arguments, &nested);
        if (nested != nullptr)
        {
            std::string error = "Couldn't extract exception string from exception (another exception of class '";
            error += mono_class_get_name(mono_object_get_class(nested));
            error += "' was thrown while processing the stack trace)";
            ErrorString(error.c_str());
            return;
        }
    }
    char* messageUtf8 = message != nullptr ? mono_string_to_utf8(message) : nullptr;
    char* traceUtf8 = trace != nullptr ? mono_string_to_utf8(trace) : nullptr;
    std::string stripped;
    std::string file;
    int line = -1;
    if (traceUtf8 != nullptr && traceUtf8[0] != '\0')
    {
        PostprocessStacktrace(traceUtf8, stripped);
        ExceptionToLineAndPath(stripped, line, file);
    }
    info.condition = messageUtf8 != nullptr ? messageUtf8 : "";
    info.strippedStacktrace = stripped;
    info.stacktrace = traceUtf8 != nullptr ? traceUtf8 : "";
    info.errorNum = 0;
    info.file = file;
    info.line = line;
    if (messageUtf8 != nullptr)
        g_free(messageUtf8);
    if (traceUtf8 != nullptr)
        g_free(traceUtf8);
}

#if defined(__SANITIZE_THREAD__)
namespace
{
struct NativeFrames
{
    uintptr_t raising;    // the return address into the raising frame, where the count starts
    link_map* modules[2]; // the instrumented modules: the program and the one this code is in
    bool reached = false;
    int count = 0;
};

_Unwind_Reason_Code CountNativeFrame(_Unwind_Context* context, void* data)
{
    NativeFrames& frames = *static_cast<NativeFrames*>(data);
    const uintptr_t ip = _Unwind_GetIP(context);
    if (!frames.reached)
    {
        if (ip != frames.raising)
            return _URC_NO_REASON;
        frames.reached = true;
    }
    Dl_info info;
    link_map* module = nullptr;
    if (ip == 0 ||
        dladdr1(reinterpret_cast<void*>(ip - 1), &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) == 0 ||
        (module != frames.modules[0] && module != frames.modules[1]))
        return _URC_END_OF_STACK;
    ++frames.count;
    return _URC_NO_REASON;
}

// The runtime unwinds to the script's frame by itself, past the thread sanitizer, whose record of
// the frames it unwinds (pushed on entry, popped on return) would grow with every exception raised
// and make each later allocation's stack that much longer. The instrumented frames from the raising
// one out to the first frame of another module (the script's) are taken off that record here; a
// frame of an uninstrumented module ends the count early, so that no more are taken than were put.
[[gnu::noinline]] void LeaveRaisingFramesForSanitizer()
{
    NativeFrames frames;
    frames.raising = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    Dl_info info;
    if (dladdr1(reinterpret_cast<void*>(&CountNativeFrame), &info, reinterpret_cast<void**>(&frames.modules[1]),
                RTLD_DL_LINKMAP) == 0)
        return;
    frames.modules[0] = static_cast<link_map*>(dlopen(nullptr, RTLD_NOW | RTLD_NOLOAD));
    _Unwind_Backtrace(CountNativeFrame, &frames);
    if (frames.modules[0] != nullptr)
        dlclose(frames.modules[0]);
    // The callers' frames: this function's own is taken off as it returns.
    for (int i = 0; i < frames.count; ++i)
        __tsan_func_exit();
}
} // namespace
#endif

void scripting_raise_exception(MonoException* exception)
{
#if defined(__SANITIZE_THREAD__)
    LeaveRaisingFramesForSanitizer();
#endif
    mono_raise_exception(exception);
    __builtin_unreachable();
}

namespace Scripting
{
void LogException(MonoObject* exception, int instanceID, const char* prefix)
{
    StackTraceInfo info;
    scripting_stack_trace_info_for(exception, info);
    std::string message = prefix != nullptr ? prefix + info.condition : info.condition;
    DebugStringToFileData data;
    data.message = message.c_str();
    data.strippedStacktrace = info.strippedStacktrace.c_str();
    data.stacktrace = info.stacktrace.c_str();
    data.errorNum = info.errorNum;
    data.file = info.file.c_str();
    data.line = info.line;
    data.mode = kLogModeScriptingException | kLogModeDontExtractStacktrace;
    data.instanceID = instanceID;
    DebugStringToFilePostprocessedStacktrace(data);
}

void RaiseSystemExceptionImpl(const char* className, const char* format, va_list arguments)
{
    RaiseFromImage(mono_get_corlib(), "System", className, format, arguments);
}

void RaiseDotNetExceptionImpl(const char* nameSpace, const char* className, const char* format, va_list arguments)
{
    RaiseFromImage(mono_get_corlib(), nameSpace, className, format, arguments);
}

#define TAVLO_RAISE_SYSTEM(function, className)                                                                        \
    void function(const char* format, ...)                                                                             \
    {                                                                                                                  \
        va_list arguments;                                                                                             \
        va_start(arguments, format);                                                                                   \
        RaiseSystemExceptionImpl(className, format, arguments);                                                        \
    }

TAVLO_RAISE_SYSTEM(RaiseNullException, "NullReferenceException")
TAVLO_RAISE_SYSTEM(RaiseArgumentException, "ArgumentException")
TAVLO_RAISE_SYSTEM(RaiseOutOfRangeException, "IndexOutOfRangeException")
TAVLO_RAISE_SYSTEM(RaiseInvalidOperationException, "InvalidOperationException")
TAVLO_RAISE_SYSTEM(RaiseNotImplementedException, "NotImplementedException")
TAVLO_RAISE_SYSTEM(RaiseInvalidCastException, "InvalidCastException")
#undef TAVLO_RAISE_SYSTEM

void RaiseSecurityException(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    RaiseDotNetExceptionImpl("System.Security", "SecurityException", format, arguments);
}

void RaiseManagedException(const char* nameSpace, const char* className, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    RaiseDotNetExceptionImpl(nameSpace, className, format, arguments);
}

void RaiseMonoException(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // Without the engine assembly the class cannot exist; the runtime's own failure applies then.
    RaiseFromImage(gEngineImage, kEngineNameSpace, "TavloException", format, arguments);
}

void RaiseNullExceptionObject(MonoObject*)
{
    scripting_raise_exception(mono_exception_from_name_msg(mono_get_corlib(), "System", "NullReferenceException", ""));
}

void RaiseIfNull(MonoObject* object)
{
    if (object == nullptr)
        RaiseNullException("(null)");
}

void RaiseIfNull(const void* pointer)
{
    if (pointer == nullptr)
        RaiseNullException("(null)");
}

void RaiseArgumentNullException(const char* parameterName)
{
    scripting_raise_exception(mono_get_exception_argument_null(parameterName));
}

void RaiseObjectDisposedException(const char* objectName, const char* message)
{
    scripting_raise_exception(mono_exception_from_name_two_strings(
        mono_get_corlib(), "System", "ObjectDisposedException", MonoStringNew(objectName), MonoStringNew(message)));
}
} // namespace Scripting
