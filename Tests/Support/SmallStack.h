#pragma once
// Runs a call on a thread of its own with a small stack and waits for it: a walk that recurses once
// per level of a deep structure overruns such a stack, one with an explicit stack does not.
#include <pthread.h>

#include <cstddef>
#include <functional>

// False when the thread could not be made (the call did not run).
inline bool RunOnSmallStack(const std::function<void()>& call, size_t stackBytes = 64 * 1024)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    pthread_t thread;
    const bool made = pthread_attr_setstacksize(&attributes, stackBytes) == 0 &&
                      pthread_create(
                          &thread, &attributes,
                          [](void* argument) -> void*
                          {
                              (*static_cast<const std::function<void()>*>(argument))();
                              return nullptr;
                          },
                          const_cast<std::function<void()>*>(&call)) == 0;
    pthread_attr_destroy(&attributes);
    if (made)
        pthread_join(thread, nullptr);
    return made;
}
