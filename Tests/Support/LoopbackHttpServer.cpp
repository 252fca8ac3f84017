/*
 * Plays the remote end of HTTP transfers for tests: one thread accepts connections on the loopback
 * interface and hands each to a thread of its own, which reads one request, records it, picks a
 * reply and sends it. A reply goes out whole, stops partway until released, or has its body paced,
 * cut or repeated. One mutex guards the recorded requests, the replies and the counters; one
 * condition variable wakes both the test's waits and the held replies. A reply is copied once its
 * request has been read, so it has to be set before then.
 */
#include "Tests/Support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <strings.h>

namespace
{
// 1 MiB, used as a unit: ReadUntil gives up above 64 of these in total, and Answer refuses a body
// length or chunk size above 32.
const size_t kMaxHead = 1 << 20;
const int kPollMilliseconds = 50;

// One send may take only part of the data, so the loop goes on from what was accepted.
// MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE would
// end the test process.
bool SendAll(int connection, const std::string& data)
{
    size_t sent = 0;
    while (sent < data.size())
    {
        const ssize_t n = send(connection, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

// Reads until the condition holds, the peer closes, or a wait of a few seconds brings nothing.
template<class Done>
bool ReadUntil(int connection, std::string& data, Done done)
{
    char buffer[65536];
    // Never reset when data arrives, so it limits the empty polls of one call: 201 of them at 50
    // ms, about 10 seconds.
    int idlePolls = 0;
    while (!done())
    {
        pollfd p{connection, POLLIN, 0};
        if (poll(&p, 1, kPollMilliseconds) <= 0)
        {
            if (++idlePolls > 200)
                return false;
            continue;
        }
        const ssize_t n = recv(connection, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return false;
        // The condition is evaluated again after each append, so callers' lambdas must look at the
        // string itself and keep no pointers into it, which growth would invalidate.
        data.append(buffer, size_t(n));
        if (data.size() > kMaxHead * 64)
            return false;
    }
    return true;
}
} // namespace

LoopbackHttpServer::LoopbackHttpServer()
{
    m_Listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one, so servers running side by side do not collide;
    // getsockname below reads back which it was.
    address.sin_port = 0;
    if (m_Listener < 0 || bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(m_Listener, 512) != 0)
        return;
    socklen_t length = sizeof(address);
    getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_Port = ntohs(address.sin_port);
    // Started last, when the listener and port are final. If the setup above failed, no thread
    // exists and the port stays 0; the destructor's joinable test covers that case.
    m_Thread = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    {
        // The flags change under the mutex so that a thread between testing its condition and
        // going to sleep cannot miss the notification. m_Released frees held replies and m_Stop
        // ends paced and endless bodies; otherwise the joins below could block for good.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stop.store(true);
        m_Released = true;
    }
    m_Changed.notify_all();
    if (m_Thread.joinable())
        m_Thread.join();
    // The accepting thread has ended: nothing adds to the list any more.
    for (const std::unique_ptr<Connection>& connection : m_Connections)
        connection->thread.join();
    // Closed only after the accepting thread has been joined, because that thread polls and
    // accepts on this descriptor.
    if (m_Listener >= 0)
        close(m_Listener);
}

int LoopbackHttpServer::OpenConnections() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Open;
}

int LoopbackHttpServer::PeakConnections() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Peak;
}

template<class Condition>
bool LoopbackHttpServer::WaitFor(double seconds, Condition condition) const
{
    // The condition runs with the mutex held, so it reads the counters directly; calling a locking
    // getter such as OpenConnections from it would deadlock. The wait returns the condition's last
    // value, so one that already holds succeeds at once.
    std::unique_lock<std::mutex> lock(m_Mutex);
    return m_Changed.wait_for(lock, std::chrono::duration<double>(seconds), condition);
}

bool LoopbackHttpServer::WaitForHeld(int count, double seconds) const
{
    return WaitFor(seconds, [&] { return m_Held >= count; });
}

bool LoopbackHttpServer::WaitForOpenConnections(int count, double seconds) const
{
    return WaitFor(seconds, [&] { return m_Open >= count; });
}

bool LoopbackHttpServer::WaitForRequests(size_t count, double seconds) const
{
    return WaitFor(seconds, [&] { return m_Requests.size() >= count; });
}

void LoopbackHttpServer::ReleaseHeld()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Released = true;
    }
    m_Changed.notify_all();
}

void LoopbackHttpServer::SetResponse(const Response& response)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Response = response;
}

void LoopbackHttpServer::SetResponse(const std::string& path, const Response& response)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // An existing entry is replaced in place, which keeps at most one entry per path.
    for (auto& entry : m_ByPath)
        if (entry.first == path)
        {
            entry.second = response;
            return;
        }
    m_ByPath.emplace_back(path, response);
}

std::string LoopbackHttpServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_Port) + path;
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::Requests() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Requests;
}

std::vector<std::string> LoopbackHttpServer::HeaderValues(const std::string& head, const std::string& name)
{
    std::vector<std::string> values;
    // The search starts at the first CRLF, which skips the request line. The head ends with a
    // CRLF, and the size test in the loop stops there instead of reading an empty last line.
    size_t line = head.find("\r\n");
    while (line != std::string::npos && line + 2 < head.size())
    {
        const size_t start = line + 2;
        const size_t end = head.find("\r\n", start);
        const std::string text = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const size_t colon = text.find(':');
        // The colon must sit exactly where the name ends, so "Content-Length" (14 characters)
        // matches "Content-Length: 5" but not a longer or shorter name that shares its beginning.
        if (colon == name.size() && strncasecmp(text.c_str(), name.c_str(), name.size()) == 0)
        {
            const size_t value = text.find_first_not_of(' ', colon + 1);
            values.push_back(value == std::string::npos ? std::string() : text.substr(value));
        }
        line = end;
    }
    return values;
}

void LoopbackHttpServer::Serve()
{
    while (!m_Stop.load())
    {
        pollfd p{m_Listener, POLLIN, 0};
        // The poll's time limit lets the loop see m_Stop within about 50 ms even when no client
        // ever connects.
        if (poll(&p, 1, kPollMilliseconds) <= 0)
            continue;
        const int connection = accept(m_Listener, nullptr, nullptr);
        if (connection < 0)
            continue;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            // Counted before the connection's thread starts, so the number covers a connection
            // whose request has not been read yet.
            m_Peak = std::max(m_Peak, ++m_Open);
        }
        m_Changed.notify_all();
        // Threads that have finished are joined here, so the list does not grow with the number of
        // connections served. After an erase the index stays, since the next element has moved
        // into its place.
        for (size_t i = 0; i < m_Connections.size();)
            if (m_Connections[i]->done.load())
            {
                m_Connections[i]->thread.join();
                m_Connections.erase(m_Connections.begin() + ptrdiff_t(i));
            }
            else
                ++i;
        m_Connections.push_back(std::make_unique<Connection>());
        // The thread keeps a reference to this record. The vector holds pointers, so the record
        // stays where it is when the list grows or has elements erased.
        Connection& record = *m_Connections.back();
        record.thread = std::thread(
            [this, connection, &record]
            {
                Answer(connection);
                close(connection);
                {
                    // The count falls after the socket is closed, so a test that sees it drop
                    // knows the connection is gone.
                    std::lock_guard<std::mutex> lock(m_Mutex);
                    --m_Open;
                }
                m_Changed.notify_all();
                // The thread's last action, so joining a record marked done hardly waits.
                record.done.store(true);
            });
    }
}

void LoopbackHttpServer::Answer(int connection)
{
    std::string data;
    if (!ReadUntil(connection, data, [&data] { return data.find("\r\n\r\n") != std::string::npos; }))
        return;
    const size_t headEnd = data.find("\r\n\r\n");
    Request request;
    // Keeps the CRLF of the last header line and drops the blank line, the form HeaderValues
    // walks.
    request.head = data.substr(0, headEnd + 2);
    const size_t space = request.head.find(' ');
    const size_t space2 = request.head.find(' ', space + 1);
    request.method = request.head.substr(0, space);
    // For "GET /a?b HTTP/1.1" the spaces are at 3 and 8, so the target is the 8 - 3 - 1 = 4
    // characters from position 4, "/a?b".
    request.target = request.head.substr(space + 1, space2 - space - 1);
    const std::vector<std::string> expect = HeaderValues(request.head, "Expect");
    // A client that sent this header may hold its body back until the interim answer arrives, so
    // it goes out before the body is read.
    if (!expect.empty() && strcasecmp(expect[0].c_str(), "100-continue") == 0)
        SendAll(connection, "HTTP/1.1 100 Continue\r\n\r\n");
    const std::vector<std::string> encodings = HeaderValues(request.head, "Transfer-Encoding");
    if (!encodings.empty() && strcasecmp(encodings[0].c_str(), "chunked") == 0)
    {
        // Chunks: a hexadecimal size line, the bytes, CRLF; a zero size ends the body.
        size_t at = headEnd + 4;
        while (true)
        {
            if (!ReadUntil(connection, data, [&] { return data.find("\r\n", at) != std::string::npos; }))
                return;
            const size_t lineEnd = data.find("\r\n", at);
            const size_t size = size_t(strtoull(data.substr(at, lineEnd - at).c_str(), nullptr, 16));
            if (size > kMaxHead * 32)
                return;
            // Waits for the size line, the bytes and the closing CRLF together. For
            // "5\r\nhello\r\n0\r\n\r\n" the first size line ends at 1, so 1 + 2 + 5 + 2 = 10 bytes
            // are needed and the next chunk starts at 10.
            if (!ReadUntil(connection, data, [&] { return data.size() >= lineEnd + 2 + size + 2; }))
                return;
            if (size == 0)
                break;
            request.body += data.substr(lineEnd + 2, size);
            at = lineEnd + 2 + size + 2;
        }
    }
    else
    {
        const std::vector<std::string> lengths = HeaderValues(request.head, "Content-Length");
        const size_t bodyLength = lengths.empty() ? 0 : size_t(strtoull(lengths[0].c_str(), nullptr, 10));
        if (bodyLength > kMaxHead * 32)
            return;
        // The result is not checked: when the peer stops early, the request is still recorded with
        // the part of the body that came.
        ReadUntil(connection, data, [&] { return data.size() >= headEnd + 4 + bodyLength; });
        request.body = data.substr(headEnd + 4, bodyLength);
    }

    Response response;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Recorded before any of the reply is sent, so a client that has its answer can count on
        // finding the request in Requests().
        m_Requests.push_back(request);
        m_Changed.notify_all();
        response = m_Response;
        // Without a "?" the search gives npos and the whole target is the path.
        const std::string path = request.target.substr(0, request.target.find('?'));
        for (const auto& entry : m_ByPath)
            if (entry.first == path)
                response = entry.second;
    }
    const int64_t length = response.contentLength >= 0 ? response.contentLength
                           : response.bodyRepeats      ? int64_t(1) << 40
                                                       : int64_t(response.body.size());
    // These modes send head and body apart and do not look at holdAfterBodyBytes. A HEAD request
    // skips them, as its reply has no body.
    if ((response.bodyBytesPerSecond > 0 || response.dropAfterBodyBytes >= 0 || response.bodyRepeats) &&
        request.method != "HEAD")
    {
        const std::string head = "HTTP/1.1 " + response.status + "\r\nContent-Length: " + std::to_string(length) +
                                 "\r\nConnection: close\r\n" + response.headers + "\r\n";
        if (SendAll(connection, head))
            SendBody(connection, response.body, response);
        return;
    }
    const std::string reply = "HTTP/1.1 " + response.status + "\r\nContent-Length: " + std::to_string(length) +
                              "\r\nConnection: close\r\n" + response.headers + "\r\n" +
                              (request.method == "HEAD" ? std::string() : response.body);
    if (response.holdAfterBodyBytes < 0)
    {
        SendAll(connection, reply);
        return;
    }
    // With a reply of 120 bytes, 20 of them body, a hold after 5 sends 120 - 20 + 5 = 105 bytes
    // first. A hold beyond the body's end is capped at the whole reply.
    const size_t before =
        std::min(reply.size(), reply.size() - response.body.size() + size_t(response.holdAfterBodyBytes));
    if (!SendAll(connection, reply.substr(0, before)))
        return;
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        ++m_Held;
        m_Changed.notify_all();
        // The wait gives up the mutex while it sleeps, so other connections go on. m_Released is
        // not set back, so later holds pass straight through.
        m_Changed.wait(lock, [this] { return m_Released; });
        --m_Held;
    }
    SendAll(connection, reply.substr(before));
}

bool LoopbackHttpServer::SendBody(int connection, const std::string& body, const Response& response) const
{
    if (response.bodyRepeats)
    {
        // Until the client closes (the send fails) or the server ends.
        while (!m_Stop.load() && !body.empty())
            if (!SendAll(connection, body))
                return false;
        return false;
    }
    // A cut beyond the body's length sends the whole body.
    const size_t end =
        response.dropAfterBodyBytes >= 0 ? std::min(body.size(), size_t(response.dropAfterBodyBytes)) : body.size();
    // Small pieces, so that a client sees the body grow many times a second at any rate.
    const size_t piece = response.bodyBytesPerSecond > 0
                             ? std::max<size_t>(1, std::min<size_t>(4096, size_t(response.bodyBytesPerSecond / 16)))
                             : end;
    const auto start = std::chrono::steady_clock::now();
    size_t sent = 0;
    while (sent < end)
    {
        if (response.bodyBytesPerSecond > 0)
        {
            // The rate's schedule, not a wait for anything: the pace is what is being served.
            const auto due = start + std::chrono::microseconds(int64_t(sent) * 1000000 / response.bodyBytesPerSecond);
            std::unique_lock<std::mutex> lock(m_Mutex);
            // Due times count from the start, so a late piece does not delay the ones after it: at
            // 32000 bytes a second, the piece after 4000 bytes is due at 125 ms. Waiting on the
            // condition variable lets the server's end cut the pause short.
            if (m_Changed.wait_until(lock, due, [this] { return m_Stop.load(); }))
                return false;
        }
        const size_t n = std::min(piece, end - sent);
        if (!SendAll(connection, body.substr(sent, n)))
            return false;
        sent += n;
    }
    return true;
}

std::vector<std::pair<std::string, LoopbackHttpServer::Response>> LoopbackHttpServer::LyingResponses()
{
    // An entry with -1 gets a truthful Content-Length, so its lie is in the headers or body: "zz"
    // is no hexadecimal size, and the chunk size "a" promises 10 bytes where 3 follow. "/short"
    // promises 10 and sends 3.
    const struct
    {
        const char* path;
        const char* headers;
        const char* body;
        int64_t contentLength;
    } lies[] = {
        {"/short", "", "abc", 10},
        {"/terabyte", "", "abc", int64_t(1) << 40},
        {"/notgzip", "Content-Encoding: gzip\r\n", "this is not a compressed body", -1},
        {"/badchunk", "Transfer-Encoding: chunked\r\n", "zz\r\nabc\r\n0\r\n\r\n", -1},
        {"/cutchunk", "Transfer-Encoding: chunked\r\n", "a\r\nabc", -1},
    };
    std::vector<std::pair<std::string, Response>> responses;
    for (const auto& lie : lies)
    {
        Response response;
        response.headers = lie.headers;
        response.body = lie.body;
        response.contentLength = lie.contentLength;
        responses.emplace_back(lie.path, response);
    }
    return responses;
}
