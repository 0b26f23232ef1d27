/*
 * Runs the volm3 tool's compose and parse commands, and its argument checks, as a separate
 * process, comparing output byte for byte. Compose must write exactly the expected datagram bytes;
 * parse must turn a composed datagram back into one JSON line; and bad arguments must give status
 * 2, no output and a one-line error.
 */
#include "toolrunner.h"

#include <gtest/gtest.h>

TEST(Volm3Compose, WritesTheDatagramBytes)
{
    // The last case uses "--" so that "-5" is taken as a field rather than an option.
    const struct {
        std::vector<std::string> Args;
        std::string Datagram;
    } cases[] = {
        { { "compose", "bst", "12", "ABC" },
            "\x01"
            "bst\x02"
            "0;0;12;ABC;\x03\xBF" },
        { { "compose", "--connection-type", "3", "--client-number", "7", "bst", "12", "ABC" },
            "\x01"
            "bst\x02"
            "7;0;0;12;ABC;\x03\xB3" },
        { { "compose", "_UCC", "5", "10.1.2.3", "ABC" },
            "\x01_UCC\x02"
            "5;10.1.2.3;ABC\x03\x96" },
        { { "compose", "--delimiter", "|", "--connection-type", "2", "--serial", "4", "--repeat",
              "1", "--", "x", "-5" },
            "\x01x\x02"
            "4|1|-5|\x03\x9D" },
    };
    for (const auto& c : cases) {
        const ToolResult result = RunTool(c.Args);
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        EXPECT_EQ(result.Out, c.Datagram) << c.Args.back();
    }
}

TEST(Volm3Parse, PrintsOneJsonObject)
{
    // The datagram is composed with --scrambled and client number 7, and the parse below gets the
    // same connection type so that it reads those values back.
    const ToolResult composed = RunTool({ "compose", "--connection-type", "3", "--client-number",
        "7", "--serial", "12", "--scrambled", "KB", "1", "" });
    ASSERT_EQ(composed.ExitCode, 0);
    const ToolResult parsed = RunTool({ "parse", "--connection-type", "3" }, composed.Out);
    EXPECT_EQ(parsed.ExitCode, 0) << parsed.Err;
    EXPECT_EQ(parsed.Out,
        "{\"valid\": true, \"trigger\": \"KB\", \"clientNumber\": 7, \"serial\": 12, "
        "\"repeatCount\": 0, \"acknowledge\": false, \"reliable\": true, "
        "\"fields\": [\"1\", \"\"]}\n");

    // Bytes above 0x7F map one-to-one to U+0080..U+00FF.
    const ToolResult latin = RunTool({ "parse" },
        "\x01"
        "PC\x02"
        "0;0;\xE9\xFF;\x03\x00");
    EXPECT_NE(latin.Out.find("\"fields\": [\"\xC3\xA9\xC3\xBF\"]"), std::string::npos) << latin.Out;

    // Input that is not a message still exits with 0; rfind with position 0 checks that the output
    // starts with the invalid-object prefix.
    const ToolResult invalid = RunTool({ "parse" }, "no message here");
    EXPECT_EQ(invalid.ExitCode, 0);
    EXPECT_EQ(invalid.Out.rfind("{\"valid\": false", 0), 0u);
}

TEST(Volm3Cli, BadInputIsOneLineOnStandardErrorWithStatus2)
{
    // Unknown options and commands, missing or malformed values, a serial too large to read,
    // connection type 4, a two-character delimiter, extra arguments and no arguments at all must
    // each give status 2.
    const std::vector<std::string> cases[] = {
        { "compose" },
        { "compose", "--bogus", "x" },
        { "compose", "--serial" },
        { "compose", "--serial", "12x", "x" },
        { "compose", "--serial", "99999999999", "x" },
        { "compose", "--connection-type", "4", "x" },
        { "compose", "--delimiter", ";;", "x" },
        { "compose", "--scrambled=yes", "x" },
        { "parse", "extra" },
        { "nosuchcommand" },
        {},
    };
    for (const auto& args : cases) {
        const ToolResult result = RunTool(args);
        EXPECT_EQ(result.ExitCode, 2) << (args.empty() ? "" : args.back());
        EXPECT_TRUE(result.Out.empty());
        EXPECT_FALSE(result.Err.empty());
        // The newline count is checked only when arguments were given; with no arguments only the
        // status, the empty output and the non-empty error are checked.
        if (!args.empty()) {
            EXPECT_EQ(std::count(result.Err.begin(), result.Err.end(), '\n'), 1) << result.Err;
        }
    }
}
