#pragma once
// Two-stage deletion of many objects. The first stage (events, out of the instance-identifier table,
// MainThreadCleanup) runs on the main thread under the object-creation lock when a batch is
// committed; the second (destructor and free) runs on the "BatchDeleteObjects" thread, which reads
// the batches from a 1 MiB stream. One batch in the stream: a 32-bit object count (1..256; 0 stops
// the thread), padding to 8 bytes, then that many object pointers (null is an empty slot).
//
// Main thread only, apart from the thread itself. Before InitializeBatchDelete (and after
// CleanupBatchDelete) a committed batch is deleted completely on the calling thread.
#include <cstddef>
#include <cstdint>

class Object;

// One batch being filled on the main thread. Its slots are its own (temporary memory) until the
// commit has run every first stage; only then is the batch written into the stream, so that a first
// stage which destroys more objects (MainThreadCleanup, a will-destroy event) can commit batches of
// its own without the thread seeing objects of this one early.
struct BatchDelete
{
    size_t reservedObjectCount = 0;
    size_t objectCount = 0;
    Object** objects = nullptr;
};

enum : size_t
{
    kMaxObjectsPerBatchDelete = 256,
    kBatchDeleteStreamSize = 1024 * 1024
};

// Start and stop the thread. CleanupBatchDelete returns once every batch written before it is freed.
void InitializeBatchDelete();
void CleanupBatchDelete();
bool IsBatchDeleteRunning();

// Reserves min(count, 256) slots; a count of 0 reserves nothing (a zero count in the stream is the
// stop marker).
void CreateBatchDelete(BatchDelete& batch, size_t count);
// First stage on every filled slot in order, then writes the batch (empty slots null) and hands it
// to the thread. May be re-entered from a first stage.
void CommitBatchDelete(BatchDelete& batch);
// Stores the object in the next slot; a full batch is committed first and a new one of 256 follows.
void AddObjectToBatchDelete(BatchDelete& batch, Object* object);

// Deletes the live objects of the given identifiers through the thread (identifiers that are not in
// the table, and repeats, leave empty slots; nothing is loaded), in chunks of 256 whose second stages
// may run before the next chunk's first: the game objects go after all the other objects, so that
// no component's cleanup finds its game object freed. May be re-entered from a first stage.
void BatchDeleteObjectInternal(const int* instanceIDs, size_t count);

// Whether submitted batches are still waiting for (or in) their second stage.
bool HasBatchDeleteObjects();
