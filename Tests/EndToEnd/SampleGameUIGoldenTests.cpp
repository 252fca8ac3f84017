// UI in the windowed player: canvas elements drawn in order, clicks reaching their scripts, labels
// and rich text in their faces and colours, and the canvas script calls shaping what is drawn.
#include "Tests/EndToEnd/InkSpan.h"
#include "Tests/EndToEnd/SampleGameGolden.h"

namespace
{
// An overlay canvas seen through the player: two squares a script gives its canvas elements, the
// second drawn over the first where they overlap, and the second's new colour on the frame after
// the script changed it.
class CanvasGame : public ShadowedLightGame
{
protected:
    struct ClickedRun
    {
        ProgramResult result;
        bool clicked = false;
        std::string outcome, log;
    };
    // Runs the player at 320 x 240 with frames of 0.02 s for at most that many frames, its log
    // going to a file read while it runs, and clicks at (x, y) of its window once the log holds ready.
    // With secondReady, clicks there again once the log holds that too.
    ClickedRun RunAndClick(const std::string& executable, const char* frames, const char* ready, int x, int y,
                           const std::vector<std::string>& extraArguments = {}, const char* secondReady = nullptr);
};

TEST_F(CanvasGame, ScriptFilledElementsDrawInOrderAndARecolourShowsNextFrame)
{
    const std::string executable = m_Games.PathOf("Canvas.x86_64");
    std::string error;
    ASSERT_TRUE(WriteCanvasGame(m_Games.PathOf("Canvas_Data"), &error)) << error;
    if (!PlaceGoldenPlayer(executable))
        FAIL() << "cannot place the player at " << executable;
    const std::string folder = m_Games.PathOf("canvas-frames");
    const std::vector<std::string> arguments = {
        "-logfile", "-screen-width",      "320", "-screen-height",  "240", "-screen-fullscreen", "0",   "-frame-step",
        "0.02",     "-quit-after-frames", "6",   "-capture-frames", "2,5", "-capture-folder",    folder};
    const ProgramResult result = RunProgram(executable, arguments, PlayerOptions());
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    EXPECT_NE(std::string::npos, result.output.find("CanvasQuad Blue turned green at frame")) << result.output;
    const GoldenImage before = ReadFrame(folder, 2);
    const GoldenImage after = ReadFrame(folder, 5);
    ASSERT_EQ(kGoldenWidth, before.width) << result.output << result.errors;
    ASSERT_EQ(kGoldenWidth, after.width);
    // Pictures are top row first; the squares span 40 pixels either side of the middle row.
    const int y = kGoldenHeight / 2;
    const auto colour = [](const GoldenImage& image, int x, int row)
    {
        const uint8_t* p = image.At(x, row);
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const int middle = kGoldenWidth / 2;
    EXPECT_EQ((std::array<int, 3>{255, 0, 0}), colour(before, middle - 50, y)) << result.output << result.errors;
    EXPECT_EQ((std::array<int, 3>{0, 0, 255}), colour(before, middle, y));
    EXPECT_EQ((std::array<int, 3>{0, 0, 255}), colour(before, middle + 50, y));
    EXPECT_EQ((std::array<int, 3>{0, 0, 0}), colour(before, middle, y - 60));
    EXPECT_EQ((std::array<int, 3>{0, 0, 0}), colour(before, 5, 5));
    EXPECT_EQ((std::array<int, 3>{255, 0, 0}), colour(after, middle - 50, y));
    EXPECT_EQ((std::array<int, 3>{0, 255, 0}), colour(after, middle, y));
}

// A dynamic font of the test face at size pixels, as the text games' built-in font draws it.
bool SetUpTestFace(TextRenderingPrivate::FontImpl& face, int size)
{
    face.m_FontSize = float(size);
    face.m_ConvertCase = TextRenderingPrivate::FontImpl::kDynamicFont;
    return face.SetupDynamicFont(TestFontData());
}

// The pixels FreeType covers more than half of in the glyphs of text at size.
int CoveredPixels(TextRenderingPrivate::FontImpl& face, const std::u16string& text, int size)
{
    int count = 0;
    for (const char16_t c : text)
    {
        TextRenderingPrivate::GlyphBitmap bitmap;
        face.GetCharacterBitmap(c, size, 1.0F, 0, bitmap);
        for (int r = 0; r < bitmap.height; ++r)
            for (int col = 0; col < bitmap.width; ++col)
                count += bitmap.pixels[size_t(r) * size_t(bitmap.pitch) + size_t(col)] > 127 ? 1 : 0;
    }
    return count;
}

// A label seen through the player: a script shows a counter's text on a canvas element in the
// built-in font (a dynamic font the data folder holds), orange over the dark blue background. Its
// lit pixels are FreeType's coverage of the text, where the element is and nowhere else, in the
// label's colour; the counter's next value changes only the digit's place of the picture, also
// after another script's characters made the font rebuild its atlas.
class TextGame : public ShadowedLightGame
{
};

TEST_F(TextGame, AScriptsLabelShowsItsTextInItsColourAndAChangedTextChangesThePicture)
{
    const std::string executable = m_Games.PathOf("Text.x86_64");
    TextGameOptions game;
    game.scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    game.scriptNamespace = "PlayerScripts";
    game.labelClass = "CounterLabel";
    // Top left 100 pixels left of and 40 above the middle of the screen.
    game.labels = {{"Counter", Vector2f(-100.0F, 40.0F), Vector2f(200.0F, 60.0F)}};
    // At frame 5 it overfills the font's atlas, which grows and is rebuilt without the label's
    // glyphs: the label is laid out again when the font says so.
    game.canvasClass = "AtlasFiller";
    game.fontPath = TestFontPath();
    std::string error;
    ASSERT_TRUE(WriteTextGame(m_Games.PathOf("Text_Data"), game, &error)) << error;
    if (!PlaceGoldenPlayer(executable))
        FAIL() << "cannot place the player at " << executable;
    const std::string folder = m_Games.PathOf("text-frames");
    const std::vector<std::string> arguments = {
        "-logfile", "-screen-width",      "320", "-screen-height",  "240", "-screen-fullscreen", "0",   "-frame-step",
        "0.02",     "-quit-after-frames", "7",   "-capture-frames", "3,6", "-capture-folder",    folder};
    const ProgramResult result = RunProgram(executable, arguments, PlayerOptions());
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    EXPECT_NE(std::string::npos, result.output.find("CounterLabel shows Count: 0 at frame")) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("CounterLabel shows Count: 1 at frame 4")) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("AtlasFiller asked for 286 characters at frame 5"))
        << result.output;
    const std::string notice = "AtlasFiller saw Arial.ttf rebuilt at frame 5";
    const size_t rebuilt = result.output.find(notice);
    ASSERT_NE(std::string::npos, rebuilt) << result.output;
    EXPECT_EQ(std::string::npos, result.output.find("rebuilt at frame", rebuilt + notice.size()))
        << "one notice per rebuild: " << result.output;
    const GoldenImage before = ReadFrame(folder, 3);
    const GoldenImage after = ReadFrame(folder, 6);
    ASSERT_EQ(kGoldenWidth, before.width) << result.output << result.errors;
    ASSERT_EQ(kGoldenWidth, after.width);

    // The element's rectangle in the picture (rows from the top).
    const int left = kGoldenWidth / 2 - 100, top = kGoldenHeight / 2 - 40, right = left + 200, bottom = top + 60;
    const std::array<int, 3> background = {0, 0, 51};
    // What FreeType covers of a text's glyphs at the label's 32 pixels.
    TextRenderingPrivate::FontImpl face;
    ASSERT_TRUE(SetUpTestFace(face, 32));
    const auto covered = [&face](const std::u16string& text) { return CoveredPixels(face, text, 32); };
    const auto check = [&](const GoldenImage& image, const std::u16string& text)
    {
        int lit = 0, brightest = 0, stray = 0, foreign = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
            {
                const uint8_t* p = image.At(x, y);
                const std::array<int, 3> c = {p[0], p[1], p[2]};
                if (c == background)
                    continue;
                const bool inside = x >= left && x < right && y >= top && y < bottom;
                stray += inside ? 0 : 1;
                lit += c[0] > 127 ? 1 : 0;
                brightest = std::max(brightest, c[0]);
                // The label's colour at the pixel's coverage a over the background: (255 a, 153 a, 51 (1 - a)).
                const float a = float(c[0]) / 255.0F;
                foreign +=
                    std::abs(float(c[1]) - 153.0F * a) <= 2.0F && std::abs(float(c[2]) - 51.0F * (1.0F - a)) <= 2.0F
                        ? 0
                        : 1;
            }
        const int want = covered(text);
        EXPECT_EQ(0, stray);
        EXPECT_EQ(0, foreign) << "pixels that are not the label's colour over the background";
        EXPECT_GE(brightest, 240);
        ASSERT_GT(want, 200);
        EXPECT_NEAR(want, lit, want / 10) << "FreeType covers " << want << " pixels, the picture lights " << lit;
    };
    check(before, u"Count: 0");
    check(after, u"Count: 1");

    // The digit is the last run of lit columns; every changed pixel is within it.
    int digitStart = right;
    for (int x = right - 1, seenLit = 0; x >= left; --x)
    {
        bool any = false;
        for (int y = top; y < bottom && !any; ++y)
            any = std::array<int, 3>{before.At(x, y)[0], before.At(x, y)[1], before.At(x, y)[2]} != background;
        if (any)
            seenLit = 1, digitStart = x;
        else if (seenLit != 0)
            break;
    }
    // Outside the digit nothing changes, though the rebuilt atlas is larger and holds the glyphs
    // elsewhere: each glyph is drawn texel for pixel.
    int changed = 0, changedOutside = 0;
    for (int y = 0; y < kGoldenHeight; ++y)
        for (int x = 0; x < kGoldenWidth; ++x)
        {
            int difference = 0;
            for (int k = 0; k < 3; ++k)
                difference = std::max(difference, std::abs(int(before.At(x, y)[k]) - int(after.At(x, y)[k])));
            changed += difference != 0 ? 1 : 0;
            changedOutside += difference != 0 && x < digitStart - 2 ? 1 : 0;
        }
    EXPECT_GT(changed, 50);
    EXPECT_EQ(0, changedOutside) << "the digit starts at column " << digitStart;
}

// Rich text seen through the player: labels whose names are their markup, white over the dark
// blue background. Each is measured against a label of the same words without tags: bold is wider
// and heavier, italic leans right, a colour tag colours its words only, a size tag makes its words
// smaller, and tags that do not nest are drawn as the characters they are.
class RichTextGame : public ShadowedLightGame
{
};

TEST_F(RichTextGame, TagsStyleTheirWordsAndMalformedTagsShowAsText)
{
    const std::string executable = m_Games.PathOf("RichText.x86_64");
    const char* const plain = "Plain Words";
    const char* const names[] = {plain, "<b>Plain Words</b>", "<i>Plain Words</i>",
                                 "<color=#00ff00>Plain</color> <size=12>Words</size>", "<b>Plain Words"};
    std::vector<TextGameOptions::Label> labels;
    for (int i = 0; i < 5; ++i)
        labels.push_back({names[i], Vector2f(-150.0F, 115.0F - 46.0F * float(i)), Vector2f(300.0F, 40.0F)});
    std::string error;
    ASSERT_TRUE(WriteRichTextGame(m_Games.PathOf("RichText_Data"), labels, &error)) << error;
    if (!PlaceGoldenPlayer(executable))
        FAIL() << "cannot place the player at " << executable;
    const std::string folder = m_Games.PathOf("rich-text-frames");
    const std::vector<std::string> arguments = GoldenStepArguments("4", "3", folder);
    const ProgramResult result = RunProgram(executable, arguments, PlayerOptions());
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    for (const char* name : names)
        EXPECT_NE(std::string::npos, result.output.find(std::string("MarkupLabel shows ") + name)) << result.output;
    const GoldenImage image = ReadFrame(folder, 3);
    ASSERT_EQ(kGoldenWidth, image.width) << result.output << result.errors;

    const std::array<int, 3> background = {0, 0, 51};
    struct Measure
    {
        int lit = 0, drawn = 0, green = 0, left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
        int greenRight = -1, whiteLeft = 1 << 20, whiteTop = 1 << 20, whiteBottom = -1;
    };
    const auto pixel = [&image](int x, int y)
    {
        const uint8_t* p = image.At(x, y);
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    std::vector<Measure> measures(5);
    int strays = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const std::array<int, 3> c = pixel(x, y);
            if (c == background)
                continue;
            int row = -1;
            for (int i = 0; i < 5; ++i)
            {
                const int top = kGoldenHeight / 2 - int(labels[size_t(i)].topLeft.y);
                // An italic foot may reach a pixel or two left of the element.
                if (y >= top && y < top + 40 && x >= kGoldenWidth / 2 - 152 && x < kGoldenWidth / 2 + 150)
                    row = i;
            }
            if (row < 0)
            {
                ++strays;
                continue;
            }
            Measure& m = measures[size_t(row)];
            ++m.drawn;
            m.left = std::min(m.left, x);
            m.right = std::max(m.right, x);
            m.top = std::min(m.top, y);
            m.bottom = std::max(m.bottom, y);
            const bool green = c[1] > 127 && c[0] < 40;
            const bool white = c[0] > 127;
            m.lit += green || white ? 1 : 0;
            if (green)
            {
                ++m.green;
                m.greenRight = std::max(m.greenRight, x);
            }
            if (white)
            {
                m.whiteLeft = std::min(m.whiteLeft, x);
                m.whiteTop = std::min(m.whiteTop, y);
                m.whiteBottom = std::max(m.whiteBottom, y);
            }
        }
    // How far the first letter's top leans right of its foot: the leftmost lit column of the top
    // four rows of a label's drawing less that of its bottom four (an upright P's stem: 0).
    const auto lean = [&pixel](const Measure& m)
    {
        const auto leftmost = [&](int from, int to)
        {
            for (int x = m.left; x <= m.right; ++x)
                for (int y = from; y <= to; ++y)
                    if (pixel(x, y)[0] > 127 || pixel(x, y)[1] > 127)
                        return x;
            return m.right;
        };
        return leftmost(m.top, m.top + 3) - leftmost(m.bottom - 3, m.bottom);
    };
    EXPECT_EQ(0, strays);

    // What FreeType covers of a text at the labels' 24 pixels.
    TextRenderingPrivate::FontImpl face;
    ASSERT_TRUE(SetUpTestFace(face, 24));
    const auto covered = [&face](const std::string& text)
    { return CoveredPixels(face, std::u16string(text.begin(), text.end()), 24); };
    const Measure& upright = measures[0];
    const Measure& bold = measures[1];
    const Measure& italic = measures[2];
    const Measure& mixed = measures[3];
    const Measure& literal = measures[4];
    const int width = upright.right - upright.left + 1;
    const int want = covered(plain);
    ASSERT_GT(want, 150);
    EXPECT_NEAR(want, upright.lit, want / 10) << "FreeType covers " << want << ", the picture lights " << upright.lit;
    EXPECT_EQ(0, upright.green);
    // Sharp: the first letter is FreeType's coverage of it, byte for byte (a level for blending),
    // its top left the first drawn pixel of the drawing's first column (l and d stand taller).
    TextRenderingPrivate::GlyphBitmap first;
    ASSERT_TRUE(face.GetCharacterBitmap('P', 24, 1.0F, 0, first));
    int firstTop = upright.top;
    while (firstTop < upright.bottom && pixel(upright.left, firstTop) == background)
        ++firstTop;
    int soft = 0;
    for (int r = 0; r < first.height; ++r)
        for (int col = 0; col < first.width; ++col)
            soft += std::abs(pixel(upright.left + col, firstTop + r)[0] -
                             int(first.pixels[size_t(r) * size_t(first.pitch) + size_t(col)])) > 1
                        ? 1
                        : 0;
    EXPECT_EQ(0, soft) << "of " << first.width * first.height << " pixels of the P differ from FreeType's";
    EXPECT_GT(bold.right - bold.left + 1, width + width / 10) << "bold is wider";
    EXPECT_GT(bold.lit, upright.lit + upright.lit / 8) << "bold is heavier";
    EXPECT_LT(bold.right - bold.left, literal.right - literal.left) << "the tags take no room";
    EXPECT_NEAR(italic.lit, upright.lit, upright.lit / 6);
    EXPECT_LE(std::abs(lean(upright)), 1);
    EXPECT_GE(lean(italic), 3) << "italic leans right";
    // The green word ends before the white one begins, which is smaller than the plain words.
    EXPECT_GT(mixed.green, want / 4);
    EXPECT_LT(mixed.greenRight, mixed.whiteLeft);
    EXPECT_LT(mixed.whiteBottom - mixed.whiteTop, (upright.bottom - upright.top) * 7 / 10);
    // Tags that do not nest: every character of the name is drawn.
    const int wantLiteral = covered(names[4]);
    EXPECT_NEAR(wantLiteral, literal.lit, wantLiteral / 10);
    EXPECT_GT(literal.right - literal.left, width + 20);
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
}

// Clicks the left button inside the player's window through the X server's test extension, once
// the window is mapped and the player's log holds a line saying it is ready.
class GoldenClicker
{
public:
    explicit GoldenClicker(const std::string& displayName)
    {
        m_Display = XOpenDisplay(displayName.c_str());
        int event = 0, error = 0, major = 0, minor = 0;
        if (m_Display == nullptr || !XTestQueryExtension(m_Display, &event, &error, &major, &minor))
        {
            m_Outcome = "no X display with the test extension";
            return;
        }
        // Selected before the player starts, so that its window's mapping is seen.
        XSelectInput(m_Display, DefaultRootWindow(m_Display), SubstructureNotifyMask);
        XSync(m_Display, False);
    }
    ~GoldenClicker()
    {
        if (m_Display != nullptr)
            XCloseDisplay(m_Display);
    }
    // x and y in the window's pixels from its top left; may be called again for a later click in
    // the same window.
    bool ClickWhenReady(const std::string& logPath, const std::string& ready, int x, int y)
    {
        if (m_Display == nullptr)
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(100);
        Window& window = m_Window;
        bool seen = false;
        while (std::chrono::steady_clock::now() < deadline && (window == 0 || !seen))
        {
            while (XPending(m_Display) > 0)
            {
                XEvent event;
                XNextEvent(m_Display, &event);
                if (event.type == MapNotify && !event.xmap.override_redirect)
                    window = event.xmap.window;
            }
            seen = TemporaryFolder::ReadFile(logPath).find(ready) != std::string::npos;
            pollfd entry = {ConnectionNumber(m_Display), POLLIN, 0};
            poll(&entry, 1, 20);
        }
        if (window == 0 || !seen)
        {
            m_Outcome = window == 0 ? "no window was mapped" : "the player never said it was ready";
            return false;
        }
        XWarpPointer(m_Display, None, window, 0, 0, 0, 0, x, y);
        XSync(m_Display, False);
        const bool clicked = XTestFakeButtonEvent(m_Display, 1, True, CurrentTime) &&
                             XTestFakeButtonEvent(m_Display, 1, False, CurrentTime);
        XSync(m_Display, False);
        m_Outcome = clicked ? "clicked" : "the button could not be pressed";
        return clicked;
    }
    const std::string& Outcome() const { return m_Outcome; }

private:
    Display* m_Display = nullptr;
    Window m_Window = 0;
    std::string m_Outcome = "not started";
};

CanvasGame::ClickedRun CanvasGame::RunAndClick(const std::string& executable, const char* frames, const char* ready,
                                               int x, int y, const std::vector<std::string>& extraArguments,
                                               const char* secondReady)
{
    const std::string logPath = m_Games.PathOf("clicked.log");
    ProgramOptions options = PlayerOptions();
    options.environment.erase("TAVLO_LOG_FILE");
    std::vector<std::string> arguments = {"-logfile",       logPath, "-screen-width",      "320",
                                          "-screen-height", "240",   "-screen-fullscreen", "0",
                                          "-frame-step",    "0.02",  "-quit-after-frames", frames};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    GoldenClicker clicker(m_Server.GetDisplayName());
    ClickedRun run;
    std::thread player([&] { run.result = RunProgram(executable, arguments, options); });
    run.clicked = clicker.ClickWhenReady(logPath, ready, x, y);
    if (run.clicked && secondReady != nullptr)
        run.clicked = clicker.ClickWhenReady(logPath, secondReady, x, y);
    player.join();
    run.outcome = clicker.Outcome();
    run.log = TemporaryFolder::ReadFile(logPath);
    return run;
}

// A click on the part of the earlier element the later one leaves free reaches the script's hit
// test of the earlier one only.
TEST_F(CanvasGame, AClickReachesTheScriptsHitTestOfTheElementUnderIt)
{
    const std::string executable = m_Games.PathOf("Canvas.x86_64");
    std::string error;
    ASSERT_TRUE(WriteCanvasGame(m_Games.PathOf("Canvas_Data"), &error)) << error;
    if (!PlaceGoldenPlayer(executable))
        FAIL() << "cannot place the player at " << executable;
    // 50 pixels left of the middle: inside Red (centre 20 left, 40 either side), outside Blue.
    const ClickedRun run =
        RunAndClick(executable, "20000", "CanvasQuad Blue has 1 material", kGoldenWidth / 2 - 50, kGoldenHeight / 2);
    const std::string& log = run.log;
    ASSERT_TRUE(run.clicked) << run.outcome << "\n" << log;
    ASSERT_FALSE(run.result.timedOut) << log;
    EXPECT_EQ(0, run.result.exitCode) << run.result.errors;
    EXPECT_NE(std::string::npos, log.find("CanvasQuad Red was clicked at 110, 120")) << log;
    EXPECT_NE(std::string::npos, log.find("CanvasQuad Blue was not clicked at 110, 120")) << log;
    // The game's quit after the click ended it, not the frame limit.
    EXPECT_EQ(std::string::npos, log.find("Closing after 20000 frames")) << log;
}

// The shipped game's door button: a click through the X server on it, at the start, opens the door
// from the next frame on, long before the crate comes to rest (which would open it too); a second
// click once it stands open swings it shut again from the frame after that click.
TEST_F(CanvasGame, AClickOnTheSampleGamesButtonOpensTheDoorBeforeTheCrateRestsAndTheNextShutsIt)
{
#if defined(__SANITIZE_THREAD__)
    // The clicks land in real time while the thread-checked player's frames crawl: the second one
    // has been seen a frame late there. The frame-exact claims are checked in the plain build.
    GTEST_SKIP() << "real-time clicks against frame-exact expectations";
#endif
    // The button's middle, in window pixels from the top left.
    const GoldenLabelRect button = GoldenLabelRect::DoorButton();
    const int x = button.left + button.width / 2;
    const int y = button.top + button.height / 2;
    // Every frame up to kSeen is captured, in this run and in one without the click.
    constexpr int kSeen = 100;
    std::string listed;
    for (int frame = 1; frame <= kSeen; ++frame)
        listed += (frame > 1 ? "," : "") + std::to_string(frame);
    const std::string clickedFrames = m_Games.PathOf("clicked-frames"), plainFrames = m_Games.PathOf("plain-frames");
    // Clicked once the first frame has been drawn (the turning cube is seen then), so the press
    // lands in a frame whose Animator has already run once.
    const ClickedRun run =
        RunAndClick(LUMBREL_PATH, "300", "Turner Turning Cube became visible", x, y,
                    {"-capture-frames", listed, "-capture-folder", clickedFrames}, "Door is open at");
    const std::string& log = run.log;
    ASSERT_TRUE(run.clicked) << run.outcome << "\n" << log;
    ASSERT_FALSE(run.result.timedOut) << log;
    EXPECT_EQ(0, run.result.exitCode) << run.result.errors;
    std::smatch pressed, starts, rests;
    ASSERT_TRUE(std::regex_search(log, pressed, std::regex("Door button pressed at frame ([0-9]+)\n"))) << log;
    ASSERT_TRUE(std::regex_search(log, starts, std::regex("Door starts to open at frame ([0-9]+)\n"))) << log;
    EXPECT_EQ(std::stoi(pressed[1]) + 1, std::stoi(starts[1])) << log;
    ASSERT_TRUE(std::regex_search(log, rests, std::regex("Crate opens the door at frame ([0-9]+)\n"))) << log;
    EXPECT_LT(std::stoi(starts[1]), std::stoi(rests[1])) << log;
    // The second press, then the swing back over the transition's second (50 frames).
    std::vector<int> presses;
    const std::regex pressLine("Door button pressed at frame ([0-9]+)\n");
    for (std::sregex_iterator it(log.begin(), log.end(), pressLine), end; it != end; ++it)
        presses.push_back(std::stoi((*it)[1]));
    ASSERT_EQ(2u, presses.size()) << log;
    std::smatch closes, shut;
    ASSERT_TRUE(std::regex_search(log, closes, std::regex("Door starts to close at frame ([0-9]+)\n"))) << log;
    ASSERT_TRUE(std::regex_search(log, shut, std::regex("Door is shut at frame ([0-9]+)\n"))) << log;
    EXPECT_EQ(presses[1] + 1, std::stoi(closes[1])) << log;
    EXPECT_NEAR(presses[1] + kSampleGameDoorSeconds / 0.02, std::stoi(shut[1]), 2) << log;

    // The pictures: the same frames as the run without a click up to the press; the frame after it
    // differs from that run's, and only where the door stands (within the place the open door's
    // frame differs: the shut panel's and the open one's, in the left half of the view); the door
    // stands open a second later.
    const int press = std::stoi(pressed[1]), open = press + 1 + int(kSampleGameDoorSeconds / 0.02F);
    ASSERT_LE(open, kSeen) << "pressed too late, at frame " << press;
    const std::vector<std::string> plain = {"-logfile",
                                            "-screen-width",
                                            "320",
                                            "-screen-height",
                                            "240",
                                            "-screen-fullscreen",
                                            "0",
                                            "-frame-step",
                                            "0.02",
                                            "-quit-after-frames",
                                            std::to_string(kSeen + 1),
                                            "-capture-frames",
                                            listed,
                                            "-capture-folder",
                                            plainFrames};
    const ProgramResult unclicked = RunProgram(LUMBREL_PATH, plain, PlayerOptions());
    ASSERT_EQ(0, unclicked.exitCode) << unclicked.output << unclicked.errors;
    EXPECT_EQ(std::string::npos, unclicked.output.find("Door starts to open")) << unclicked.output;
    const auto differ = [&](int frame)
    {
        const GoldenImage a = ReadFrame(clickedFrames, frame), b = ReadFrame(plainFrames, frame);
        if (a.width != kGoldenWidth || b.width != kGoldenWidth || a.height != b.height)
        {
            ADD_FAILURE() << "frame " << frame << " is missing or of another size";
            return InkSpan();
        }
        return SpanOfPlaces(a.width, a.height,
                            [&](int x, int y) { return !GoldenSamePixel(a.At(x, y), b.At(x, y), 0); });
    };
    for (int frame = 1; frame <= press; ++frame)
        EXPECT_EQ(0, differ(frame).count) << "frame " << frame << ", before the press at " << press;
    const InkSpan next = differ(press + 1), opened = differ(open);
    EXPECT_GT(next.count, 0) << "the frame after the press shows no change";
    EXPECT_GT(opened.count, 400) << "the door does not stand open in frame " << open;
    EXPECT_LT(opened.right, kGoldenWidth / 2);
    // (Within the panel's depth: its front corner at the hinge turns out a pixel as it starts.)
    constexpr int kDepth = 2;
    EXPECT_GE(next.left, opened.left - kDepth);
    EXPECT_LE(next.right, opened.right + kDepth);
    EXPECT_GE(next.top, opened.top - kDepth);
    EXPECT_LE(next.bottom, opened.bottom + kDepth);
}

// Writes the text game of options as name_Data in games, places the player beside it as
// name.x86_64 and runs it at 320 x 240 with frames of 0.02 s, quitting after quitAfter frames and
// capturing the frames listed into name-frames; asserts that it wrote, ran and ended cleanly.
void RunTextGameInPlayer(const TemporaryFolder& games, const ProgramOptions& player, const std::string& name,
                         const TextGameOptions& options, const char* quitAfter, const char* capture,
                         ProgramResult& result)
{
    const std::string executable = games.PathOf(name + ".x86_64");
    std::string error;
    ASSERT_TRUE(WriteTextGame(games.PathOf(name + "_Data"), options, &error)) << error;
    if (!PlaceGoldenPlayer(executable))
        FAIL() << "cannot place the player at " << executable;
    const std::vector<std::string> arguments = GoldenStepArguments(quitAfter, capture, games.PathOf(name + "-frames"));
    result = RunProgram(executable, arguments, player);
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
}

// The canvas renderer's, canvas's and canvas group's calls as a game's scripts make them, seen
// through the player: squares built from vertex streams, one under a half-transparent group, one
// half transparent and drawn twice (so brighter), one clipped to its left half until its script
// lifts the clip, and one culled; the scripts' view of the canvas and of the elements' places.
TEST_F(CanvasGame, TheCanvasScriptCallsShapeWhatThePlayerDraws)
{
    TextGameOptions options;
    options.scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    options.scriptNamespace = "PlayerScripts";
    options.labelClass = "CanvasCallsElement";
    options.canvasClass = "CanvasCallsCanvas";
    options.fontPath = TestFontPath();
    const char* const names[] = {"Faded", "Doubled", "Clipped", "Hidden"};
    for (int i = 0; i < 4; ++i)
        options.labels.push_back({names[i], Vector2f(-150.0F + 80.0F * float(i), 30.0F), Vector2f(60.0F, 60.0F)});
    ProgramResult result;
    RunTextGameInPlayer(m_Games, PlayerOptions(), "CanvasCalls", options, "6", "2,5", result);
    if (HasFatalFailure())
        return;
    const std::string folder = m_Games.PathOf("CanvasCalls-frames");
    const std::string& log = result.output;
    for (const char* line :
         {"CanvasCalls canvas mode 0 root True order 0 pixels 320x240 scale 1 layer Default same root True\n",
          "CanvasCalls Faded relative 0 absolute 0 alpha 1 clipping False culled False second draw False moved False\n",
          "CanvasCalls Doubled relative 1 absolute 1 alpha 0.5 clipping False culled False second draw True moved "
          "False\n",
          "CanvasCalls Clipped relative 3 absolute 3 alpha 1 clipping True culled False second draw False moved "
          "False\n",
          "CanvasCalls Hidden relative 4 absolute 4 alpha 1 clipping False culled True second draw False moved False\n",
          "CanvasCalls Clipped stops clipping at frame"})
        EXPECT_NE(std::string::npos, log.find(line)) << line << "\n" << log;
    const GoldenImage before = ReadFrame(folder, 2);
    const GoldenImage after = ReadFrame(folder, 5);
    ASSERT_EQ(kGoldenWidth, before.width) << log << result.errors;
    ASSERT_EQ(kGoldenWidth, after.width);
    // Element i spans columns 10 + 80 i to 70 + 80 i of the 320-pixel frame and rows 90 to 150.
    const auto at = [](const GoldenImage& image, int element, int dx)
    {
        const uint8_t* p = image.At(kGoldenWidth / 2 - 150 + 80 * element + dx, kGoldenHeight / 2);
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const auto near = [](const std::array<int, 3>& a, const std::array<int, 3>& b)
    { return std::abs(a[0] - b[0]) <= 2 && std::abs(a[1] - b[1]) <= 2 && std::abs(a[2] - b[2]) <= 2; };
    const std::array<int, 3> background = {0, 0, 51};
    // White at half alpha over the background: once for the grouped square, twice for the doubled one.
    const std::array<int, 3> once = {128, 128, 153}, twice = {191, 191, 204};
    for (const GoldenImage* image : {&before, &after})
    {
        EXPECT_TRUE(near(once, at(*image, 0, 30))) << at(*image, 0, 30)[0] << " " << at(*image, 0, 30)[2];
        EXPECT_TRUE(near(twice, at(*image, 1, 30))) << at(*image, 1, 30)[0] << " " << at(*image, 1, 30)[2];
        EXPECT_EQ((std::array<int, 3>{255, 0, 0}), at(*image, 2, 10));
        EXPECT_EQ(background, at(*image, 3, 30)) << "culled";
        EXPECT_EQ(background, at(*image, 0, -5)) << "between the squares";
    }
    EXPECT_EQ(background, at(before, 2, 50)) << "clipped away";
    EXPECT_EQ((std::array<int, 3>{255, 0, 0}), at(after, 2, 50)) << "the clip lifted";
    EXPECT_EQ("", GoldenLogProblems(log + result.errors));
}

// A script's dynamic font of the machine's monospaced family, seen through the player: the same
// narrow letters drawn in it are much wider than in the built-in proportional font.
TEST_F(TextGame, AScriptsFontOfAnInstalledFamilyDrawsItsOwnFace)
{
    TextGameOptions options;
    options.scriptAssemblyPath = GetPlayerScriptsFixtureAssemblyPath();
    options.scriptNamespace = "PlayerScripts";
    options.labelClass = "OSFontLabel";
    options.fontPath = TestFontPath();
    options.labels = {{"Mono", Vector2f(-150.0F, 60.0F), Vector2f(300.0F, 40.0F)},
                      {"Built-in", Vector2f(-150.0F, -20.0F), Vector2f(300.0F, 40.0F)}};
    ProgramResult result;
    RunTextGameInPlayer(m_Games, PlayerOptions(), "OSFont", options, "4", "3", result);
    if (HasFatalFailure())
        return;
    const std::string folder = m_Games.PathOf("OSFont-frames");
    EXPECT_NE(std::string::npos, result.output.find("OSFontLabel Mono in DejaVu Sans Mono dynamic True size 24\n"))
        << result.output;
    const GoldenImage image = ReadFrame(folder, 3);
    ASSERT_EQ(kGoldenWidth, image.width) << result.output << result.errors;
    // The lit columns of each label's band of rows.
    const auto extent = [&image](int top)
    {
        int left = image.width, right = -1;
        for (int y = top; y < top + 40; ++y)
            for (int x = 0; x < image.width; ++x)
                if (image.At(x, y)[0] > 127)
                {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return right - left;
    };
    const int mono = extent(kGoldenHeight / 2 - 60), proportional = extent(kGoldenHeight / 2 + 20);
    EXPECT_GT(proportional, 20) << "the built-in font draws";
    EXPECT_GT(mono, proportional * 3 / 2) << mono << " against " << proportional;
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));
}

// The canvas material for elements with an alpha texture comes from the player's built-in
// shaders: the "Alpha" element draws red at the alpha texture's 0.25 over the black clear, where
// the default material would show it opaque.
TEST_F(CanvasGame, TheBuiltInETC1MaterialTakesAnElementsAlphaFromItsAlphaTexture)
{
    const std::string executable = m_Games.PathOf("Canvas.x86_64");
    std::string error;
    ASSERT_TRUE(WriteCanvasGame(m_Games.PathOf("Canvas_Data"), &error)) << error;
    if (!PlaceGoldenPlayer(executable))
        FAIL() << "cannot place the player at " << executable;
    const std::string folder = m_Games.PathOf("etc1-frames");
    const std::vector<std::string> arguments = GoldenStepArguments("4", "2", folder);
    const ProgramResult result = RunProgram(executable, arguments, PlayerOptions());
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    EXPECT_NE(std::string::npos, result.output.find("CanvasQuad Alpha draws with UI/DefaultETC1")) << result.output;
    const GoldenImage frame = ReadFrame(folder, 2);
    ASSERT_EQ(kGoldenWidth, frame.width) << result.output << result.errors;
    // The square spans 40 pixels either side of 80 below the middle (rows top first).
    const uint8_t* alpha = frame.At(kGoldenWidth / 2, kGoldenHeight / 2 + 80);
    EXPECT_NEAR(64, int(alpha[0]), 2) << result.output;
    EXPECT_EQ(0, int(alpha[1]));
    EXPECT_EQ(0, int(alpha[2]));
    // Above it the two opaque squares are as before.
    EXPECT_EQ(255, int(frame.At(kGoldenWidth / 2 - 50, kGoldenHeight / 2)[0]));
}
} // namespace
