using System;
using System.Globalization;
using TavloEngine;

namespace SampleGame
{
    // The sample game's behaviours report what they did after a number of frames given on the
    // command line ("-sample-game-report <frames>"), and the game quits one frame later, once every
    // behaviour has reported; without the switch they report nothing and the game runs on.
    public static class SampleGameReport
    {
        static bool s_Parsed;
        static int s_Frames;

        public static int Frames
        {
            get
            {
                if (!s_Parsed)
                {
                    s_Parsed = true;
                    string[] arguments = Environment.GetCommandLineArgs();
                    for (int i = 0; i + 1 < arguments.Length; ++i)
                    {
                        int frames;
                        if (arguments[i] == "-sample-game-report" &&
                            int.TryParse(arguments[i + 1], NumberStyles.None, CultureInfo.InvariantCulture, out frames))
                            s_Frames = frames;
                    }
                }
                return s_Frames;
            }
        }

        // Called by each behaviour once per frame with its own frame count.
        public static void Reached(int frames, string report)
        {
            int after = Frames;
            if (after <= 0)
                return;
            if (frames == after)
                Debug.Log(report);
            else if (frames == after + 1)
                Application.Quit();
        }

        // value with three decimals ("-1.250"), through the runtime's own number formatting.
        public static string Fixed(double value)
        {
            return value.ToString("F3", CultureInfo.InvariantCulture);
        }
    }
}
