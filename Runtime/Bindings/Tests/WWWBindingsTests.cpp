// The download calls on the real runtime against a loopback server: script headers arrive as
// scripts paired them, except a pair that could add a header or a request of its own, which is
// dropped and logged; bytes are the body; a cached download gives its data only as a bundle, and a
// disposed download raises on every call.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Persistence/FileSystem/FileSystem.h"
#include "Runtime/Player/CachingManager.h"
#include "Runtime/Web/WWW.h"
#include "Tests/Support/LoopbackHttpServer.h"

namespace
{
// Stands in for the application's identifier while the player's own cached download is tested.
std::string WWWBindingsCacheName()
{
    return "Game";
}

// A cached download that is finished from the start and has no bundle. It does hold six bytes, so
// when a script gets no bytes from it, the reason is the rule for cached downloads and not an
// empty body.
class TestCachedDownload : public WWWCached
{
public:
    bool HasDownloadedOrMayBlock() override { return true; }
    void BlockUntilDone() override {}
    AssetBundle* GetAssetBundle() override { return nullptr; }
    const uint8_t* GetData() override { return reinterpret_cast<const uint8_t*>("bundle"); }
    // The letters of the text in GetData, without its closing zero.
    size_t GetSize() override { return 6; }
};

// What the maker was last called with, so a test can see that the script's address and checksum
// came through.
std::string s_CachedUrl;
uint32_t s_CachedCrc = 0;
// Matches the maker's function type, so it cannot carry state and records into the statics above.
// The version is left unnamed because it is not recorded.
WWWCached* MakeTestCachedDownload(const std::string& url, const Hash128&, uint32_t crc)
{
    s_CachedUrl = url;
    s_CachedCrc = crc;
    return new TestCachedDownload();
}

// Counts the cached downloads taken down, on whichever thread takes them down.
std::mutex s_GoneMutex;
std::condition_variable s_GoneSignal;
// Read and counted up under s_GoneMutex, since the destructor may run on another thread than the
// test.
int s_Gone = 0;
class CountedCachedDownload : public TestCachedDownload
{
public:
    ~CountedCachedDownload() override
    {
        // The lock is held for both the count and the signal, so a waiting test cannot check the
        // count in between and miss the wake-up.
        std::lock_guard<std::mutex> lock(s_GoneMutex);
        ++s_Gone;
        s_GoneSignal.notify_all();
    }
};
WWWCached* MakeCountedCachedDownload(const std::string& url, const Hash128&, uint32_t)
{
    s_CachedUrl = url;
    return new CountedCachedDownload();
}
// Waits up to 20 seconds for the count to be reached, then asks for exactly that count. With 1
// expected and 2 already gone the wait ends at once but the answer is false, so a download let go
// too early is found.
bool WaitForGone(int count)
{
    // The wait gives the lock up while it sleeps and holds it again on return, so the last
    // comparison reads the count under the lock.
    std::unique_lock<std::mutex> lock(s_GoneMutex);
    return s_GoneSignal.wait_for(lock, std::chrono::seconds(20), [count] { return s_Gone >= count; }) &&
           s_Gone == count;
}

class WWWBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    // The maker is global. Cleared here, it cannot serve the downloads of a later test.
    void TearDown() override { SetCachedDownloadMaker(nullptr); }

    // Fills a managed string array slot by slot. Headers travel in such an array as name, value,
    // name, value.
    MonoArray* Strings(const std::vector<const char*>& values)
    {
        MonoArray* array =
            scripting_array_new(GetScriptingManager().GetCommonClasses().string, sizeof(void*), values.size());
        for (size_t i = 0; i < values.size(); ++i)
            *static_cast<MonoString**>(scripting_array_element_ptr(array, int64_t(i), sizeof(void*))) =
                MonoStringNew(values[i]);
        return array;
    }
    MonoArray* Bytes(const std::string& bytes)
    {
        MonoArray* array = scripting_array_new(GetScriptingManager().GetCommonClasses().byteClass, 1, bytes.size());
        // An empty array has no first element to point at, so the copy is skipped for it. The
        // empty array itself is needed for the refused post.
        if (!bytes.empty())
            memcpy(scripting_array_element_ptr(array, 0, 1), bytes.data(), bytes.size());
        return array;
    }
    // A started download, waited for through its native object.
    MonoObject* Download(const std::string& url, MonoArray* post, MonoArray* headers)
    {
        MonoObject* www = scripting_object_new(EngineClass("WWW"));
        // InitWWW gives the new object its native download, so the native pointer can be read only
        // after this call.
        EXPECT_EQ("", Call(www, "InitWWW", {MonoStringNew(url), post, headers}).exception);
        WWW* native = NativeValueOf<WWW>(www);
        // The helper returns a value, so it cannot use an assert. It records the failure and the
        // check below keeps a null from being followed.
        EXPECT_NE(nullptr, native);
        if (native != nullptr)
            native->BlockUntilDone();
        return www;
    }
    StaticCallResult Call(MonoObject* www, const char* method, std::vector<void*> arguments = {})
    {
        return CallEngineMember(m_EngineImage, "WWW", www, method, std::move(arguments));
    }
    void Destroy(MonoObject* www)
    {
        // The flag goes by address like other plain values. The expectation also covers a second
        // disposal, which must not raise.
        bool cancel = true;
        EXPECT_EQ("", Call(www, "DestroyWWW", {&cancel}).exception);
    }
    std::string Text(const StaticCallResult& result)
    {
        return MonoStringToCpp(reinterpret_cast<MonoString*>(result.value));
    }

    // Each test gets a new fixture and with it a new server, so the request list starts empty.
    LoopbackHttpServer m_Server;
};

TEST_F(WWWBindingsTest, ScriptHeadersArriveAsPairedAndAPairThatCouldAddALineIsDropped)
{
    struct Case
    {
        // A flat list of names and values in turn. An odd one at the end is a name without a
        // value.
        std::vector<const char*> headers;
        const char* name;
        // The values the server must see for that name. Empty means that the header did not
        // arrive.
        std::vector<std::string> values;
        // The number of log entries expected, one for each dropped pair.
        size_t errors;
    } cases[] = {
        {{"X-One", "1", "X-Two"}, "X-One", {"1"}, 0},
        {{"X-One", "1", "X-Two"}, "X-Two", {}, 0},
        {{"X-Rep", "a", "X-Rep", "b"}, "X-Rep", {"b"}, 0},
        {{"X-Bad\r\nInjected", "v"}, "Injected", {}, 1},
        {{"X-Val", "v\r\nInjected: 1"}, "X-Val", {}, 1},
        {{"X-Val", "v\nGET / HTTP/1.1"}, "X-Val", {}, 1},
        {{"Bad Name", "v", "X-Ok", "fine"}, "X-Ok", {"fine"}, 1},
        {{"", "v"}, "", {}, 1},
    };
    // With X-One, 1, X-Two the last name has no value, so it is left out without a log entry.
    // X-Rep given twice arrives once, with the later value b. A bad name drops its own pair and
    // X-Ok beside it still arrives.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // All cases share the test's server, so the count is compared with the one before this
        // case.
        const size_t before = m_Server.Requests().size();
        MonoObject* www = Download(m_Server.Url("/h"), nullptr, Strings(c.headers));
        const std::vector<LoopbackHttpServer::Request> requests = m_Server.Requests();
        // A dropped pair must not stop the download: exactly one request arrives in every case,
        // and no second one made from header text.
        ASSERT_EQ(before + 1, requests.size());
        const std::string& head = requests.back().head;
        EXPECT_EQ(c.values, LoopbackHttpServer::HeaderValues(head, c.name)) << head;
        // Searches the whole head, so the word is found whether it came in as a name or as part of
        // a value.
        EXPECT_EQ(std::string::npos, head.find("Injected")) << head;
        // Position zero means the request line comes first, with nothing ahead of it.
        EXPECT_EQ(0u, head.find("GET /h HTTP/1.1\r\n")) << head;
        EXPECT_EQ(c.errors, log.Count()) << log.Text();
        Destroy(www);
    }
}

TEST_F(WWWBindingsTest, BytesAreTheBodyAndPostDataIsSentAsGiven)
{
    LoopbackHttpServer::Response response;
    // The length is given because the body has a zero byte in it. Without the length the text
    // would end after hello, at 5 bytes and not 11.
    response.body = std::string("hello\0world", 11);
    response.headers = "X-Answer: yes\r\n";
    m_Server.SetResponse(response);

    MonoObject* www = Download(m_Server.Url("/post"), Bytes(std::string("a\0c", 3)), nullptr);
    ASSERT_EQ(1u, m_Server.Requests().size());
    EXPECT_EQ(0u, m_Server.Requests()[0].head.find("POST /post HTTP/1.1\r\n"));
    // Three bytes with a zero in the middle: the post body goes by the array's length and not up
    // to the first zero.
    EXPECT_EQ(std::string("a\0c", 3), m_Server.Requests()[0].body);

    EXPECT_TRUE(UnboxedResult<bool>(Call(www, "get_isDone")));
    EXPECT_EQ(1.0f, UnboxedResult<float>(Call(www, "get_progress")));
    EXPECT_EQ(11, UnboxedResult<int>(Call(www, "get_size")));
    EXPECT_EQ(11, UnboxedResult<int>(Call(www, "get_bytesDownloaded")));
    // No error is a null string and not an empty one.
    EXPECT_EQ(nullptr, Call(www, "get_error").value);
    EXPECT_EQ(m_Server.Url("/post"), Text(Call(www, "get_url")));
    EXPECT_NE(std::string::npos, Text(Call(www, "get_responseHeadersString")).find("X-Answer: yes\r\n"));
    const std::vector<char> bytes = ArrayResult<char>(Call(www, "get_bytes").value);
    EXPECT_EQ(response.body, std::string(bytes.begin(), bytes.end()));
    Destroy(www);

    // No post data is a plain request; an empty array is refused before anything is sent.
    Destroy(Download(m_Server.Url("/get"), nullptr, nullptr));
    // The script object still gets a native download, which carries the error text and can be
    // asked and disposed as usual.
    MonoObject* empty = Download(m_Server.Url("/empty"), Bytes(""), nullptr);
    EXPECT_EQ("Error when creating request. POST request with a zero-sized post buffer is not supported.",
              Text(Call(empty, "get_error")));
    Destroy(empty);
    // The two are /post and /get, so the request with the empty array never reached the server.
    ASSERT_EQ(2u, m_Server.Requests().size());
    EXPECT_EQ(0u, m_Server.Requests()[1].head.find("GET /get HTTP/1.1\r\n"));

    // The blocking fetch gives the body as text.
    response.body = "plain text";
    m_Server.SetResponse(response);
    EXPECT_EQ("plain text",
              Text(CallEngineMember(m_EngineImage, "WWW", nullptr, "GetURL", {MonoStringNew(m_Server.Url("/text"))})));
}

TEST_F(WWWBindingsTest, AFailedDownloadNamesItsStatusAndAnUnfinishedOneGivesNoBytes)
{
    LoopbackHttpServer::Response response;
    response.status = "404 Not Found";
    response.body = "missing";
    m_Server.SetResponse(response);
    LogCapture log;
    MonoObject* www = Download(m_Server.Url("/gone"), nullptr, nullptr);
    // The status line's text up to its line feed, carriage return included.
    EXPECT_EQ("404 Not Found\r", Text(Call(www, "get_error")));
    // The size is 0 although 7 bytes arrived, as the next check shows. With an error the two do
    // not agree.
    EXPECT_EQ(0, UnboxedResult<int>(Call(www, "get_size")));
    // With an error the body that came is still handed out.
    EXPECT_EQ(7u, ArrayResult<char>(Call(www, "get_bytes").value).size());
    Destroy(www);

    // Nothing listens on the port of a closed server: a transfer error, no bytes, no size.
    std::string deadUrl;
    {
        LoopbackHttpServer closed;
        // The address is taken while the server still has its port. The server goes at the end of
        // the block, before the download starts.
        deadUrl = closed.Url("/");
    }
    www = Download(deadUrl, nullptr, nullptr);
    // The text of a transfer error is not fixed, so the test asks just that there is one.
    EXPECT_NE(nullptr, Call(www, "get_error").value);
    EXPECT_TRUE(ArrayResult<char>(Call(www, "get_bytes").value).empty());
    EXPECT_EQ("", Text(CallEngineMember(m_EngineImage, "WWW", nullptr, "GetURL", {MonoStringNew(deadUrl)})));
    Destroy(www);
}

TEST_F(WWWBindingsTest, ADisposedDownloadRaisesOnEveryCallAndWithoutAudioGivesNoClip)
{
    MonoObject* www = Download(m_Server.Url("/"), nullptr, nullptr);
    Destroy(www);
    // A second disposal is allowed and does nothing that a script could notice, unlike the calls
    // below.
    Destroy(www);
    const char kDisposed[] = "NullReferenceException: WWW class has already been disposed.";
    // One property after another, so that a getter without the check for a disposed download is
    // named in the failure.
    for (const char* property :
         {"get_isDone", "get_progress", "get_uploadProgress", "get_bytesDownloaded", "get_size", "get_error", "get_url",
          "get_responseHeadersString", "get_bytes", "get_movie", "get_assetBundle", "get_threadPriority"})
        EXPECT_EQ(kDisposed, Call(www, property).exception) << property;
    bool flag = false;
    int priority = 1;
    EXPECT_EQ(kDisposed, Call(www, "GetTexture", {&flag}).exception);
    EXPECT_EQ(kDisposed, Call(www, "LoadImageIntoTexture", {nullptr}).exception);
    EXPECT_EQ(kDisposed, Call(www, "set_threadPriority", {&priority}).exception);
    // In a player without audio the clip is null before the download is looked at.
    ASSERT_EQ(nullptr, GetIAudio());
    int audioType = 0;
    // The instance is disposed, yet there is no exception, because this call returns before it
    // looks at the download.
    const StaticCallResult clip = Call(www, "GetAudioClipInternal", {&flag, &flag, &flag, &audioType});
    EXPECT_EQ("", clip.exception);
    EXPECT_EQ(nullptr, clip.value);
}

TEST_F(WWWBindingsTest, ACachedDownloadGivesItsDataOnlyAsABundle)
{
    Hash128 version(5, 6);
    uint32_t crc = 77;
    {
        // Without a maker the player's own cached download serves it; with the cache off it is one
        // transfer, which fails here, and its error is the download's.
        const std::string previousRoot = GetFileSystem().GetUserAppCacheFolder();
        GetFileSystem().SetUserAppCacheFolder(m_Folder.PathOf("caches"));
        SetDefaultApplicationIdentifierForCacheFunction(&WWWBindingsCacheName);
        GetCachingManager().SetEnabled(false);
        LogCapture log;
        MonoObject* own = scripting_object_new(EngineClass("WWW"));
        // The internal call is static, so the instance is null and the object comes first among
        // the arguments. The version and the checksum go by address.
        EXPECT_EQ("", CallEngineMember(m_EngineImage, "WWW", nullptr, "INTERNAL_CALL_WWW",
                                       {own, MonoStringNew("http://127.0.0.1:1/b"), &version, &crc})
                          .exception);
        WWW* download = NativeValueOf<WWW>(own);
        ASSERT_NE(nullptr, download);
        // The type shows that this constructor made a cached download and not a plain one.
        EXPECT_EQ(WWW::kWWWTypeCached, download->GetType());
        download->BlockUntilDone();
        EXPECT_NE(nullptr, download->GetError());
        EXPECT_NE(std::string::npos, log.Text().find("starting www download: http://127.0.0.1:1/b"));
        Destroy(own);
        // The current cache and the identifier function are cleared before the folder is restored,
        // so nothing later works with the test's folder.
        GetCachingManager().SetCurrentCache(std::string(), 0, false);
        SetDefaultApplicationIdentifierForCacheFunction(nullptr);
        GetFileSystem().SetUserAppCacheFolder(previousRoot);
    }

    // From here on the same constructor call is served by the test's maker.
    SetCachedDownloadMaker(&MakeTestCachedDownload);
    MonoObject* www = scripting_object_new(EngineClass("WWW"));
    EXPECT_EQ("", CallEngineMember(m_EngineImage, "WWW", nullptr, "INTERNAL_CALL_WWW",
                                   {www, MonoStringNew("http://127.0.0.1:1/b"), &version, &crc})
                      .exception);
    EXPECT_EQ("http://127.0.0.1:1/b", s_CachedUrl);
    EXPECT_EQ(77u, s_CachedCrc);
    // Started after the constructor, so that the messages counted below come from the data calls
    // alone.
    LogCapture log;
    bool flag = false;
    int audioType = 0;
    EXPECT_EQ(nullptr, Call(www, "get_bytes").value);
    EXPECT_EQ(nullptr, Call(www, "GetTexture", {&flag}).value);
    EXPECT_EQ("", Call(www, "LoadImageIntoTexture", {nullptr}).exception);
    EXPECT_EQ(nullptr, Call(www, "get_movie").value);
    EXPECT_EQ(nullptr, Call(www, "GetAudioClipInternal", {&flag, &flag, &flag, &audioType}).value);
    const std::vector<std::string> messages = LoggedMessages(log);
    // Five calls were made but four messages are expected: without audio the clip call returns
    // null before it reaches the cached download, so it logs nothing.
    ASSERT_EQ(4u, messages.size());
    for (const std::string& message : messages)
        EXPECT_EQ("WWWCached data can only be accessed using the assetBundle property!", message);
    // This null is the test download's own answer, passed on, and not a refusal as above.
    EXPECT_EQ(nullptr, Call(www, "get_assetBundle").value);
    Destroy(www);
}

// A constructor called again on a live instance gave it a new download and leaked the one it held
// (a transfer's included, with its thread); that one is now let go as a disposal would.
TEST_F(WWWBindingsTest, AConstructorCalledAgainLetsTheDownloadItHeldGo)
{
    SetCachedDownloadMaker(&MakeCountedCachedDownload);
    // Set back in case the test is run more than once in the same process.
    s_Gone = 0;
    Hash128 version(5, 6);
    uint32_t crc = 0;
    MonoObject* www = scripting_object_new(EngineClass("WWW"));
    // Both rounds use the same object. The second call finds it already holding the download for
    // /a.
    for (const char* url : {"http://127.0.0.1:1/a", "http://127.0.0.1:1/b"})
        EXPECT_EQ("", CallEngineMember(m_EngineImage, "WWW", nullptr, "INTERNAL_CALL_WWW",
                                       {www, MonoStringNew(url), &version, &crc})
                          .exception);
    // The first download may be deleted on another thread, so the test waits. The exact count also
    // shows that the second one was not let go with it.
    EXPECT_TRUE(WaitForGone(1)) << s_Gone;
    // The instance keeps the second download, alive.
    EXPECT_EQ("http://127.0.0.1:1/b", s_CachedUrl);
    // The native pointer was replaced and not cleared, so the instance is still usable.
    ASSERT_NE(nullptr, NativeValueOf<WWW>(www));
    EXPECT_EQ(WWW::kWWWTypeCached, NativeValueOf<WWW>(www)->GetType());
    Destroy(www);
    // Two in total: the disposal lets go the second download once and does not touch the first
    // again.
    EXPECT_TRUE(WaitForGone(2)) << s_Gone;
}
} // namespace
