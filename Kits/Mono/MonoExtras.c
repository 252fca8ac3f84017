// The entry points that the engine's runtime build adds to the runtime, written over the public
// calls of Debian's runtime library, which this library is linked against and re-exports.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

typedef struct _MonoDomain MonoDomain;
typedef struct _MonoClass MonoClass;
typedef struct _MonoMethod MonoMethod;
typedef struct _MonoObject MonoObject;
typedef struct _MonoType MonoType;
typedef struct _MonoException MonoException;
typedef struct _MonoAssemblyName MonoAssemblyName;
typedef struct _MonoReflectionMethod MonoReflectionMethod;

// Debian's runtime, public calls.
extern void monoeg_g_free(void* p);
extern uint32_t mono_class_get_flags(MonoClass* klass);
extern MonoType* mono_class_get_type(MonoClass* klass);
extern int mono_type_get_type(MonoType* type);
extern const char* mono_class_get_name(MonoClass* klass);
extern MonoClass* mono_method_get_class(MonoMethod* method);
extern void* mono_method_get_generic_container(MonoMethod* method);
extern MonoObject* mono_gchandle_get_target(uint32_t handle);
extern MonoDomain* mono_object_get_domain(MonoObject* obj);
extern int mono_runtime_set_main_args(int argc, char* argv[]);
extern int mono_class_is_subclass_of(MonoClass* klass, MonoClass* klassc, int checkInterfaces);
typedef int (*MonoGCReferences)(MonoObject* obj, MonoClass* klass, uintptr_t size, uintptr_t num, MonoObject** refs,
                                uintptr_t* offsets, void* data);
extern int mono_gc_walk_heap(int flags, MonoGCReferences callback, void* data);
typedef void (*MonoPrintCallback)(const char* string, int isStdout);
extern void mono_trace_set_print_handler(MonoPrintCallback callback);
extern void mono_trace_set_printerr_handler(MonoPrintCallback callback);
typedef void (*MonoLogCallback)(const char* domain, const char* level, const char* message, int fatal, void* userData);
extern void mono_trace_set_log_handler(MonoLogCallback callback, void* userData);

enum
{
    kTypeAttributeInterface = 0x20,
    kTypeAttributeAbstract = 0x80,
    kTypeGenericInstance = 0x15,
};

EXPORT void g_free(void* p)
{
    monoeg_g_free(p);
}

// --- Settings the engine hands over; Debian's runtime has no such switches ---------------------
static int s_SocketSecurityEnabled;
static int s_VerifierMode;
static int s_SecurityMode;
static int s_UnhandledExceptionPolicy;
static int s_IgnoreVersionAndKey;
static void* s_FindPluginCallback;
static char s_EmbeddingHostName[256];

EXPORT void mono_tavlo_socket_security_enabled_set(int enabled)
{
    s_SocketSecurityEnabled = enabled;
}
EXPORT void mono_verifier_set_mode(int mode)
{
    s_VerifierMode = mode;
}
EXPORT void mono_security_set_mode(int mode)
{
    s_SecurityMode = mode;
}
EXPORT void mono_runtime_unhandled_exception_policy_set(int policy)
{
    s_UnhandledExceptionPolicy = policy;
}
EXPORT void mono_set_ignore_version_and_key_when_finding_assemblies_already_loaded(int value)
{
    s_IgnoreVersionAndKey = value;
}
EXPORT void mono_set_find_plugin_callback(void* callback)
{
    s_FindPluginCallback = callback;
}
EXPORT void mono_tavlo_set_embeddinghostname(const char* name)
{
    snprintf(s_EmbeddingHostName, sizeof(s_EmbeddingHostName), "%s", name != NULL ? name : "");
}
EXPORT void mono_set_commandline_arguments(int argc, const char* argv[], const char* basedir)
{
    (void)basedir;
    mono_runtime_set_main_args(argc, (char**)argv);
}

// --- Runtime messages routed to the engine's printer -------------------------------------------
typedef void (*MonoVprintfFunc)(const char* message, va_list args);
static MonoVprintfFunc s_VprintfFunc;

static void CallVprintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    s_VprintfFunc(format, args);
    va_end(args);
}
static void PrintThroughEngine(const char* string, int isStdout)
{
    (void)isStdout;
    if (s_VprintfFunc != NULL)
        CallVprintf("%s", string);
    else
        fputs(string, stderr);
}

// An internal call that no one registered is reported by the runtime at every call: a warning that
// names it, then a block of printed lines. A script that calls it every frame would fill the log, so
// the report is let through once per message and its block is dropped when the warning is.
static const char kMissingInternalCall[] = "cant resolve internal call to ";
static const char kMissingInternalCallBlockEnd[] = "you need to fix your mono install first";
enum
{
    kMissingInternalCallBlockPrints = 6,
};
static pthread_mutex_t s_ReportLock = PTHREAD_MUTEX_INITIALIZER;
static char** s_ReportedMissing;
static size_t s_ReportedMissingCount;
static size_t s_ReportedMissingCapacity;
static int s_DroppingBlock; // prints of a repeated report's block still to drop

// Whether the message was reported before; a new one is remembered. Called under s_ReportLock.
static int ReportedBefore(const char* message)
{
    for (size_t i = 0; i < s_ReportedMissingCount; ++i)
        if (strcmp(s_ReportedMissing[i], message) == 0)
            return 1;
    if (s_ReportedMissingCount == s_ReportedMissingCapacity)
    {
        size_t capacity = s_ReportedMissingCapacity != 0 ? s_ReportedMissingCapacity * 2 : 32;
        char** grown = (char**)realloc(s_ReportedMissing, capacity * sizeof(char*));
        if (grown == NULL)
            return 0; // not remembered: reported again next time
        s_ReportedMissing = grown;
        s_ReportedMissingCapacity = capacity;
    }
    char* copy = strdup(message);
    if (copy != NULL)
        s_ReportedMissing[s_ReportedMissingCount++] = copy;
    return 0;
}

// The runtime's own log writer, as it writes without a header to standard output.
static void WriteLog(const char* domain, const char* level, const char* message, int fatal, void* userData)
{
    (void)level;
    (void)userData;
    pthread_mutex_lock(&s_ReportLock);
    s_DroppingBlock = 0;
    const int repeated =
        strncmp(message, kMissingInternalCall, sizeof(kMissingInternalCall) - 1) == 0 && ReportedBefore(message);
    if (repeated)
        s_DroppingBlock = kMissingInternalCallBlockPrints;
    pthread_mutex_unlock(&s_ReportLock);
    if (!repeated)
    {
        fprintf(stdout, "%s%s%s\n", domain != NULL ? domain : "", domain != NULL ? ": " : "", message);
        fflush(stdout);
    }
    if (fatal)
        abort();
}

static void Print(const char* string, int isStdout)
{
    pthread_mutex_lock(&s_ReportLock);
    const int drop = s_DroppingBlock > 0;
    if (drop && (--s_DroppingBlock == 0 || strstr(string, kMissingInternalCallBlockEnd) != NULL))
        s_DroppingBlock = 0;
    pthread_mutex_unlock(&s_ReportLock);
    if (drop)
        return;
    if (s_VprintfFunc != NULL)
        PrintThroughEngine(string, isStdout);
    else
    {
        fputs(string, isStdout ? stdout : stderr);
        fflush(isStdout ? stdout : stderr);
    }
}

EXPORT void mono_tavlo_set_vprintf_func(MonoVprintfFunc func)
{
    s_VprintfFunc = func;
    mono_trace_set_print_handler(Print);
    mono_trace_set_printerr_handler(Print);
}

// Starting the runtime sets up its log; the writer above goes in after that. A log sent elsewhere
// or with headers (MONO_LOG_DEST, MONO_LOG_HEADER) is left to the runtime.
static void RouteRuntimeMessages(void)
{
    if (getenv("MONO_LOG_DEST") != NULL || getenv("MONO_LOG_HEADER") != NULL)
        return;
    mono_trace_set_log_handler(WriteLog, NULL);
    if (s_VprintfFunc == NULL)
    {
        mono_trace_set_print_handler(Print);
        mono_trace_set_printerr_handler(Print);
    }
}
typedef MonoDomain* (*JitInitVersionFunc)(const char* name, const char* version);
EXPORT MonoDomain* mono_jit_init_version(const char* name, const char* version)
{
    JitInitVersionFunc runtime = (JitInitVersionFunc)dlsym(RTLD_NEXT, "mono_jit_init_version");
    if (runtime == NULL)
        return NULL;
    MonoDomain* domain = runtime(name, version);
    if (domain != NULL)
        RouteRuntimeMessages();
    return domain;
}

// --- Shut-down and domain references: Debian's runtime does these inside its own cleanup -------
EXPORT void mono_thread_suspend_all_other_threads(void)
{
}
EXPORT void mono_thread_pool_cleanup(void)
{
}
EXPORT void mono_threads_set_shutting_down(void)
{
}
EXPORT void mono_thread_push_appdomain_ref(MonoDomain* domain)
{
    (void)domain;
}
EXPORT void mono_thread_pop_appdomain_ref(void)
{
}

// --- Classes and methods ------------------------------------------------------------------------
EXPORT int mono_tavlo_class_is_interface(MonoClass* klass)
{
    return (mono_class_get_flags(klass) & kTypeAttributeInterface) != 0;
}
EXPORT int mono_tavlo_class_is_abstract(MonoClass* klass)
{
    return (mono_class_get_flags(klass) & kTypeAttributeAbstract) != 0;
}
EXPORT int mono_class_is_inflated(MonoClass* klass)
{
    return mono_type_get_type(mono_class_get_type(klass)) == kTypeGenericInstance;
}
// A generic type definition: its metadata name carries the arity ("List`1"), and it is not an
// instance of itself.
EXPORT int mono_class_is_generic(MonoClass* klass)
{
    return strchr(mono_class_get_name(klass), '`') != NULL && !mono_class_is_inflated(klass);
}
EXPORT int tavlo_mono_method_is_generic(MonoMethod* method)
{
    return mono_method_get_generic_container(method) != NULL;
}
EXPORT int tavlo_mono_method_is_inflated(MonoMethod* method)
{
    return mono_class_is_inflated(mono_method_get_class(method));
}
// A reflection method object holds its runtime method right after the object header.
EXPORT MonoMethod* tavlo_mono_reflection_method_get_method(MonoReflectionMethod* method)
{
    return method != NULL ? *(MonoMethod**)((char*)method + 2 * sizeof(void*)) : NULL;
}

// Per-class user data in a side table: Debian's classes have no slot for it. Every type query of
// the scripts reads it, on any thread: open addressing on the class address, read without a lock.
// The writer, under the lock, stores a new slot's value before its key; a table that fills beyond
// half is copied into one twice its size and published whole, the old one kept for readers still
// in it (all tables together stay under twice the last one's size, and live to process exit).
typedef struct
{
    _Atomic(MonoClass*) klass;
    _Atomic(void*) userdata;
} ClassUserData;
typedef struct UserDataTable
{
    size_t capacity; // a power of two
    size_t count;
    struct UserDataTable* previous;
    ClassUserData slots[];
} UserDataTable;
static pthread_mutex_t s_UserDataLock = PTHREAD_MUTEX_INITIALIZER;
static _Atomic(UserDataTable*) s_UserData;

static size_t UserDataSlot(const MonoClass* klass, size_t capacity)
{
    return (size_t)((((uintptr_t)klass >> 3) * 0x9E3779B97F4A7C15ull) >> 32) & (capacity - 1);
}
// The slot of klass, or the empty slot where it would go.
static ClassUserData* FindUserDataSlot(UserDataTable* table, const MonoClass* klass)
{
    for (size_t i = UserDataSlot(klass, table->capacity);; i = (i + 1) & (table->capacity - 1))
    {
        MonoClass* key = atomic_load_explicit(&table->slots[i].klass, memory_order_acquire);
        if (key == klass || key == NULL)
            return &table->slots[i];
    }
}
static UserDataTable* GrowUserDataTable(UserDataTable* old)
{
    const size_t capacity = old != NULL ? old->capacity * 2 : 128;
    UserDataTable* grown = (UserDataTable*)calloc(1, sizeof(UserDataTable) + capacity * sizeof(ClassUserData));
    if (grown == NULL)
        return NULL;
    grown->capacity = capacity;
    grown->previous = old;
    for (size_t i = 0; old != NULL && i < old->capacity; ++i)
    {
        MonoClass* key = atomic_load_explicit(&old->slots[i].klass, memory_order_relaxed);
        if (key == NULL)
            continue;
        ClassUserData* slot = FindUserDataSlot(grown, key);
        atomic_store_explicit(&slot->userdata, atomic_load_explicit(&old->slots[i].userdata, memory_order_relaxed),
                              memory_order_relaxed);
        atomic_store_explicit(&slot->klass, key, memory_order_relaxed);
        ++grown->count;
    }
    // Publishing releases the copied slots with the table.
    atomic_store_explicit(&s_UserData, grown, memory_order_release);
    return grown;
}

EXPORT int mono_class_get_userdata_offset(void)
{
    return -1; // no slot inside the class: use the two calls below
}
EXPORT void* mono_class_get_userdata(MonoClass* klass)
{
    UserDataTable* table = atomic_load_explicit(&s_UserData, memory_order_acquire);
    if (table == NULL || klass == NULL)
        return NULL;
    ClassUserData* slot = FindUserDataSlot(table, klass);
    return atomic_load_explicit(&slot->klass, memory_order_relaxed) == klass
               ? atomic_load_explicit(&slot->userdata, memory_order_acquire)
               : NULL;
}
EXPORT void mono_class_set_userdata(MonoClass* klass, void* userdata)
{
    if (klass == NULL)
        return;
    pthread_mutex_lock(&s_UserDataLock);
    UserDataTable* table = atomic_load_explicit(&s_UserData, memory_order_relaxed);
    ClassUserData* slot = table != NULL ? FindUserDataSlot(table, klass) : NULL;
    if (slot != NULL && atomic_load_explicit(&slot->klass, memory_order_relaxed) == klass)
    {
        atomic_store_explicit(&slot->userdata, userdata, memory_order_release);
        pthread_mutex_unlock(&s_UserDataLock);
        return;
    }
    if (table == NULL || (table->count + 1) * 2 > table->capacity)
    {
        UserDataTable* grown = GrowUserDataTable(table);
        if (grown == NULL)
        {
            pthread_mutex_unlock(&s_UserDataLock);
            return;
        }
        table = grown;
        slot = FindUserDataSlot(table, klass);
    }
    atomic_store_explicit(&slot->userdata, userdata, memory_order_relaxed);
    // Readers that see the key see its value.
    atomic_store_explicit(&slot->klass, klass, memory_order_release);
    ++table->count;
    pthread_mutex_unlock(&s_UserDataLock);
}

// --- Handles and loader errors ------------------------------------------------------------------
// A handle whose object is gone belongs to no other domain either: count it as in the domain.
EXPORT int mono_gchandle_is_in_domain(uint32_t handle, MonoDomain* domain)
{
    MonoObject* target = mono_gchandle_get_target(handle);
    return target == NULL || mono_object_get_domain(target) == domain;
}
// Debian's runtime reports loader failures through the failing call itself: no error is pending.
EXPORT void* mono_loader_get_last_error(void)
{
    return NULL;
}
EXPORT MonoException* mono_loader_error_prepare_exception(void* error)
{
    (void)error;
    return NULL;
}
// Parsing into a caller's name record needs the record's layout, which Debian's library does not
// publish: the name is reported as unparsable.
EXPORT int mono_assembly_name_parse(const char* name, MonoAssemblyName* aname)
{
    (void)name;
    (void)aname;
    return 0;
}

// --- Liveness ------------------------------------------------------------------------------------
// Without the engine's reference walker, every heap object of the filter class is reported as
// reachable: erring on "alive" keeps the unused-asset collection from unloading what scripts hold.
typedef void (*MonoLivenessRegisterCallback)(MonoObject** objects, int count, void* userData);
typedef void (*MonoLivenessWorldCallback)(void);
typedef struct MonoLivenessState
{
    MonoClass* filter;
    uint32_t maxCount;
    MonoLivenessRegisterCallback callback;
    void* callbackUserData;
    MonoLivenessWorldCallback onWorldStarted;
    MonoLivenessWorldCallback onWorldStopped;
    MonoObject** found;
    uint32_t foundCount;
    int walked;
} MonoLivenessState;

EXPORT MonoLivenessState* mono_tavlo_liveness_allocate_struct(MonoClass* filter, uint32_t maxCount,
                                                              MonoLivenessRegisterCallback callback,
                                                              void* callbackUserData,
                                                              MonoLivenessWorldCallback onWorldStarted,
                                                              MonoLivenessWorldCallback onWorldStopped)
{
    MonoLivenessState* state = (MonoLivenessState*)calloc(1, sizeof(MonoLivenessState));
    if (state == NULL)
        return NULL;
    state->filter = filter;
    state->maxCount = maxCount != 0 ? maxCount : 1000;
    state->callback = callback;
    state->callbackUserData = callbackUserData;
    state->onWorldStarted = onWorldStarted;
    state->onWorldStopped = onWorldStopped;
    state->found = (MonoObject**)calloc(state->maxCount, sizeof(MonoObject*));
    if (state->found == NULL)
    {
        free(state);
        return NULL;
    }
    return state;
}
EXPORT void mono_tavlo_liveness_free_struct(MonoLivenessState* state)
{
    if (state == NULL)
        return;
    free(state->found);
    free(state);
}
EXPORT void mono_tavlo_liveness_stop_gc_world(MonoLivenessState* state)
{
    if (state != NULL && state->onWorldStopped != NULL)
        state->onWorldStopped();
}
EXPORT void mono_tavlo_liveness_start_gc_world(MonoLivenessState* state)
{
    if (state != NULL && state->onWorldStarted != NULL)
        state->onWorldStarted();
}
EXPORT void mono_tavlo_liveness_finalize(MonoLivenessState* state)
{
    if (state == NULL || state->foundCount == 0)
        return;
    if (state->callback != NULL)
        state->callback(state->found, (int)state->foundCount, state->callbackUserData);
    state->foundCount = 0;
}
static int CollectFilteredObject(MonoObject* obj, MonoClass* klass, uintptr_t size, uintptr_t num, MonoObject** refs,
                                 uintptr_t* offsets, void* data)
{
    (void)size;
    (void)num;
    (void)refs;
    (void)offsets;
    MonoLivenessState* state = (MonoLivenessState*)data;
    if (klass == NULL || (state->filter != NULL && !mono_class_is_subclass_of(klass, state->filter, 0)))
        return 0;
    state->found[state->foundCount++] = obj;
    if (state->foundCount == state->maxCount)
        mono_tavlo_liveness_finalize(state);
    return 0;
}
static void WalkHeapOnce(MonoLivenessState* state)
{
    if (state == NULL || state->walked)
        return;
    state->walked = 1;
    mono_gc_walk_heap(0, CollectFilteredObject, state);
}
EXPORT MonoLivenessState* mono_tavlo_liveness_calculation_begin(MonoClass* filter, uint32_t maxCount,
                                                                MonoLivenessRegisterCallback callback,
                                                                void* callbackUserData,
                                                                MonoLivenessWorldCallback onWorldStarted,
                                                                MonoLivenessWorldCallback onWorldStopped)
{
    MonoLivenessState* state = mono_tavlo_liveness_allocate_struct(filter, maxCount, callback, callbackUserData,
                                                                   onWorldStarted, onWorldStopped);
    mono_tavlo_liveness_stop_gc_world(state);
    return state;
}
EXPORT void mono_tavlo_liveness_calculation_from_root(MonoObject* root, MonoLivenessState* state)
{
    (void)root;
    WalkHeapOnce(state);
}
EXPORT void mono_tavlo_liveness_calculation_from_statics(MonoLivenessState* state)
{
    WalkHeapOnce(state);
}
EXPORT void mono_tavlo_liveness_calculation_end(MonoLivenessState* state)
{
    if (state == NULL)
        return;
    WalkHeapOnce(state);
    mono_tavlo_liveness_finalize(state);
    mono_tavlo_liveness_start_gc_world(state);
    mono_tavlo_liveness_free_struct(state);
}
