/*
 * Declares the runtime's object types and callback signatures for the engine to compile against.
 * Nearly all are incomplete structs, so code can pass their pointers around but cannot read a
 * field, take a size or create one by value.
 */
#pragma once
// The runtime's types as the engine sees them: opaque, reached only through the entry points of
// MonoFunctions.h.
#include <stdarg.h>
#include <stdint.h>

#ifdef __cplusplus
// C linkage keeps the function pointer types below matched to the runtime's C interface.
extern "C"
{
#endif
    typedef struct MonoDomain MonoDomain;
    typedef struct MonoAssembly MonoAssembly;
    typedef struct MonoAssemblyName MonoAssemblyName;
    typedef struct MonoImage MonoImage;
    typedef struct MonoClass MonoClass;
    typedef struct MonoClassField MonoClassField;
    typedef struct MonoMethod MonoMethod;
    typedef struct MonoMethodSignature MonoMethodSignature;
    typedef struct MonoProperty MonoProperty;
    typedef struct MonoType MonoType;
    typedef struct MonoObject MonoObject;
    typedef struct MonoString MonoString;
    typedef struct MonoArray MonoArray;
    typedef struct MonoException MonoException;
    typedef struct MonoThread MonoThread;
    typedef struct MonoVTable MonoVTable;
    typedef struct MonoJitInfo MonoJitInfo;
    typedef struct MonoReflectionType MonoReflectionType;
    typedef struct MonoReflectionMethod MonoReflectionMethod;
    typedef struct MonoReflectionAssembly MonoReflectionAssembly;
    typedef struct MonoCustomAttrInfo MonoCustomAttrInfo;
    typedef struct MonoLivenessState MonoLivenessState;

    // The one struct here with a visible layout: field order and widths must stay equal to the
    // runtime's, or reads land on the wrong bytes.
    typedef struct
    {
        char* sourceFile;
        uint32_t row;
        uint32_t column;
        uint32_t ilOffset;
    } MonoDebugSourceLocation;

    typedef void (*MonoFunc)(void* data, void* userData);
    // Called for each stack frame; a non-zero return ends the walk early.
    typedef int (*MonoStackWalk)(MonoMethod* method, int32_t nativeOffset, int32_t ilOffset, int managed, void* data);
    // The args can be walked only once; a callback that formats them twice needs va_copy first.
    typedef void (*MonoVprintfFunc)(const char* message, va_list args);
    // Receives found objects whose class derives from the filter class.
    typedef void (*MonoLivenessRegisterCallback)(MonoObject** objects, int count, void* userData);
    typedef void (*MonoLivenessWorldCallback)(void);
#ifdef __cplusplus
}
#endif
