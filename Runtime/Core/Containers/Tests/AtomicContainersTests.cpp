/*
 * Checks the node containers and the circular buffer in two ways: short single-threaded sequences
 * that pin down exact results, tags and size limits, and loaded runs in which several threads pass
 * numbered payloads around. The loaded runs go through RunOnThreads, which joins its threads
 * before returning, so the checks after it read plain vectors without locks. Payloads are small
 * integers stored as pointers, which lets a test count each one and spot a loss, a repeat or a
 * change of order.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Core/Containers/AtomicCircularBuffer.h"
#include "Runtime/Core/Containers/AtomicList.h"
#include "Runtime/Core/Containers/AtomicQueue.h"
#include "Runtime/Core/Containers/AtomicStack.h"
#include "Runtime/Core/Containers/MutexLockedContainers.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
// Gives back the integer a test stored in the first data slot; the pointer is only a carrier and
// is never dereferenced.
uintptr_t PayloadOf(const AtomicNode* node)
{
    return uintptr_t(static_cast<void*>(node->data[0]));
}

// Runs body(index) on count threads and waits for them all.
template<typename Body>
void RunOnThreads(int count, Body& body)
{
    // One body is shared by reference between the threads, so whatever it touches must be atomic,
    // local or split up by index.
    struct Context
    {
        Body* body;
        int index;
    };
    // Both vectors get their full length before the first thread starts, since each thread keeps a
    // pointer into contexts and a later growth would move the elements under it.
    std::vector<Thread> threads(count);
    std::vector<Context> contexts(count);
    for (int i = 0; i < count; ++i)
    {
        contexts[i] = {&body, i};
        ASSERT_TRUE(threads[i].Run(
            [](void* data) -> void* {
                // The lambda captures nothing; the body and the index reach it only through this
                // context pointer.
                Context* c = static_cast<Context*>(data);
                (*c->body)(c->index);
                return nullptr;
            },
            &contexts[i]));
    }
    for (Thread& t : threads)
        t.WaitForExit(false);
}
}

TEST(AtomicStack, LastInFirstOutAndTagCountsChanges)
{
    AtomicStack* stack = CreateAtomicStack();
    ASSERT_NE(nullptr, stack);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(stack) % 16);
    EXPECT_EQ(nullptr, stack->Pop());
    EXPECT_EQ(nullptr, stack->PopAll());
    EXPECT_EQ(0u, stack->Tag());  // failed pops change nothing

    // The nodes live in the test's own frame. The tag counts changes rather than nodes: the three
    // pushes below, one of them a chain of two, bring it to 3, and the Pop and PopAll after them
    // to 5.
    AtomicNode nodes[4];
    stack->Push(&nodes[0]);
    nodes[1].Link(&nodes[2]);
    stack->PushAll(&nodes[1], &nodes[2]);
    stack->Push(&nodes[3]);
    EXPECT_EQ(3u, stack->Tag());
    EXPECT_EQ(&nodes[3], stack->Pop());
    AtomicNode* chain = stack->PopAll();
    // PushAll put its first node on top and joined its last to the old top, so below the popped
    // node 3 the order is 1, 2, 0.
    ASSERT_EQ(&nodes[1], chain);
    EXPECT_EQ(&nodes[2], chain->Next());
    EXPECT_EQ(&nodes[0], chain->Next()->Next());
    EXPECT_EQ(nullptr, chain->Next()->Next()->Next());
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_EQ(5u, stack->Tag());
    DestroyAtomicStack(stack);
}

TEST(AtomicStack, PopSomeTakesAtMostMaxAndStopsAtUnreadableLinks)
{
    AtomicStack* stack = CreateAtomicStack();
    AtomicNode nodes[5];
    for (AtomicNode& node : nodes)
        stack->Push(&node);
    auto anyNode = [](const void*) { return true; };
    AtomicNode* last = nullptr;
    int count = -1;
    // Top first: 4, 3, 2 of the five pushed, in one change of the tag.
    AtomicNode* first = stack->PopSome(3, last, count, anyNode);
    EXPECT_EQ(&nodes[4], first);
    EXPECT_EQ(&nodes[2], last);
    EXPECT_EQ(3, count);
    EXPECT_EQ(&nodes[3], first->Next());
    // Five pushes made the tag 5, and taking three nodes at once adds only one.
    EXPECT_EQ(6u, stack->Tag());
    // Fewer left than asked for: the rest, ending in null.
    first = stack->PopSome(8, last, count, anyNode);
    EXPECT_EQ(&nodes[1], first);
    EXPECT_EQ(&nodes[0], last);
    EXPECT_EQ(2, count);
    // On an empty stack both outputs are written too: the count becomes 0 and last becomes null,
    // so values from the call before do not linger.
    EXPECT_EQ(nullptr, stack->PopSome(8, last, count, anyNode));
    EXPECT_EQ(0, count);
    EXPECT_EQ(nullptr, last);
    // A link that the predicate refuses is never followed; the pop is retried, not corrupted.
    stack->Push(&nodes[0]);
    stack->Push(&nodes[1]);
    int refusals = 0;
    // The stack holds 1 above 0. The predicate turns node 0 down twice and lets it pass the third
    // time, so the counter ends at 3 although only two calls were refusals.
    first = stack->PopSome(2, last, count, [&](const void* p) { return p != &nodes[0] || ++refusals > 2; });
    EXPECT_EQ(&nodes[1], first);
    EXPECT_EQ(&nodes[0], last);
    EXPECT_EQ(3, refusals);
    EXPECT_TRUE(stack->IsEmpty());
    DestroyAtomicStack(stack);
}

TEST(AtomicStack, RecycledNodesAreNeverLostOrDuplicated)
{
    constexpr int kThreads = 4;
    constexpr int kNodes = 64;
    constexpr int kRounds = 20000;
    AtomicStack stack;
    std::vector<AtomicNode> nodes(kNodes);
    for (int i = 0; i < kNodes; ++i)
    {
        // Each node carries its own index, which shows at the end whether a node came back twice
        // while another vanished, something the total alone would hide.
        nodes[i].data[0] = reinterpret_cast<void*>(uintptr_t(i));
        stack.Push(&nodes[i]);
    }
    // Each thread pops and pushes back at once: tags keep a recycled top from being mistaken.
    auto body = [&](int) {
        for (int r = 0; r < kRounds; ++r)
        {
            // A thread holds at most one node at a time, so with 4 threads and 64 nodes the stack
            // stays well filled and the same few nodes near the top are recycled constantly, the
            // case the tag exists for.
            AtomicNode* node = stack.Pop();
            if (node != nullptr)
                stack.Push(node);
        }
    };
    RunOnThreads(kThreads, body);
    std::vector<int> seen(kNodes, 0);
    int count = 0;
    while (AtomicNode* node = stack.Pop())
    {
        ++seen[PayloadOf(node)];
        ++count;
    }
    // All threads have pushed their node back before the join, so exactly 64 must come out, each
    // index once.
    EXPECT_EQ(kNodes, count);
    for (int i = 0; i < kNodes; ++i)
        EXPECT_EQ(1, seen[i]) << i;
}

TEST(AtomicQueue, DequeueHandsOutTheOldDummyWithTheOldestPayload)
{
    AtomicQueue* queue = CreateAtomicQueue();
    ASSERT_NE(nullptr, queue);
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(nullptr, queue->Dequeue());
    AtomicNode* a = CreateAtomicNode();
    AtomicNode* b = CreateAtomicNode();
    a->data[0] = reinterpret_cast<void*>(uintptr_t(0xA));
    b->data[0] = reinterpret_cast<void*>(uintptr_t(0xB));
    queue->Enqueue(a);
    queue->Enqueue(b);
    // The chain is dummy, a, b. The first call returns the dummy carrying 0xA and leaves a as the
    // new dummy; the second returns a, now carrying 0xB. A payload thus always leaves on the node
    // in front of the one it was enqueued with.
    AtomicNode* first = queue->Dequeue();
    AtomicNode* second = queue->Dequeue();
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(0xAu, PayloadOf(first));
    EXPECT_EQ(0xBu, PayloadOf(second));
    EXPECT_EQ(a, second);  // B stays in the queue as its dummy
    EXPECT_NE(a, first);
    EXPECT_NE(b, first);
    EXPECT_TRUE(queue->IsEmpty());
    // Every node is its own Thread-label block, whatever role it ends in.
    DestroyAtomicNode(first);
    DestroyAtomicNode(second);
    DestroyAtomicQueue(queue);  // frees b, the dummy now
}

TEST(AtomicQueue, ManyProducersAndConsumersDeliverEachPayloadOnceInProducerOrder)
{
    constexpr int kProducers = 3;
    constexpr int kConsumers = 3;
    constexpr int kPerProducer = 20000;
    constexpr int kPool = 128;
    AtomicQueue queue;
    // The pool also limits the queue's length: a producer that finds no free node spins until a
    // consumer has pushed one back.
    AtomicStack freeNodes;  // nodes circulate between the queue and this pool
    std::vector<AtomicNode> pool(kPool);
    for (AtomicNode& node : pool)
        freeNodes.Push(&node);
    std::atomic<int> consumed{0};
    std::vector<std::vector<uint8_t>> seen(kProducers, std::vector<uint8_t>(kPerProducer, 0));
    std::atomic<bool> orderBroken{false};
    std::vector<AtomicNode*> dummyNodes;

    // Indices 0 to 2 produce and 3 to 5 consume.
    auto body = [&](int index) {
        if (index < kProducers)
        {
            for (int i = 0; i < kPerProducer;)
            {
                AtomicNode* node = freeNodes.Pop();
                if (node == nullptr)
                {
                    AtomicList::Relax();
                    continue;
                }
                node->data[0] = reinterpret_cast<void*>(uintptr_t(index));
                // Both slots matter, because Dequeue hands the payload out on a different node and
                // has to carry the two over together.
                node->data[1] = reinterpret_cast<void*>(uintptr_t(i));
                queue.Enqueue(node);
                // The sequence moves on only after an enqueue, so a failed pop from the pool
                // repeats the same number instead of skipping it.
                ++i;
            }
            return;
        }
        // Kept per consumer and not shared: two consumers may dequeue in order and still get to
        // this check in the opposite order. Starting at -1 lets sequence 0 pass.
        std::vector<int> last(kProducers, -1);
        // The total of 60000 is shared by the consumers, so one that finds the queue empty keeps
        // polling until the others have taken the rest.
        while (consumed.load() < kProducers * kPerProducer)
        {
            AtomicNode* node = queue.Dequeue();
            if (node == nullptr)
            {
                AtomicList::Relax();
                continue;
            }
            const int producer = int(uintptr_t(static_cast<void*>(node->data[0])));
            const int sequence = int(uintptr_t(static_cast<void*>(node->data[1])));
            // Per consumer, each producer's items arrive in increasing order.
            if (sequence <= last[producer])
                orderBroken.store(true);
            last[producer] = sequence;
            seen[producer][sequence]++;  // one consumer gets each payload
            consumed.fetch_add(1);
            // The node goes back only after its payload has been read, since a producer may pop it
            // and overwrite both slots at once.
            freeNodes.Push(node);
        }
    };
    RunOnThreads(kProducers + kConsumers, body);
    EXPECT_FALSE(orderBroken.load());
    // Counts the payloads not delivered exactly once, so lost and repeated ones both show, with
    // one check at the end instead of 60000.
    int wrong = 0;
    for (const auto& producer : seen)
        for (uint8_t count : producer)
            wrong += count != 1;
    EXPECT_EQ(0, wrong);
    EXPECT_TRUE(queue.IsEmpty());
    // The queue's first dummy (a Thread-label block) went into circulation: producers can take it
    // from the free stack and enqueue it again, so at the end it is either back in the free stack
    // (and one pool node is the dummy) or the dummy itself (and every pool node is free). Exactly one
    // node of the pool and that block is missing from the free stack either way.
    std::vector<bool> free(kPool, false);
    AtomicNode* own = nullptr;
    int others = 0;
    while (AtomicNode* node = freeNodes.Pop())
    {
        if (node >= pool.data() && node < pool.data() + kPool)
            free[size_t(node - pool.data())] = true;
        else
        {
            own = node;
            ++others;
        }
    }
    EXPECT_LE(others, 1);
    int held = 0;
    for (bool f : free)
        held += !f;
    // If the queue's own block came out of the free stack, a pool node is standing in as dummy and
    // one is missing; if not, the block is the dummy and all 128 are free.
    EXPECT_EQ(own != nullptr ? 1 : 0, held);
    if (own != nullptr)
    {
        // Passing the block through once more makes it the dummy again, which the queue frees.
        queue.Enqueue(own);
        // The node that comes out is the pool node that was the dummy. The vector owns it, so it
        // must not stay behind for the queue to free.
        AtomicNode* out = queue.Dequeue();
        EXPECT_TRUE(out >= pool.data() && out < pool.data() + kPool);
    }
}

TEST(AtomicList, TagsGateAddClearAndTouch)
{
    // The steps run in order on one list, each starting from the state the last one left. For add
    // and clear, tag is the value the list is expected to have; for touch it is the new value to
    // set.
    struct Step
    {
        const char* what;
        int operation;  // 0 add, 1 clear, 2 touch
        uint64_t tag;
        bool succeeds;
        uint64_t tagAfter;
    };
    AtomicList list;
    AtomicNode waiters[3];
    waiters[0].Link(&waiters[1]);
    EXPECT_EQ(0u, list.Tag());
    EXPECT_EQ(nullptr, list.Peek());
    const Step steps[] = {
        {"add two under tag 0", 0, 0, true, 0},
        {"add under a stale tag", 0, 7, false, 0},
        {"clear under a stale tag", 1, 9, false, 0},
        {"touch to tag 5", 2, 5, true, 5},
        {"add under the old tag", 0, 0, false, 5},
        {"add three under tag 5", 0, 5, true, 5},
        {"clear under tag 5", 1, 5, true, 6},
    };
    for (const Step& s : steps)
    {
        bool ok = false;
        uint64_t tag = 0;
        // Loaded before the operation, so that a refused add can be compared with the head as it
        // was.
        AtomicNode* head = list.Load(tag);
        switch (s.operation)
        {
        case 0:
            if (s.tag == 5 && s.succeeds)
            {
                // Relinked here because this add passes a chain of three, while the first add
                // passed only nodes 0 and 1; the condition above picks out this one step.
                waiters[0].Link(&waiters[1]);
                waiters[1].Link(&waiters[2]);
                ok = list.Add(&waiters[0], &waiters[2], s.tag);
            }
            else if (s.succeeds)
                ok = list.Add(&waiters[0], &waiters[1], s.tag);
            else
            {
                // A node of this scope is enough, since a refused add must not keep a pointer to
                // it.
                AtomicNode stranger;
                ok = list.Add(&stranger, &stranger, s.tag);
            }
            break;
        case 1:
            // The check for null keeps an empty list from counting as cleared, where null would
            // equal null. A successful clear also raises the tag, from 5 to 6 in the last step.
            ok = list.Clear(head, s.tag) == head && head != nullptr;
            break;
        case 2:
            // Touch on a list holding waiters returns the first of them.
            ok = list.Touch(s.tag) == &waiters[0] && list.Peek() == nullptr;
            break;
        }
        EXPECT_EQ(s.succeeds, ok) << s.what;
        EXPECT_EQ(s.tagAfter, list.Tag()) << s.what;
        if (s.operation == 0 && !s.succeeds)
        {
            EXPECT_EQ(head, list.Peek()) << s.what;  // a refused add leaves the list as it was
        }
    }
    EXPECT_EQ(nullptr, list.Peek());
    // Reset takes no expected tag: it replaces the head and the tag, here 6, outright.
    list.Reset(&waiters[2], 42);
    uint64_t tag = 0;
    EXPECT_EQ(&waiters[2], list.Load(tag));
    EXPECT_EQ(42u, tag);
}

TEST(MutexLockedContainers, CreateAndDestroy)
{
    MutexLockedQueue* queue = CreateMutexLockedQueue();
    ASSERT_NE(nullptr, queue);
    // Even an empty queue holds one node, the dummy that both ends point to, whereas an empty
    // stack holds none.
    EXPECT_NE(nullptr, queue->head);
    EXPECT_EQ(queue->head, queue->tail);
    DestroyMutexLockedQueue(queue);
    MutexLockedStack* stack = CreateMutexLockedStack();
    ASSERT_NE(nullptr, stack);
    EXPECT_EQ(nullptr, stack->top);
    DestroyMutexLockedStack(stack);
}

namespace
{
// Copies the text without its terminating zero and publishes the record in one call, so the handle
// must have been reserved for exactly strlen(text) bytes.
void Publish(MultiWriterSingleReaderAtomicCircularBuffer& buffer, AtomicCircularBufferHandle handle, const char* text)
{
    buffer.CopyDataAndMakeAvailableForRead(handle, text, 0, int(strlen(text)));
}

std::string ReadText(MultiWriterSingleReaderAtomicCircularBuffer& buffer)
{
    const uint32_t size = buffer.GetNextPayloadSize();
    std::string text(size, '\0');
    if (!buffer.ReadNextPayload(text.data(), size))
        return "<none>";
    return text;
}
}

TEST(AtomicCircularBuffer, SizeEdgesOfASixtyFourByteBuffer)
{
    struct Case
    {
        // The limit lies between 56 and 57, so a record needs room beyond its payload; 60 and 64
        // would pass if the payload alone were compared with the buffer. The largest value guards
        // against wrapping: 0xFFFFFFFF plus 4 is 3 in 32 bits.
        uint32_t payload;
        bool accepted;
    } cases[] = {{56, true}, {57, false}, {60, false}, {64, false}, {117, false}, {0xFFFFFFFFu, false}};
    for (const Case& c : cases)
    {
        // A new buffer for each case, so an accepted reservation takes no room from the next one.
        MultiWriterSingleReaderAtomicCircularBuffer buffer(64);
        EXPECT_EQ(c.accepted, buffer.ReserveSpaceForData(c.payload) != nullptr) << c.payload;
    }
    MultiWriterSingleReaderAtomicCircularBuffer buffer(64);
    AtomicCircularBufferHandle big = buffer.ReserveSpaceForData(56);
    ASSERT_NE(nullptr, big);
    EXPECT_EQ(nullptr, buffer.ReserveSpaceForData(8));  // refused until the 56 bytes are read
    std::vector<uint8_t> bytes(56);
    // Starts at 1 so that no byte equals the zeros out is filled with, and a byte left uncopied
    // shows.
    for (int i = 0; i < 56; ++i)
        bytes[i] = uint8_t(i + 1);
    buffer.CopyDataAndMakeAvailableForRead(big, bytes.data(), 0, 56);
    // Publishing frees nothing; only the read below gives the room back.
    EXPECT_EQ(nullptr, buffer.ReserveSpaceForData(8));
    std::vector<uint8_t> out(56);
    ASSERT_TRUE(buffer.ReadNextPayload(out.data(), 56));
    EXPECT_EQ(bytes, out);
    EXPECT_NE(nullptr, buffer.ReserveSpaceForData(8));
}

// Fault: reservation ignored the record size against the buffer, so a 117-byte payload in a 64-byte
// buffer with both offsets at 8 wrapped twice over unread data and was accepted.
TEST(AtomicCircularBuffer, OversizeRecordAfterWrapIsRefusedAndDataSurvives)
{
    MultiWriterSingleReaderAtomicCircularBuffer buffer(64);
    Publish(buffer, buffer.ReserveSpaceForData(4), "abcd");
    EXPECT_EQ("abcd", ReadText(buffer));  // both offsets at 8 now
    EXPECT_EQ(nullptr, buffer.ReserveSpaceForData(117));
    // A record that wraps the end of the buffer reads back whole.
    AtomicCircularBufferHandle first = buffer.ReserveSpaceForData(40);
    ASSERT_NE(nullptr, first);
    const std::string forty(40, 'x');
    Publish(buffer, first, forty.c_str());
    EXPECT_EQ(nullptr, buffer.ReserveSpaceForData(20));  // would reach the unread record
    EXPECT_EQ(forty, ReadText(buffer));
    // The offsets were at 8, so the 40 bytes ended at 48 or later, and 30 more must cross the end
    // at 64.
    AtomicCircularBufferHandle wrapping = buffer.ReserveSpaceForData(30);
    ASSERT_NE(nullptr, wrapping);
    // Thirty different characters, so a part copied to the wrong side of the wrap would show,
    // which a run of one letter would hide.
    const std::string thirty = "0123456789abcdefghijklmnopqrst";
    Publish(buffer, wrapping, thirty.c_str());
    EXPECT_EQ(30u, buffer.GetNextPayloadSize());
    // A destination too small for the payload consumes nothing.
    char small[8];
    EXPECT_FALSE(buffer.ReadNextPayload(small, sizeof(small)));
    EXPECT_EQ(30u, buffer.GetNextPayloadSize());
    EXPECT_EQ(thirty, ReadText(buffer));
    EXPECT_EQ(0u, buffer.GetNextPayloadSize());
    EXPECT_FALSE(buffer.ReadNextPayload(small, sizeof(small)));
}

TEST(AtomicCircularBuffer, RecordsBecomeReadableInReservationOrder)
{
    MultiWriterSingleReaderAtomicCircularBuffer buffer(256);
    AtomicCircularBufferHandle one = buffer.ReserveSpaceForData(3);
    AtomicCircularBufferHandle two = buffer.ReserveSpaceForData(5);
    ASSERT_NE(nullptr, one);
    ASSERT_NE(nullptr, two);
    // Record 2 publishes first on another thread and must wait for record 1.
    struct Context
    {
        MultiWriterSingleReaderAtomicCircularBuffer* buffer;
        AtomicCircularBufferHandle handle;
        std::atomic<bool> done{false};
    } context{&buffer, two};
    Thread second;
    ASSERT_TRUE(second.Run(
        [](void* data) -> void* {
            Context* c = static_cast<Context*>(data);
            Publish(*c->buffer, c->handle, "two!!");
            c->done.store(true);
            return nullptr;
        },
        &context));
    // Copies without publishing, which keeps record 1 open for the check below. That check holds
    // whether or not the second thread has run yet.
    buffer.CopyDataToBuffer(one, "one", 0, 3);
    EXPECT_EQ(0u, buffer.GetNextPayloadSize());  // nothing readable while record 1 is open
    // The text is already in place, so this call copies zero bytes and only publishes. It has to
    // come before the join, because the second thread may be waiting for this very record.
    buffer.CopyDataAndMakeAvailableForRead(one, nullptr, 0, 0);
    second.WaitForExit(false);
    EXPECT_TRUE(context.done.load());
    EXPECT_EQ("one", ReadText(buffer));
    EXPECT_EQ("two!!", ReadText(buffer));
}

TEST(AtomicCircularBuffer, WritersAndOneReaderUnderLoad)
{
    constexpr int kWriters = 3;
    constexpr int kPerWriter = 3000;
    MultiWriterSingleReaderAtomicCircularBuffer buffer(1024);
    // Filled by the reader thread alone and looked at only after the join, so it needs no lock.
    std::vector<std::vector<int>> received(kWriters);
    std::atomic<int> writersDone{0};
    auto body = [&](int index) {
        if (index < kWriters)
        {
            for (int i = 0; i < kPerWriter;)
            {
                const int record[2] = {index, i};
                // Null means the buffer is full for now; the writer yields and tries the same i
                // again, so no number is skipped.
                AtomicCircularBufferHandle handle = buffer.ReserveSpaceForData(sizeof(record));
                if (handle == nullptr)
                {
                    Thread::Sleep(0);
                    continue;
                }
                buffer.CopyDataAndMakeAvailableForRead(handle, record, 0, sizeof(record));
                ++i;
            }
            writersDone.fetch_add(1);
            return;
        }
        for (;;)
        {
            int record[2];
            // When a read fails, the order of the two checks matters: writers count themselves
            // done after their last publish, so an empty buffer seen after all three are done
            // stays empty. Asked the other way round, a record published between the checks would
            // be left behind.
            if (buffer.ReadNextPayload(record, sizeof(record)))
                received[record[0]].push_back(record[1]);
            else if (writersDone.load() == kWriters && buffer.GetNextPayloadSize() == 0)
                break;
        }
    };
    RunOnThreads(kWriters + 1, body);
    for (int w = 0; w < kWriters; ++w)
    {
        // The length is asserted first, so a short list ends the test before the loop could index
        // past it.
        ASSERT_EQ(size_t(kPerWriter), received[w].size());
        for (int i = 0; i < kPerWriter; ++i)
            ASSERT_EQ(i, received[w][i]);
    }
}
