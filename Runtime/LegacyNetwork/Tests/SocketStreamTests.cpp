// Socket streams over loopback TCP: the send limit of a buffered stream, the end of a stream the
// peer closed, whole-block receives that come up short, blocks that double, prompt destruction of
// a threaded stream, and a large transfer through the threads with a slow reader.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Runtime/LegacyNetwork/SocketStream.h"
#include "Runtime/LegacyNetwork/SocketStreamBuffer.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// A connected loopback TCP pair: the stream's side and the peer's (blocking).
struct TcpPair
{
    // Both stay -1 when the set-up fails, and the tests check peer before they go on. The
    // destructor closes only peer, because each test hands stream to a stream object.
    int stream = -1;
    int peer = -1;
    TcpPair()
    {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        // The address starts with port 0, so bind picks a free port; getsockname writes that port
        // back into address, which the connect below then uses.
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        {
            close(listener);
            return;
        }
        stream = socket(AF_INET, SOCK_STREAM, 0);
        // One thread can do both ends: the kernel completes the handshake into the listener's
        // queue, so connect returns before accept is called.
        if (connect(stream, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        {
            close(stream);
            stream = -1;
        }
        peer = accept(listener, nullptr, nullptr);
        close(listener);
    }
    ~TcpPair()
    {
        if (peer >= 0)
            close(peer);
    }
    // The peer's side is done sending and receiving.
    void ClosePeer()
    {
        close(peer);
        // The -1 keeps the destructor from closing the same number again, which another socket
        // could hold by then.
        peer = -1;
    }
};

// A send may take only part of the data, so the loop goes on from the first byte not taken.
// MSG_NOSIGNAL turns a write to a closed connection into an error return, where SIGPIPE would by
// default end the whole test program.
bool WriteAll(int descriptor, const void* data, size_t length)
{
    const uint8_t* at = static_cast<const uint8_t*>(data);
    while (length > 0)
    {
        const ssize_t sent = send(descriptor, at, length, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        at += sent;
        length -= size_t(sent);
    }
    return true;
}

// Pumps the stream until the condition holds; false after a generous bound.
bool PollUntil(SocketStream& stream, const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        stream.Poll(1);
        stream.WaitForAvailableRecvData(1);
    }
    return true;
}

// Runs the work on a thread of its own; false when it has not ended within the bound (the thread
// is then left behind, so that the test reports instead of hanging).
bool EndsWithin(std::function<void()> work, std::chrono::milliseconds bound)
{
    // Ownership is shared because a worker that is left behind still uses the mutex and the flag
    // after this function has returned, so they cannot live on its stack.
    struct State
    {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    std::thread worker(
        [state, work]
        {
            // The work runs without the lock; holding it would keep wait_for from taking the mutex
            // back at the bound, and the call would hang along with the work.
            work();
            std::lock_guard<std::mutex> lock(state->mutex);
            state->done = true;
            state->ended.notify_all();
        });
    std::unique_lock<std::mutex> lock(state->mutex);
    const bool done = state->ended.wait_for(lock, bound, [&] { return state->done; });
    lock.unlock();
    if (done)
        worker.join();
    else
        worker.detach();
    return done;
}

// A byte that depends on its position alone, so sender and receiver each compute it without
// sharing data. It takes bits 13 to 20 of the product: index 0 gives 0, 1 gives 0xBB, 2 gives
// 0x77. The sequence repeats only after 2^21 bytes, so a block of 64 KiB that is lost or doubled
// shows up as a mismatch.
uint8_t PatternByte(uint64_t index)
{
    return uint8_t((index * 2654435761u) >> 13);
}
} // namespace

TEST(SocketStreamBufferTest, BlocksDoubleAndKeepTheBytesInOrder)
{
    SocketStreamBuffer buffer(1u << 20);
    EXPECT_EQ(1024u, buffer.GetCapacity());
    std::vector<uint32_t> capacities;
    uint64_t written = 0;
    while (written < 15 * 1024)
    {
        uint32_t span = 0;
        uint8_t* to = buffer.WritePtr(&span);
        ASSERT_GT(span, 0u);
        // 700 does not divide 1024, so writes start and stop at uneven places in the blocks. Only
        // span bytes are committed, which may be fewer than the buffer offered.
        span = std::min<uint32_t>(span, 700);
        for (uint32_t i = 0; i < span; ++i)
            to[i] = PatternByte(written + i);
        buffer.WritePtrUpdate(to, span);
        written += span;
        if (capacities.empty() || capacities.back() != buffer.GetCapacity())
            capacities.push_back(buffer.GetCapacity());
    }
    // Each growth adds a block as large as the capacity so far: 1024 at first, then 1024, 2048,
    // 4096 and 8192 more. The loop ends with at most 16059 bytes written, which still fits in
    // 16384, so no further step appears.
    EXPECT_EQ((std::vector<uint32_t>{1024, 2048, 4096, 8192, 16384}), capacities);
    EXPECT_EQ(written, buffer.GetSize());
    uint64_t read = 0;
    while (read < written)
    {
        uint32_t span = 0;
        const uint8_t* from = buffer.ReadPtr(&span);
        ASSERT_GT(span, 0u);
        for (uint32_t i = 0; i < span; ++i)
            ASSERT_EQ(PatternByte(read + i), from[i]) << read + i;
        buffer.ReadPtrUpdate(from, span);
        read += span;
    }
    EXPECT_TRUE(buffer.IsEmpty());
    // Read blocks are freed: only the last one is left.
    EXPECT_EQ(8192u, buffer.GetCapacity());
}

// A full send buffer used to be able to take more than its limit: a send on it answers 0, and the
// limit holds even though the first block is larger.
TEST(SocketStreamTest, ABufferedSendStopsAtTheLimitAndResumesAfterAFlush)
{
    TcpPair pair;
    ASSERT_GE(pair.peer, 0);
    // 100 bounds the bytes waiting to be sent, 4096 those received but not yet read. A send takes
    // what fits, so 100 of the 1024 offered bytes go in.
    BufferedSocketStream stream(pair.stream, 100, 4096);
    std::vector<uint8_t> data(1024, 7);
    EXPECT_EQ(100, stream.Send(data.data(), uint32_t(data.size())));
    // 0 means no room for now, which a caller must tell from the -1 of a stream that has ended.
    EXPECT_EQ(0, stream.Send(data.data(), uint32_t(data.size())));
    EXPECT_FALSE(stream.CanSendNonblocking(1));
    ASSERT_TRUE(stream.Poll(10));
    EXPECT_TRUE(stream.GetSendBuffer().IsEmpty());
    EXPECT_EQ(100, stream.Send(data.data(), uint32_t(data.size())));
    ASSERT_TRUE(PollUntil(stream, [&] { return stream.GetSendBuffer().IsEmpty(); }));
    std::vector<uint8_t> got(200);
    size_t have = 0;
    while (have < got.size())
    {
        const ssize_t n = recv(pair.peer, got.data() + have, got.size() - have, 0);
        ASSERT_GT(n, 0);
        have += size_t(n);
    }
    EXPECT_EQ(std::vector<uint8_t>(200, 7), got);
}

TEST(SocketStreamTest, AClosedPeersLastBytesAreReadBeforeTheStreamEnds)
{
    TcpPair pair;
    ASSERT_GE(pair.peer, 0);
    BufferedSocketStream stream(pair.stream, 4096, 4096);
    ASSERT_TRUE(WriteAll(pair.peer, "0123456789", 10));
    pair.ClosePeer();
    // Waiting for this state, rather than for the bytes, makes sure that the stream has already
    // seen the close while the ten bytes are still unread. IsConnected stays true in it, so a
    // reader keeps going until the buffer is empty.
    ASSERT_TRUE(PollUntil(stream, [&] { return stream.IsArtificiallyConnected(); }));
    EXPECT_TRUE(stream.IsConnected());
    char got[32] = {};
    EXPECT_EQ(10, stream.Recv(got, sizeof(got)));
    EXPECT_STREQ("0123456789", got);
    EXPECT_EQ(0, stream.Recv(got, sizeof(got)));
    EXPECT_FALSE(stream.IsConnected());
    EXPECT_FALSE(stream.IsArtificiallyConnected());
    EXPECT_EQ(-1, stream.Send("x", 1));
}

// A whole-block receive used to be able to hand out what arrived before the close as complete:
// 4 bytes of 8 answer false, on every kind of stream.
TEST(SocketStreamTest, AWholeBlockReceiveShortOfItsCountAnswersFalse)
{
    // 0 uses the socket directly, 1 keeps buffers that the calling thread must pump, 2 has threads
    // that move the data. The trace names the kind in a failure.
    for (int kind = 0; kind < 3; ++kind)
    {
        SCOPED_TRACE(kind);
        TcpPair pair;
        ASSERT_GE(pair.peer, 0);
        std::unique_ptr<SocketStream> stream;
        if (kind == 0)
            stream = std::make_unique<SocketStream>(pair.stream, true);
        else if (kind == 1)
            stream = std::make_unique<BufferedSocketStream>(pair.stream, 4096, 4096);
        else
            stream = std::make_unique<ThreadedSocketStream>(pair.stream, 4096, 4096);
        ASSERT_TRUE(WriteAll(pair.peer, "abcd", 4));
        pair.ClosePeer();
        char got[8];
        EXPECT_FALSE(stream->RecvAll(got, 8));
        // A buffered stream's pump may end the call before the four bytes are taken: they stay
        // readable until then.
        if (kind == 1 && stream->IsConnected())
        {
            EXPECT_EQ(4, stream->Recv(got, 8));
            EXPECT_EQ(0, stream->Recv(got, 8));
        }
        EXPECT_FALSE(stream->IsConnected());
    }
}

TEST(SocketStreamTest, AWholeBlockArrivesOnEveryKindOfStream)
{
    for (int kind = 0; kind < 3; ++kind)
    {
        SCOPED_TRACE(kind);
        TcpPair pair;
        ASSERT_GE(pair.peer, 0);
        std::unique_ptr<SocketStream> stream;
        if (kind == 0)
            stream = std::make_unique<SocketStream>(pair.stream, true);
        else if (kind == 1)
            stream = std::make_unique<BufferedSocketStream>(pair.stream, 4096, 4096);
        else
            stream = std::make_unique<ThreadedSocketStream>(pair.stream, 4096, 4096);
        // 10000 bytes are more than twice the 4096 byte limit of the buffers, so one call has to
        // fill them at least three times (4096, 4096 and 1808).
        std::vector<uint8_t> block(10000);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = PatternByte(i);
        ASSERT_TRUE(WriteAll(pair.peer, block.data(), block.size()));
        std::vector<uint8_t> got(block.size());
        EXPECT_TRUE(stream->RecvAll(got.data(), uint32_t(got.size()), 5000));
        EXPECT_EQ(block, got);
        EXPECT_TRUE(stream->SendAll(block.data(), uint32_t(block.size()), 5000));
        std::vector<uint8_t> echoed(block.size());
        size_t have = 0;
        while (have < echoed.size())
        {
            if (kind == 1)
                stream->Poll(1);
            // The read must not block: for the buffered stream this same thread pumps out what
            // SendAll left in the send buffer, and a blocking recv would stop the pumping it
            // depends on.
            const ssize_t n = recv(pair.peer, echoed.data() + have, echoed.size() - have, MSG_DONTWAIT);
            if (n > 0)
                have += size_t(n);
            else if (kind != 1)
                stream->WaitForAvailableSendBuffer(1), usleep(0);
        }
        EXPECT_EQ(block, echoed);
    }
}

// Destroying a threaded stream used to be able to leave its writer blocked on an empty send buffer
// (or its reader on a full receive buffer): destruction wakes every waiter and returns promptly.
TEST(SocketStreamTest, DestroyingAThreadedStreamReturnsPromptly)
{
    const struct
    {
        const char* name;
        bool fillReceiveBuffer;
        bool closePeer;
    } cases[] = {{"writer waits for data", false, false},
                 {"reader waits for space", true, false},
                 {"peer already gone", false, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TcpPair pair;
        ASSERT_GE(pair.peer, 0);
        // Allocated by hand because the delete itself is what gets timed. If the bound passes, the
        // thread left behind is still busy with the deletion, and a smart pointer here would
        // delete a second time.
        auto* stream = new ThreadedSocketStream(pair.stream, 4096, 2048);
        ASSERT_TRUE(stream->ThreadsStarted());
        if (c.fillReceiveBuffer)
        {
            // 8192 bytes against a receive limit of 2048: once the buffer is full there are still
            // bytes to come, so the reader thread has more to store and no room for it.
            std::vector<uint8_t> data(8192, 1);
            ASSERT_TRUE(WriteAll(pair.peer, data.data(), data.size()));
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!stream->GetRecvBuffer().IsFull() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            ASSERT_TRUE(stream->GetRecvBuffer().IsFull());
        }
        if (c.closePeer)
            pair.ClosePeer();
        // In the first two cases the peer's end is still open here, so a close by the peer cannot
        // be what releases the threads.
        EXPECT_TRUE(EndsWithin([stream] { delete stream; }, std::chrono::seconds(5)));
    }
}

TEST(SocketStreamTest, ADescriptorThatRefusesItsModeShutsTheStreamDown)
{
    LogCapture log;
    const int notASocket = 1 << 20;
    SocketStream stream(notASocket, false);
    EXPECT_FALSE(stream.IsConnected());
    EXPECT_NE(std::string::npos,
              log.Text().find("Unable to set blocking mode for socket stream, shutting down socket!"))
        << log.Text();
    EXPECT_FALSE(stream.SendAll("x", 1));
}

TEST(SocketStreamTest, AHundredMegabytesPassThroughAThreadedStreamToASlowReader)
{
    TcpPair pair;
    ASSERT_GE(pair.peer, 0);
    ThreadedSocketStream stream(pair.stream, 1u << 20, 1u << 16);
    ASSERT_TRUE(stream.ThreadsStarted());
    const uint64_t total = uint64_t(100) << 20;
    // These two are plain variables: the reader alone writes them, and this thread looks at them
    // only after the join.
    bool equal = true;
    uint64_t received = 0;
    std::thread reader(
        [&]
        {
            std::vector<uint8_t> chunk(4096);
            uint64_t reads = 0;
            while (received < total)
            {
                const ssize_t n = recv(pair.peer, chunk.data(), chunk.size(), 0);
                if (n <= 0)
                    break;
                // After a mismatch the comparison stops but the reading goes on; a reader that
                // stopped would let the connection fill up and leave the sender to time out.
                for (ssize_t i = 0; i < n && equal; ++i)
                    equal = chunk[size_t(i)] == PatternByte(received + uint64_t(i));
                received += uint64_t(n);
                if (++reads % 64 == 0)
                    std::this_thread::yield();
            }
        });
    std::vector<uint8_t> block(1 << 16);
    const auto start = std::chrono::steady_clock::now();
    bool sent = true;
    for (uint64_t offset = 0; offset < total && sent; offset += block.size())
    {
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = PatternByte(offset + i);
        sent = stream.SendAll(block.data(), uint32_t(block.size()), 10000);
    }
    // SendAll may return while bytes are still on their way through the writer thread, so the
    // totals are checked only once the reader is done.
    reader.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(total, received);
    EXPECT_TRUE(equal);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
    // Capacity counts whole blocks, which may reach past the limit on the bytes held, so the bound
    // is twice the limit of 1 MiB.
    EXPECT_LE(stream.GetSendBuffer().GetCapacity(), 2u << 20);
}

TEST(SocketStreamTest, ASlowConsumerOfAThreadedStreamGetsEveryByteThroughAFullReceiveBuffer)
{
    TcpPair pair;
    ASSERT_GE(pair.peer, 0);
    ThreadedSocketStream stream(pair.stream, 4096, 1u << 14);
    ASSERT_TRUE(stream.ThreadsStarted());
    const uint64_t total = uint64_t(16) << 20;
    bool written = false;
    std::thread writer(
        [&]
        {
            std::vector<uint8_t> block(1 << 16);
            bool ok = true;
            for (uint64_t offset = 0; offset < total && ok; offset += block.size())
            {
                for (size_t i = 0; i < block.size(); ++i)
                    block[i] = PatternByte(offset + i);
                ok = WriteAll(pair.peer, block.data(), block.size());
            }
            written = ok;
        });
    std::vector<uint8_t> chunk(1000);
    uint64_t received = 0;
    bool equal = true;
    bool whole = true;
    while (received < total && whole)
    {
        // The last piece is shorter: 16777216 bytes are 16777 pieces of 1000 and one of 216.
        // Asking for a full 1000 there would wait for bytes that never come.
        const uint32_t want = uint32_t(std::min<uint64_t>(chunk.size(), total - received));
        whole = stream.RecvAll(chunk.data(), want, 10000);
        for (uint32_t i = 0; i < want && whole && equal; ++i)
            equal = chunk[i] == PatternByte(received + i);
        received += whole ? want : 0;
        if (received % 64000 == 0)
            std::this_thread::yield();
    }
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_TRUE(whole);
    EXPECT_EQ(total, received);
    EXPECT_TRUE(equal);
    EXPECT_LE(stream.GetRecvBuffer().GetSize(), 1u << 14);
}
