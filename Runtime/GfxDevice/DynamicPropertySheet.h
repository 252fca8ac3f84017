#pragma once
// A property sheet that queues new properties and merges them into its runs in one pass: the
// per-instance built-in values of the render loops are added this way, many at a time, without
// moving the later runs once per addition. A queued value is written into the value buffer at once;
// the property becomes visible to lookups only after FlushQueue. One thread at a time.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

class DynamicPropertySheet : public ShaderPropertySheet
{
public:
    struct QueuedProperty
    {
        uint32_t kind; // the run: float, vector, matrix, texture, buffer
        FastPropertyName name;
        uint32_t descriptor; // value offset and array length
    };

    explicit DynamicPropertySheet(MemLabelIdentifier label = kMemShader);

    // Queues a property of the kind with valueBytes of value storage (arraySize 0 for one value) and
    // returns where its value goes, valid until the next addition; null when the value buffer would
    // pass what a descriptor can address (nothing is queued then).
    uint8_t* QueueProperty(FastPropertyName name, PropertyType kind, uint32_t valueBytes, int arraySize = 0);
    size_t GetQueuedCount() const { return m_Queue.size(); }

    // Merges the queue: each run gains its queued entries at its end, in queue order; the later runs
    // move up by the entries queued for the runs before them (the last run first).
    void FlushQueue();

private:
    dynamic_array<QueuedProperty> m_Queue;
};
