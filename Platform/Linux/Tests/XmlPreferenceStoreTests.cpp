/*
 * Checks the preference store from its XML text up to the layers built on it. The first tests work
 * in memory on what WriteXml produces, what LoadFromText accepts, and how the two fit together
 * through RoundTrip. Later ones save and load real files in a temporary folder, then point
 * XDG_CONFIG_HOME there to reach the global preferences and PlayerPrefs. The environment and the
 * PlayerPrefs store belong to the whole process, so changes to them reach beyond a single test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <tinyxml.h>
#include <unistd.h>

#include <clocale>

#include "Platform/Linux/PlayerPrefsLinux.h"
#include "Platform/Linux/XmlPreferenceStore.h"
#include "Runtime/Core/SystemInfo/GlobalPreferences.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// Both version numbers are above 0, which makes the reader treat string values as Base64.
const char kHeader[] = "<tavlo_prefs version_major=\"1\" version_minor=\"1\">\n";

// Loads into a new store, so a value found there must have come through the text. A failed load
// marks the test as failed but still returns the store.
XmlPreferenceStore RoundTrip(const XmlPreferenceStore& store)
{
    XmlPreferenceStore read;
    EXPECT_TRUE(read.LoadFromText(store.WriteXml()));
    return read;
}

TEST(XmlPreferenceStore, WritesTheExactFileText)
{
    XmlPreferenceStore store;
    store.SetInt("level", 3);
    store.SetFloat("volume", 0.75f);
    store.SetString("name", "Ann <3>\n");
    store.SetInt("neg", -12);
    // The entries come out sorted by key, not in the order they were set. The string has 8 bytes,
    // two full groups of three and two left over, so its Base64 form has 12 characters and ends in
    // one '='.
    EXPECT_EQ(std::string(kHeader) + "\t<pref name=\"level\" type=\"int\">3</pref>\n"
                                     "\t<pref name=\"name\" type=\"string\">QW5uIDwzPgo=</pref>\n"
                                     "\t<pref name=\"neg\" type=\"int\">-12</pref>\n"
                                     "\t<pref name=\"volume\" type=\"float\">0.75</pref>\n"
                                     "</tavlo_prefs>",
              store.WriteXml());
    EXPECT_EQ(std::string(kHeader) + "</tavlo_prefs>", XmlPreferenceStore().WriteXml());
}

TEST(XmlPreferenceStore, KeysAreInByteOrder)
{
    XmlPreferenceStore store;
    for (const char* key : {"b", "ab", "a", "B", "\xC3\xA9"})
        store.SetInt(key, 1);
    std::string order;
    // Keys compare as unsigned bytes: B is 0x42, a is 0x61, and the accented letter starts with
    // 0xC3. As signed bytes the last one would sort first.
    const XmlPreferenceStore read = RoundTrip(store);
    for (const auto& [key, value] : read.GetEntries())
        order += key + ",";
    EXPECT_EQ("B,a,ab,b,\xC3\xA9,", order);
}

TEST(XmlPreferenceStore, FloatsAreWrittenAsPercentGAndReadWithTheirExponent)
{
    struct Case
    {
        float value;
        const char* text;
        float readBack;
    };
    // The %g format keeps six significant digits, so readBack can differ from value: 1234567 is
    // written as 1.23457e+06 and comes back as 1234570.
    const Case cases[] = {{0.75f, "0.75", 0.75f},
                          {1.0f / 3.0f, "0.333333", 0.333333f},
                          {100000.0f, "100000", 100000.0f},
                          {1e6f, "1e+06", 1e6f}, // used to read back as 1
                          {1234567.0f, "1.23457e+06", 1234570.0f},
                          {-2.5e-7f, "-2.5e-07", -2.5e-7f}};
    for (const Case& c : cases)
    {
        XmlPreferenceStore store;
        store.SetFloat("f", c.value);
        // The enclosing '>' and '<' make the whole number match, so 100000 would not be found
        // inside a longer one.
        EXPECT_NE(std::string::npos, store.WriteXml().find(std::string(">") + c.text + "<")) << c.text;
        EXPECT_EQ(c.readBack, RoundTrip(store).GetFloat("f", -1.0f)) << c.text;
    }
}

TEST(XmlPreferenceStore, FloatsReadTheSameUnderACommaLocale)
{
    // The second locale is tried only if the first is not installed; either one uses a decimal
    // comma.
    if (setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr && setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    XmlPreferenceStore store;
    // Loading happens while the comma locale is active. A conversion that follows the locale would
    // stop at the point and yield 2.
    EXPECT_TRUE(
        store.LoadFromText(std::string(kHeader) + "\t<pref name=\"f\" type=\"float\">2.5</pref>\n</tavlo_prefs>"));
    // The locale is process-wide, so it is put back before the check and before any later test.
    setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(2.5f, store.GetFloat("f", 0));
}

TEST(XmlPreferenceStore, KeysWithMarkupCharactersReadBackUnchanged)
{
    XmlPreferenceStore store;
    // Holds the five characters XML reserves plus a tab and a line feed. Those two are written as
    // character references because an XML reader may turn them into spaces inside an attribute.
    const std::string key = "a&b<c>d\"e'f\tg\nh";
    store.SetInt(key, 7);
    // Regression: a key already holding a character reference came back decoded ("A").
    store.SetInt("&#x41;", 8);
    const std::string text = store.WriteXml();
    EXPECT_NE(std::string::npos, text.find("name=\"a&amp;b&lt;c&gt;d&quot;e&apos;f&#x09;g&#x0A;h\"")) << text;
    // The ampersand itself is escaped, so the reader decodes once and gets the literal key back,
    // not the letter A.
    EXPECT_NE(std::string::npos, text.find("name=\"&amp;#x41;\"")) << text;
    const XmlPreferenceStore read = RoundTrip(store);
    EXPECT_EQ(7, read.GetInt(key, 0));
    EXPECT_EQ(8, read.GetInt("&#x41;", 0));
    EXPECT_FALSE(read.HasKey("A"));
}

TEST(XmlPreferenceStore, StringsRoundTripAsBase64IncludingTheEmptyOne)
{
    XmlPreferenceStore store;
    // The explicit length is needed because the zero byte would otherwise end the string after two
    // characters.
    const std::string binary("<\n\0\xff", 4);
    store.SetString("bin", binary);
    store.SetString("empty", ""); // used to vanish on the next load
    EXPECT_NE(std::string::npos, store.WriteXml().find("<pref name=\"empty\" type=\"string\"></pref>"));
    const XmlPreferenceStore read = RoundTrip(store);
    EXPECT_EQ(binary, read.GetString("bin", "x"));
    ASSERT_TRUE(read.HasKey("empty"));
    // The default "x" tells a stored empty string from a missing key.
    EXPECT_EQ("", read.GetString("empty", "x"));
}

TEST(XmlPreferenceStore, ReadingRules)
{
    XmlPreferenceStore store;
    // The root element's name does not matter and type names ignore case, but the element name
    // must be exactly pref. An integer may have leading spaces, and reading stops at the first
    // character that is not a digit, so "  -42abc" gives -42. Entries without a name or with an
    // unknown type are skipped.
    ASSERT_TRUE(store.LoadFromText("<other version_major=\"1\" version_minor=\"1\">"
                                   "<pref name=\"i\" type=\"INT\">  -42abc</pref>"
                                   "<pref name=\"f\" type=\"Float\">1.5</pref>"
                                   "<pref name=\"s\" type=\"STRING\">aGk=</pref>"
                                   "<Pref name=\"skipped\" type=\"int\">1</Pref>"
                                   "<pref name=\"unknown\" type=\"bool\">1</pref>"
                                   "<pref type=\"int\">5</pref>"
                                   "<pref name=\"dup\" type=\"int\">1</pref>"
                                   "<pref name=\"dup\" type=\"string\">Mg==</pref>"
                                   "<pref name=\"big\" type=\"int\">4294967297</pref>"
                                   "</other>"));
    EXPECT_EQ(-42, store.GetInt("i", 0));
    EXPECT_EQ(1.5f, store.GetFloat("f", 0));
    EXPECT_EQ("hi", store.GetString("s", ""));
    EXPECT_FALSE(store.HasKey("skipped"));
    EXPECT_FALSE(store.HasKey("unknown"));
    // Mg== decodes to "2".
    EXPECT_EQ("2", store.GetString("dup", "")); // the later element wins, whatever its kind
    EXPECT_EQ(0, store.GetInt("dup", 0));
    // 4294967297 is 2^32 + 1, so its low 32 bits are 1.
    EXPECT_EQ(1, store.GetInt("big", 0)); // truncated to 32 bits
    // Loading is not a change, so there is nothing to save afterwards.
    EXPECT_FALSE(store.IsDirty());

    // Without both version attributes above 0 strings are raw text.
    for (const char* root : {"<tavlo_prefs>", "<tavlo_prefs version_major=\"1\" version_minor=\"0\">"})
    {
        XmlPreferenceStore raw;
        ASSERT_TRUE(raw.LoadFromText(std::string(root) + "<pref name=\"s\" type=\"string\">aGk=</pref></tavlo_prefs>"));
        EXPECT_EQ("aGk=", raw.GetString("s", "")) << root;
    }
    // A failed load must leave the existing entries as they were, for malformed and for empty
    // text.
    XmlPreferenceStore broken;
    broken.SetInt("kept", 1);
    EXPECT_FALSE(broken.LoadFromText("<tavlo_prefs><pref"));
    EXPECT_FALSE(broken.LoadFromText(""));
    EXPECT_EQ(1, broken.GetInt("kept", 0));
}

TEST(XmlPreferenceStore, KindsAndDirtiness)
{
    XmlPreferenceStore store;
    // Deleting what is not there changes nothing and must not cause a save.
    store.DeleteKey("missing");
    store.DeleteAll();
    EXPECT_FALSE(store.IsDirty());
    store.SetInt("k", 5);
    EXPECT_TRUE(store.IsDirty());
    // A getter of another kind returns its default and does not convert: the stored 5 is not read
    // as 5.0 or "5".
    EXPECT_EQ(1.5f, store.GetFloat("k", 1.5f));
    EXPECT_EQ("d", store.GetString("k", "d"));
    EXPECT_TRUE(store.HasKey("k"));
    // Setting a key again replaces its kind too, so the integer is gone.
    store.SetString("k", "now a string");
    EXPECT_EQ(0, store.GetInt("k", 0));
    store.DeleteAll();
    EXPECT_FALSE(store.HasKey("k"));
    EXPECT_TRUE(store.IsDirty());
}

TEST(XmlPreferenceStore, Base64MatchesTheStandardVectorsAndStopsAtPadding)
{
    // The lengths 0 to 6 cover the three endings: no padding, "==" after one left-over byte and
    // "=" after two.
    const std::pair<const char*, const char*> vectors[] = {{"", ""},
                                                           {"f", "Zg=="},
                                                           {"fo", "Zm8="},
                                                           {"foo", "Zm9v"},
                                                           {"foob", "Zm9vYg=="},
                                                           {"fooba", "Zm9vYmE="},
                                                           {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, encoded] : vectors)
    {
        std::string out;
        Base64Encode(plain, strlen(plain), out);
        EXPECT_EQ(encoded, out);
        EXPECT_EQ(plain, Base64Decode(encoded, strlen(encoded)));
    }
    // Decoding ends at the space, the first character outside the alphabet, so the second group is
    // not read.
    EXPECT_EQ("foo", Base64Decode("Zm9v Zm9v", 9));
    // Missing padding is tolerated: three characters carry 18 bits, enough for two whole bytes.
    EXPECT_EQ("fo", Base64Decode("Zm9", 3));
}

TEST_F(TemporaryFolderTest, SaveReplacesTheFileWholeAndLeavesNothingElse)
{
    const std::string path = m_Folder.WriteFile("prefs", "old content");
    XmlPreferenceStore store;
    store.SetInt("a", 1);
    ASSERT_TRUE(store.SaveToFile(path));
    EXPECT_EQ(store.WriteXml(), TemporaryFolder::ReadFile(path));
    XmlPreferenceStore read;
    ASSERT_TRUE(read.LoadFromFile(path));
    EXPECT_EQ(1, read.GetInt("a", 0));
    // A path that cannot be replaced keeps what is there and leaves no sibling file behind.
    m_Folder.WriteFile("folder/inside", "x");
    EXPECT_FALSE(store.SaveToFile(m_Folder.PathOf("folder")));
    EXPECT_FALSE(store.SaveToFile(m_Folder.PathOf("missing/prefs")));
    // The listing includes hidden names and must show exactly two entries, prefs and folder. A
    // temporary file left by one of the failed saves would make it three.
    EXPECT_EQ(0, system(("test $(ls -A '" + m_Folder.Path() + "' | wc -l) -eq 2").c_str()));
    EXPECT_FALSE(read.LoadFromFile(m_Folder.PathOf("missing/prefs")));
}

TEST_F(TemporaryFolderTest, OnlyARegularFileIsReadAndAnythingElseIsSaidOncePerPath)
{
    // A "prefs" path that was a folder made the XML loader size its buffer from a failed seek:
    // it asked for 2^63 bytes and the player died at start-up.
    m_Folder.WriteFile("folder/inside", "x");
    const std::string pipe = m_Folder.PathOf("pipe");
    ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
    // Both paths exist but cannot be read as a file: a folder, and a pipe that nobody writes to.
    for (const std::string& path : {m_Folder.PathOf("folder"), pipe})
    {
        SCOPED_TRACE(path);
        LogCapture log;
        XmlPreferenceStore store;
        store.SetInt("kept", 1);
        EXPECT_FALSE(store.LoadFromFile(path)); // a pipe without a writer does not block either
        EXPECT_FALSE(store.LoadFromFile(path));
        EXPECT_EQ(1, store.GetInt("kept", 0));
        // Two loads of the same path give one warning. The log adds a location after the message,
        // so the text is cut at that point before it is compared.
        ASSERT_EQ(1u, log.Count()) << log.Text();
        EXPECT_EQ(kLogTypeWarning, log.Lines()[0].type);
        const std::string text = log.Lines()[0].text;
        EXPECT_EQ("Preferences file '" + path + "' is not a regular file; it is not read.",
                  text.substr(0, text.find("\n \n(Filename:")));
    }
    // A missing file stays silent: a first run has none.
    LogCapture log;
    XmlPreferenceStore store;
    EXPECT_FALSE(store.LoadFromFile(m_Folder.PathOf("missing")));
    EXPECT_EQ(0u, log.Count()) << log.Text();
}

TEST_F(TemporaryFolderTest, GlobalPreferencesLiveInTheUserConfigurationFolder)
{
    setenv("XDG_CONFIG_HOME", m_Folder.Path().c_str(), 1);
    // Writing the placeholder also creates the tavlo3d folder in which the preferences are then
    // saved.
    m_Folder.WriteFile("tavlo3d/placeholder", "");
    EXPECT_EQ("", GetGlobalPreference("k"));
    EXPECT_TRUE(GetGlobalBoolPreference("k", true));
    EXPECT_TRUE(SetGlobalPreference("k", "v"));
    SetGlobalBoolPreference("b", false);
    EXPECT_EQ("v", GetGlobalPreference("k"));
    EXPECT_FALSE(GetGlobalBoolPreference("b", true));
    SetGlobalPreference("c", "Yes");
    EXPECT_FALSE(GetGlobalBoolPreference("c", false)); // only exactly "yes"
    // Reading the file with a separate store shows that the setters save at once. Booleans are
    // kept as the strings "yes" and "no".
    XmlPreferenceStore file;
    ASSERT_TRUE(file.LoadFromFile(m_Folder.PathOf("tavlo3d/global.prefs")));
    EXPECT_EQ("no", file.GetString("b", ""));
}

// Regression: the read-modify-write of "global.prefs" was unlocked, so two players setting
// preferences at once lost some of them.
TEST_F(TemporaryFolderTest, ConcurrentGlobalPreferenceWritersLoseNothing)
{
    setenv("XDG_CONFIG_HOME", m_Folder.Path().c_str(), 1);
    m_Folder.WriteFile("tavlo3d/placeholder", "");
    const int kWriters = 3;
    const int kKeys = 20;
    pid_t children[kWriters];
    for (int w = 0; w < kWriters; ++w)
    {
        // Separate processes are used because the locking has to work between players, not just
        // between threads of one.
        children[w] = fork();
        ASSERT_GE(children[w], 0);
        if (children[w] == 0)
        {
            // The keys run from w0k0 to w2k19 and never repeat, so the 3 * 20 = 60 entries
            // expected below shrink with any lost update.
            for (int k = 0; k < kKeys; ++k)
                if (!SetGlobalPreference(("w" + std::to_string(w) + "k" + std::to_string(k)).c_str(), "1"))
                    _exit(1);
            // _exit leaves the child without running destructors or exit handlers, so it cannot
            // clean up the temporary folder its siblings and parent still use.
            _exit(0);
        }
    }
    for (pid_t child : children)
    {
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    XmlPreferenceStore file;
    ASSERT_TRUE(file.LoadFromFile(m_Folder.PathOf("tavlo3d/global.prefs")));
    EXPECT_EQ(size_t(kWriters * kKeys), file.GetEntries().size());
}
} // namespace

namespace
{
TEST_F(TemporaryFolderTest, PlayerPrefsSyncLoadsUntilTheFirstChangeThenWrites)
{
    setenv("XDG_CONFIG_HOME", m_Folder.Path().c_str(), 1);
    const std::string path =
        m_Folder.WriteFile("tavlo3d/unknown/unknown/prefs",
                           std::string(kHeader) + "\t<pref name=\"stored\" type=\"int\">4</pref>\n</tavlo_prefs>");
    // Nothing has been changed yet, so Sync reads the file.
    PlayerPrefs::Sync();
    EXPECT_EQ(4, PlayerPrefs::GetInt("stored", 0));
    PlayerPrefs::DeleteKey("missing"); // no change: the next Sync still reads
    m_Folder.WriteFile("tavlo3d/unknown/unknown/prefs",
                       std::string(kHeader) + "\t<pref name=\"later\" type=\"int\">5</pref>\n</tavlo_prefs>");
    // This load adds to the entries already in memory: "stored" is no longer in the file, yet it
    // is written out again below.
    PlayerPrefs::Sync();
    EXPECT_EQ(5, PlayerPrefs::GetInt("later", 0));
    // The first real change turns the next Sync from reading to writing.
    PlayerPrefs::SetString("s", "x");
    PlayerPrefs::Sync();
    EXPECT_EQ(std::string(kHeader) + "\t<pref name=\"later\" type=\"int\">5</pref>\n" +
                  "\t<pref name=\"s\" type=\"string\">eA==</pref>\n" +
                  "\t<pref name=\"stored\" type=\"int\">4</pref>\n</tavlo_prefs>",
              TemporaryFolder::ReadFile(path));
    // The store is shared by the whole process, so its entries are removed for the tests that
    // follow.
    GetPlayerPrefsStore().DeleteAll();
}

TEST(PlayerPrefsSync, WithoutAUserConfigurationFolderNothingIsSynchronised)
{
    // Both variables have to go, because HOME is the usual fallback for finding the configuration
    // folder.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    LogCapture log;
    PlayerPrefs::Sync();
    EXPECT_NE(std::string::npos, log.Text().find("Unable to synchronize player prefs\n")) << log.Text();
}
} // namespace
