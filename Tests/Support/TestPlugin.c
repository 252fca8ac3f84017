/* A native plug-in for the plug-in loader's tests, with all five entry points. Each copy of the
   library keeps its own record of what the engine called; the Test* functions read it. */
#include <stddef.h>

static int s_LoadCount;
static int s_UnloadCount;
static void* s_Interfaces;
static int s_DeviceEvents;
static void* s_LastDevice = (void*)1;
static int s_LastRenderer = -1;
static int s_LastEventType = -1;
static int s_RenderEvents;
static int s_LastRenderEvent = -1;
static int s_Definitions[2];

/* Atomic throughout: the tests load and dispatch from several threads at once. */
void TavloPluginLoad(void* interfaces)
{
    __atomic_add_fetch(&s_LoadCount, 1, __ATOMIC_RELAXED);
    __atomic_store_n(&s_Interfaces, interfaces, __ATOMIC_RELAXED);
}

void TavloPluginUnload(void)
{
    __atomic_add_fetch(&s_UnloadCount, 1, __ATOMIC_RELAXED);
}

void TavloSetGraphicsDevice(void* device, int renderer, int eventType)
{
    __atomic_add_fetch(&s_DeviceEvents, 1, __ATOMIC_RELAXED);
    __atomic_store_n(&s_LastDevice, device, __ATOMIC_RELAXED);
    __atomic_store_n(&s_LastRenderer, renderer, __ATOMIC_RELAXED);
    __atomic_store_n(&s_LastEventType, eventType, __ATOMIC_RELAXED);
}

void TavloRenderEvent(int eventID)
{
    __atomic_add_fetch(&s_RenderEvents, 1, __ATOMIC_RELAXED);
    __atomic_store_n(&s_LastRenderEvent, eventID, __ATOMIC_RELAXED);
}

int TavloGetAudioEffectDefinitions(void*** definitions)
{
    static void* s_Table[2] = {&s_Definitions[0], &s_Definitions[1]};
    *definitions = s_Table;
    return 2;
}

int TestPluginLoadCount(void) { return __atomic_load_n(&s_LoadCount, __ATOMIC_RELAXED); }
int TestPluginUnloadCount(void) { return __atomic_load_n(&s_UnloadCount, __ATOMIC_RELAXED); }
void* TestPluginInterfaces(void) { return __atomic_load_n(&s_Interfaces, __ATOMIC_RELAXED); }
int TestPluginDeviceEvents(void) { return __atomic_load_n(&s_DeviceEvents, __ATOMIC_RELAXED); }
void* TestPluginLastDevice(void) { return __atomic_load_n(&s_LastDevice, __ATOMIC_RELAXED); }
int TestPluginLastRenderer(void) { return __atomic_load_n(&s_LastRenderer, __ATOMIC_RELAXED); }
int TestPluginLastEventType(void) { return __atomic_load_n(&s_LastEventType, __ATOMIC_RELAXED); }
int TestPluginRenderEvents(void) { return __atomic_load_n(&s_RenderEvents, __ATOMIC_RELAXED); }
int TestPluginLastRenderEvent(void) { return __atomic_load_n(&s_LastRenderEvent, __ATOMIC_RELAXED); }

/* The engine keeps a library open once per load, so a copy outlives the test that opened it:
   each test starts its copies' records afresh through this. */
void TestPluginResetRecord(void)
{
    __atomic_store_n(&s_LoadCount, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&s_UnloadCount, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&s_Interfaces, NULL, __ATOMIC_RELAXED);
    __atomic_store_n(&s_DeviceEvents, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&s_LastDevice, (void*)1, __ATOMIC_RELAXED);
    __atomic_store_n(&s_LastRenderer, -1, __ATOMIC_RELAXED);
    __atomic_store_n(&s_LastEventType, -1, __ATOMIC_RELAXED);
    __atomic_store_n(&s_RenderEvents, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&s_LastRenderEvent, -1, __ATOMIC_RELAXED);
}
