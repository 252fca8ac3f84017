#pragma once
// The runtime's types as the engine sees them: opaque, reached only through the entry points of
// MonoFunctions.h.
#include <stdarg.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif
    typedef struct _MonoDomain MonoDomain;
    typedef struct _MonoAssembly MonoAssembly;
    typedef struct _MonoAssemblyName MonoAssemblyName;
    typedef struct _MonoImage MonoImage;
    typedef struct _MonoClass MonoClass;
    typedef struct _MonoClassField MonoClassField;
    typedef struct _MonoMethod MonoMethod;
    typedef struct _MonoMethodSignature MonoMethodSignature;
    typedef struct _MonoProperty MonoProperty;
    typedef struct _MonoType MonoType;
    typedef struct _MonoObject MonoObject;
    typedef struct _MonoString MonoString;
    typedef struct _MonoArray MonoArray;
    typedef struct _MonoException MonoException;
    typedef struct _MonoThread MonoThread;
    typedef struct _MonoVTable MonoVTable;
    typedef struct _MonoJitInfo MonoJitInfo;
    typedef struct _MonoReflectionType MonoReflectionType;
    typedef struct _MonoReflectionMethod MonoReflectionMethod;
    typedef struct _MonoReflectionAssembly MonoReflectionAssembly;
    typedef struct _MonoCustomAttrInfo MonoCustomAttrInfo;
    typedef struct MonoLivenessState MonoLivenessState;

    typedef struct
    {
        char* sourceFile;
        uint32_t row;
        uint32_t column;
        uint32_t ilOffset;
    } MonoDebugSourceLocation;

    typedef void (*MonoFunc)(void* data, void* userData);
    typedef int (*MonoStackWalk)(MonoMethod* method, int32_t nativeOffset, int32_t ilOffset, int managed, void* data);
    typedef void (*MonoVprintfFunc)(const char* message, va_list args);
    // Receives found objects whose class derives from the filter class.
    typedef void (*MonoLivenessRegisterCallback)(MonoObject** objects, int count, void* userData);
    typedef void (*MonoLivenessWorldCallback)(void);
#ifdef __cplusplus
}
#endif
