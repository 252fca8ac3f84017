// The configuration document reaching its section listeners, and the connect settings read from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Telemetry/Connect/ConfigHandler.h"
#include "Runtime/Telemetry/Connect/ConnectConfig.h"
#include "Runtime/Web/JSONRead.h"
#include "Tests/Support/LogCapture.h"

using TavloEngine::Connect::ConfigHandler;
using TavloEngine::Connect::ConfigListeners;
using TavloEngine::Connect::ConnectConfig;

namespace
{
// Feeds JSON documents to a ConfigHandler and checks both ends: which section listeners run, and
// what ConnectConfig holds afterwards. Listeners are registered per section key through
// GetListeners, and ConfigChanged hands each of them the part of the document under its key. The
// recording listeners append to g_Calls, while ConnectConfig registers itself for the connect
// section and updates its value member. A ConnectConfig is unregistered before it and its handler
// go out of scope, so that the handler is not left with a listener that is gone.
struct HandlerHolder
{
    ConfigHandler* handler = ConfigHandler::Create();
    // Balances Create on every way out of a test, including the early return of a failed ASSERT.
    ~HandlerHolder() { handler->Release(); }
};

// The listeners are plain functions without state of their own, so they log here. The log outlives
// a test and is cleared in SetUp.
std::vector<std::string> g_Calls;

void RecordCall(const void* tag, const TavloStr& key, JSONRead&)
{
    // The tag is the pointer given to Register, read here as text: tag "a" in section analytics
    // logs "a:analytics". A tag that is no null-terminated string must not be used with a document
    // that reaches this listener.
    g_Calls.push_back(std::string(static_cast<const char*>(tag)) + ":" + key.c_str());
}

void RecordPlainCall(const TavloStr& key, JSONRead&)
{
    g_Calls.push_back(std::string("plain:") + key.c_str());
}

std::vector<int32_t> RetryList(const ConnectConfig& config)
{
    const auto& list = config.value.session.dispatch_retry_in_sec;
    // Copied into a vector so that the list can be compared with the expected one in a single
    // EXPECT_EQ.
    return std::vector<int32_t>(list.begin(), list.end());
}

const std::vector<int32_t> kDefaultRetries = {1, 2, 30, 60, 120, 300};

class ConfigHandlerTest : public LogCaptureTest
{
protected:
    void SetUp() override { g_Calls.clear(); }
    HandlerHolder m_Holder;
    ConfigHandler& Handler() { return *m_Holder.handler; }
};
} // namespace

TEST_F(ConfigHandlerTest, SectionsReachTheirListenersInKeyOrderWhateverTheDocumentOrder)
{
    // Registered out of order, and one section with two listeners of both call forms.
    Handler().GetListeners(TavloStr("prefs")).Register(&RecordCall, "p");
    Handler().GetListeners(TavloStr("connect")).Register(&RecordCall, "c");
    Handler().GetListeners(TavloStr("analytics")).Register(&RecordCall, "a");
    Handler().GetListeners(TavloStr("analytics")).Register(&RecordPlainCall);
    // A section that is asked for but gets no listener must not disturb the others; the document's
    // "other" key is the opposite case, a section nobody asked for.
    Handler().GetListeners(TavloStr("unused"));

    Handler().ConfigChanged(TavloStr(R"({"prefs":{},"connect":{},"other":1,"analytics":{}})"));
    // Sections come alphabetically, against both the registration order and the document order.
    // Within analytics the two listeners run in the order they were registered.
    EXPECT_EQ((std::vector<std::string>{"a:analytics", "plain:analytics", "c:connect", "p:prefs"}), g_Calls);

    g_Calls.clear();
    // A section's value need not be an object: the 3 is delivered too, so a listener has to check
    // the kind itself.
    Handler().ConfigChanged(TavloStr(R"({"prefs":3})"));
    EXPECT_EQ((std::vector<std::string>{"p:prefs"}), g_Calls);
    EXPECT_EQ(0u, m_Log.Count());
}

TEST_F(ConfigHandlerTest, DocumentsThatAreNoObjectCallNobody)
{
    Handler().GetListeners(TavloStr("connect")).Register(&RecordCall, "c");
    // The entries cover text that does not parse, roots of another kind, an object without
    // sections and a key in the wrong case. The one with trailing text holds a good connect
    // section, so it shows that nothing is delivered before the whole document is accepted.
    const char* const documents[] = {"",
                                     "{",
                                     "[]",
                                     "[{\"connect\":{}}]",
                                     "\"connect\"",
                                     "null",
                                     "42",
                                     "{\"connect\":{}} trailing",
                                     "{}",
                                     "{\"Connect\":{}}"};
    for (const char* document : documents)
    {
        Handler().ConfigChanged(TavloStr(document));
        // The log is not cleared between documents, so one wrong call also fails the documents
        // after it; the first failure is the one to look at.
        EXPECT_TRUE(g_Calls.empty()) << document;
    }
}

TEST_F(ConfigHandlerTest, AFullListenerArrayRefusesTheNextEntryWithItsMessage)
{
    ConfigListeners& listeners = Handler().GetListeners(TavloStr("prefs"));
    // One address for each registration and a last one for the refused entry. Only the addresses
    // matter, since no document is sent and RecordCall never reads them.
    static const char tags[kMaxCallback + 1] = {};
    for (int i = 0; i < kMaxCallback; ++i)
        ASSERT_TRUE(listeners.Register(&RecordCall, tags + i));
    EXPECT_EQ(0u, m_Log.Count());
    // The refusal must leave the full array as it was: false is returned and the count stays at
    // kMaxCallback.
    EXPECT_FALSE(listeners.Register(&RecordCall, tags + kMaxCallback));
    EXPECT_EQ(uint32_t(kMaxCallback), listeners.GetNumRegistered());
    EXPECT_NE(std::string::npos, m_Log.Text().find("Callback registration failed. Increase kMaxCallback."));
}

TEST_F(ConfigHandlerTest, ConnectConfigRegistersOnceAndUnregistersHarmlessly)
{
    ConnectConfig config;
    EXPECT_FALSE(config.IsRegistered());
    config.Register(Handler());
    // The second call must add nothing; a double entry would also outlive a single Unregister.
    config.Register(Handler());
    EXPECT_TRUE(config.IsRegistered());
    EXPECT_EQ(1u, Handler().GetListeners(TavloStr("connect")).GetNumRegistered());

    Handler().ConfigChanged(TavloStr(R"({"connect":{"protocol_version":7}})"));
    EXPECT_EQ(7, config.value.protocol_version);

    config.Unregister(Handler());
    config.Unregister(Handler());
    EXPECT_FALSE(config.IsRegistered());
    EXPECT_EQ(0u, Handler().GetListeners(TavloStr("connect")).GetNumRegistered());
    // The 9 must not arrive: the value keeps the 7 received while registered.
    Handler().ConfigChanged(TavloStr(R"({"connect":{"protocol_version":9}})"));
    EXPECT_EQ(7, config.value.protocol_version);
}

TEST(ConnectConfigTest, DefaultsAndResetRestoreEveryMember)
{
    ConnectConfig config;
    // Used both on a new object and after ResetValues, so the two are held to the same literal
    // numbers and a default changed in only one place is noticed.
    const auto check = [](const ConnectConfig& c)
    {
        EXPECT_TRUE(c.value.enabled);
        EXPECT_EQ(-1, c.value.protocol_version);
        EXPECT_EQ(3600u, c.value.app_running_event_timeout_in_sec);
        EXPECT_EQ(1800, c.value.session.resume_timeout_in_sec);
        EXPECT_EQ(kDefaultRetries, RetryList(c));
        const auto& g = c.value.session.grouping;
        EXPECT_EQ(300u, g.max_num_in_queue);
        EXPECT_EQ(30u, g.max_num_in_group);
        EXPECT_EQ(1u, g.min_wait_num_in_group);
        EXPECT_EQ(300u, g.max_timeout_in_sec);
        EXPECT_EQ(2592000u, g.archived_session_expiry_time_in_sec);
        EXPECT_EQ(20u, g.max_continuous_request);
        EXPECT_EQ(60u, g.max_continuous_request_timeout_in_sec);
        for (const TavloStr* url : {&c.value.events_end_point, &c.value.events_new_end_point})
        {
            EXPECT_EQ(0u, url->rfind("https://", 0)) << url->c_str();
            EXPECT_EQ(url->size() - 10, url->rfind("/v1/events")) << url->c_str();
        }
        EXPECT_EQ(0u, c.value.config_end_point.rfind("https://", 0));
    };
    check(config);

    HandlerHolder holder;
    config.Register(*holder.handler);
    holder.handler->ConfigChanged(
        TavloStr(R"({"connect":{"enabled":false,"protocol_version":2,"app_running_event_timeout_in_sec":5,)"
                 R"("events_end_point":"https://a.test/e","session":{"resume_timeout_in_sec":3,)"
                 R"("dispatch_retry_in_sec":[4],"grouping":{"max_num_in_queue":1,"max_continuous_request":2}}}})"));
    // Shows first that the document took effect at the top level and inside session; otherwise the
    // reset would have nothing to undo.
    EXPECT_FALSE(config.value.enabled);
    EXPECT_EQ(std::vector<int32_t>{4}, RetryList(config));
    config.ResetValues();
    check(config);
    config.Unregister(*holder.handler);
}

TEST(ConnectConfigTest, SectionValuesFollowTheReaderRulesAndKeepWhatIsAbsent)
{
    struct Case
    {
        const char* document;
        bool enabled;
        int32_t protocolVersion;
        uint32_t appRunningTimeout;
        int32_t resumeTimeout;
        std::vector<int32_t> retries;
        uint32_t maxInGroup;
        uint32_t maxInQueue;
    };
    // Each row lists the whole expected result, so the columns that a document does not touch show
    // that the defaults stay. Some outcomes differ for similar input: a resume timeout of 0 leaves
    // 1800 while -5 is taken, and "yes" reads as false while "TRUE" reads as true. Retries [0,0]
    // lose both entries, and the empty result does not replace the default list; [5,0,10] becomes
    // 5, 10. The number 2.9 is cut to 2.
    const Case cases[] = {
        {R"({"prefs":{"enabled":false}})", true, -1, 3600, 1800, kDefaultRetries, 30, 300},
        {R"({"connect":{"enabled":false,"protocol_version":3}})", false, 3, 3600, 1800, kDefaultRetries, 30, 300},
        {R"({"connect":{"enabled":0}})", false, -1, 3600, 1800, kDefaultRetries, 30, 300},
        {R"({"connect":{"enabled":"TRUE","protocol_version":"12"}})", true, 12, 3600, 1800, kDefaultRetries, 30, 300},
        {R"({"connect":{"enabled":"yes","protocol_version":2.9}})", false, 2, 3600, 1800, kDefaultRetries, 30, 300},
        {R"({"connect":{"app_running_event_timeout_in_sec":"60"}})", true, -1, 60, 1800, kDefaultRetries, 30, 300},
        {R"({"connect":{"session":{"resume_timeout_in_sec":0}}})", true, -1, 3600, 1800, kDefaultRetries, 30, 300},
        {R"({"connect":{"session":{"resume_timeout_in_sec":-5}}})", true, -1, 3600, -5, kDefaultRetries, 30, 300},
        {R"({"connect":{"session":{"dispatch_retry_in_sec":[0,0]}}})", true, -1, 3600, 1800, kDefaultRetries, 30, 300},
        {R"({"connect":{"session":{"dispatch_retry_in_sec":[5,0,10]}}})", true, -1, 3600, 1800, {5, 10}, 30, 300},
        {R"({"connect":{"session":{"dispatch_retry_in_sec":[-3,"7"]}}})", true, -1, 3600, 1800, {-3, 7}, 30, 300},
        {R"({"connect":{"session":{"dispatch_retry_in_sec":null}}})", true, -1, 3600, 1800, kDefaultRetries, 30, 300},
        {R"({"connect":{"session":{"grouping":{"max_num_in_group":10}}}})", true, -1, 3600, 1800, kDefaultRetries, 10,
         300},
        {R"({"connect":{"session":{"grouping":7}}})", true, -1, 3600, 1800, kDefaultRetries, 30, 300},
        {R"({"connect":{"session":[1,2]}})", true, -1, 3600, 1800, kDefaultRetries, 30, 300},
        {R"({"connect":"enabled"})", true, -1, 3600, 1800, kDefaultRetries, 30, 300},
        // Kinds the boolean rules know nothing of read as false; a present null is no absence.
        {R"({"connect":{"enabled":null}})", false, -1, 3600, 1800, kDefaultRetries, 30, 300},
        {R"({"connect":{"enabled":[true]}})", false, -1, 3600, 1800, kDefaultRetries, 30, 300},
        {R"({"connect":{"enabled":"false"}})", false, -1, 3600, 1800, kDefaultRetries, 30, 300},
        {R"({"connect":{"enabled":0.5,"protocol_version":true}})", true, 0, 3600, 1800, kDefaultRetries, 30, 300},
        // Each retry element by the integer rules: what is no number or numeric text becomes 0 and
        // is dropped.
        {R"({"connect":{"session":{"dispatch_retry_in_sec":[true,"x",2.7,{},3]}}})",
         true,
         -1,
         3600,
         1800,
         {2, 3},
         30,
         300},
    };
    for (const Case& c : cases)
    {
        // A new handler and config for each row; otherwise values taken from one document would
        // pass for the defaults of the next.
        HandlerHolder holder;
        ConnectConfig config;
        config.Register(*holder.handler);
        holder.handler->ConfigChanged(TavloStr(c.document));
        EXPECT_EQ(c.enabled, config.value.enabled) << c.document;
        EXPECT_EQ(c.protocolVersion, config.value.protocol_version) << c.document;
        EXPECT_EQ(c.appRunningTimeout, config.value.app_running_event_timeout_in_sec) << c.document;
        EXPECT_EQ(c.resumeTimeout, config.value.session.resume_timeout_in_sec) << c.document;
        EXPECT_EQ(c.retries, RetryList(config)) << c.document;
        EXPECT_EQ(c.maxInGroup, config.value.session.grouping.max_num_in_group) << c.document;
        EXPECT_EQ(c.maxInQueue, config.value.session.grouping.max_num_in_queue) << c.document;
        // No row sets this member, so it must stay at 1 even where its neighbour in grouping
        // changes.
        EXPECT_EQ(1u, config.value.session.grouping.min_wait_num_in_group) << c.document;
        config.Unregister(*holder.handler);
    }
}

TEST(ConnectConfigTest, RetryListTakesAtMostTwentyEntriesAndANonArrayIsRefused)
{
    HandlerHolder holder;
    ConnectConfig config;
    config.Register(*holder.handler);
    std::string list;
    std::vector<int32_t> expected;
    // The document gets 1 to 25 and the expectation stops at 20: entries past the limit are left
    // out, and the document is not refused for them.
    for (int i = 1; i <= 25; ++i)
    {
        list += (i > 1 ? "," : "") + std::to_string(i);
        if (i <= 20)
            expected.push_back(i);
    }
    holder.handler->ConfigChanged(
        TavloStr(("{\"connect\":{\"session\":{\"dispatch_retry_in_sec\":[" + list + "]}}}").c_str()));
    EXPECT_EQ(expected, RetryList(config));

    // Twenty zeros first: the entries after them are out of reach, so the list stays.
    std::string zeros;
    // The limit counts the elements read, not those kept. The zeros are dropped but use up all 20
    // places, so the 9 in place 21 is not seen.
    for (int i = 0; i < 20; ++i)
        zeros += "0,";
    holder.handler->ConfigChanged(
        TavloStr(("{\"connect\":{\"session\":{\"dispatch_retry_in_sec\":[" + zeros + "9]}}}").c_str()));
    EXPECT_EQ(expected, RetryList(config));

    LogCapture log;
    holder.handler->ConfigChanged(TavloStr(R"({"connect":{"session":{"dispatch_retry_in_sec":5}}})"));
    // What stays is the list taken from the first document, not the compiled-in default.
    EXPECT_EQ(expected, RetryList(config));
    EXPECT_NE(std::string::npos, log.Text().find("Unexpected node type."));
    config.Unregister(*holder.handler);
}

// A downloaded document could turn event uploads into file writes or other protocols through a
// non-http endpoint value.
TEST(ConnectConfigTest, EndpointsThatAreNoHttpUrlAreIgnored)
{
    struct Case
    {
        const char* value;
        bool taken;
    };
    const Case cases[] = {
        {"\"https://collect.test/v1/events\"", true},
        {"\"HTTP://collect.test:8080/e\"", true},
        {"\"file:///tmp/x\"", false},
        {"\"gopher://\"", false},
        {"\"ftp://collect.test/e\"", false},
        {"\"https://\"", false},
        {"\"http:///etc/passwd\"", false},
        {"\"http://:8080/e\"", false},
        {"\"https://@collect.test/e\"", false},
        {"\"https://\\\\share/e\"", false},
        {"\"https://user@collect.test/e\"", true},
        {"\"/tmp/events\"", false},
        {"\"https://a.test/ x\"", false},
        {"12", false},
        {"\"\"", false},
        {"null", false},
    };
    // The configuration endpoint is never taken from a document, whatever it holds.
    {
        HandlerHolder holder;
        ConnectConfig config;
        const TavloStr defaultConfigEndPoint = config.value.config_end_point;
        config.Register(*holder.handler);
        holder.handler->ConfigChanged(
            TavloStr(R"({"connect":{"config_end_point":"https://other.test","protocol_version":4}})"));
        // The protocol version in the same section shows that the section was read, so an
        // unchanged endpoint means that its key was ignored.
        EXPECT_EQ(4, config.value.protocol_version);
        EXPECT_EQ(defaultConfigEndPoint, config.value.config_end_point);
        config.Unregister(*holder.handler);
    }
    for (const Case& c : cases)
    {
        LogCapture log;
        HandlerHolder holder;
        ConnectConfig config;
        const TavloStr defaultEndPoint = config.value.events_end_point;
        const TavloStr defaultNewEndPoint = config.value.events_new_end_point;
        config.Register(*holder.handler);
        // The same value goes to both endpoints, which is why a refused one is expected to log two
        // messages, one for each.
        const std::string document = std::string("{\"connect\":{\"events_end_point\":") + c.value +
                                     ",\"events_new_end_point\":" + c.value + ",\"protocol_version\":4}}";
        holder.handler->ConfigChanged(TavloStr(document.c_str()));
        EXPECT_EQ(4, config.value.protocol_version) << c.value;
        if (c.taken)
        {
            // Strips the two JSON quotes: of a text with n characters, n - 2 are taken from offset
            // 1. The comparison also shows that a taken URL keeps its spelling, as with the
            // capital HTTP.
            const std::string unquoted(c.value + 1, strlen(c.value) - 2);
            EXPECT_EQ(unquoted, config.value.events_end_point.c_str());
            EXPECT_EQ(unquoted, config.value.events_new_end_point.c_str());
            EXPECT_EQ(0u, log.Count());
        }
        else
        {
            EXPECT_EQ(defaultEndPoint, config.value.events_end_point) << c.value;
            EXPECT_EQ(defaultNewEndPoint, config.value.events_new_end_point) << c.value;
            EXPECT_EQ(2u, log.Count()) << c.value;
        }
        config.Unregister(*holder.handler);
    }
}
