/*
 * Runs the program at VOLM3_PATH with its dataset command as a child process, feeding base64 text
 * of a saved table on standard input. The test checks the exit code, standard output and standard
 * error. LotText builds one row holding a value for every field kind plus one all-null row. JSON
 * is the default output, giving field layout, typed values and a blob count, and --csv gives names
 * and display texts. Bad data exits with 1 and bad options with 2, both with nothing on standard
 * output.
 */
#include "base64.h"
#include "memtable.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

namespace {

struct TRun {
    int ExitCode;
    std::string Out;
    std::string Err;
};

TRun RunDataset(const QStringList& Options, const std::string& Input)
{
    QProcess process;
    process.start(VOLM3_PATH, QStringList { "dataset" } + Options);
    process.write(Input.data(), static_cast<qint64>(Input.size()));
    // Closing the write channel gives the child end of input; the output is read only after it
    // finishes or 30 s pass.
    process.closeWriteChannel();
    process.waitForFinished(30000);
    return { process.exitCode(), process.readAllStandardOutput().toStdString(),
        process.readAllStandardError().toStdString() };
}

std::string LotText()
{
    TMemTable table;
    table.DefineField("Description", FieldType::String, 10);
    table.DefineField("Aantal", FieldType::Integer);
    table.DefineField("Prijs", FieldType::Currency);
    table.DefineField("Bcd", FieldType::Bcd);
    table.DefineField("Datum", FieldType::Date);
    table.DefineField("Tijd", FieldType::Time);
    table.DefineField("Stempel", FieldType::DateTime);
    table.DefineField("Code", FieldType::Bytes, 2);
    table.DefineField("Memo", FieldType::Memo);
    table.DefineField("Flag", FieldType::Boolean);
    table.Open();
    table.Append();
    // Exactly 10 characters for the 10-byte slot, with a comma, quotes and byte 0xE9 to test JSON
    // escaping, CSV quoting and how that byte is written out.
    table.SetValue("Description", "Tong, \"A\"\xe9"s);
    table.SetValue("Aantal", std::int64_t { -12 });
    table.SetValue("Prijs", 0.1);
    table.SetValue("Bcd", TBcdValue { 123400 });
    table.SetValue("Datum", TDateValue { 738960 });
    table.SetValue("Tijd", TTimeValue { 45296789 });
    table.SetValue("Stempel", TDateTimeValue { 738960.0 * MillisecondsPerDay + 1 });
    table.SetValue("Code", "\x0a\xff"s);
    table.SetValue("Memo", "hi"s);
    table.SetValue("Flag", true);
    table.Post();
    // Appended and posted without values, so every field is null.
    table.Append();
    table.Post();
    return EncodeBase64(table.SaveToStream());
}

} // namespace

TEST(DatasetCommand, JsonShowsFieldsTypedValuesAndBlobCount)
{
    const TRun run = RunDataset({}, LotText());
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // Each offset is the sum of the sizes before it: Description 10 at 0, Aantal 4 at 10, Prijs 8
    // at 14, and so on to Flag at 56. Bcd 123400 prints as 12.34, and bytes and memo print as hex
    // ("0aff", "6869"). Only the memo holds a blob, giving "blobs": 1.
    EXPECT_EQ(run.Out,
        "{\"fields\": ["
        "{\"no\": 1, \"name\": \"Description\", \"type\": 1, \"size\": 10, \"offset\": 0}, "
        "{\"no\": 2, \"name\": \"Aantal\", \"type\": 3, \"size\": 4, \"offset\": 10}, "
        "{\"no\": 3, \"name\": \"Prijs\", \"type\": 7, \"size\": 8, \"offset\": 14}, "
        "{\"no\": 4, \"name\": \"Bcd\", \"type\": 8, \"size\": 8, \"offset\": 22}, "
        "{\"no\": 5, \"name\": \"Datum\", \"type\": 9, \"size\": 8, \"offset\": 30}, "
        "{\"no\": 6, \"name\": \"Tijd\", \"type\": 10, \"size\": 4, \"offset\": 38}, "
        "{\"no\": 7, \"name\": \"Stempel\", \"type\": 11, \"size\": 8, \"offset\": 42}, "
        "{\"no\": 8, \"name\": \"Code\", \"type\": 12, \"size\": 2, \"offset\": 50}, "
        "{\"no\": 9, \"name\": \"Memo\", \"type\": 16, \"size\": 4, \"offset\": 52}, "
        "{\"no\": 10, \"name\": \"Flag\", \"type\": 5, \"size\": 2, \"offset\": 56}], "
        "\"rows\": [[\"Tong, \\\"A\\\"\u00e9\", -12, 0.1, 12.34, \"2024-03-15\", \"12:34:56.789\", "
        "\"2024-03-15T00:00:00.001\", \"0aff\", \"6869\", true], "
        "[null, null, null, null, null, null, null, null, null, null]], "
        "\"blobs\": 1}\n");
    EXPECT_EQ(RunDataset({ "--json" }, LotText()).Out, run.Out);
}

TEST(DatasetCommand, CsvShowsNamesAndDisplayTexts)
{
    const TRun run = RunDataset({ "--csv" }, LotText());
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // Output ends with a newline, so splitting gives header, two rows and an empty last part.
    const auto lines = QString::fromStdString(run.Out).split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "Description,Aantal,Prijs,Bcd,Datum,Tijd,Stempel,Code,Memo,Flag");
    EXPECT_TRUE(lines[1].startsWith(QString::fromUtf8("\"Tong, \"\"A\"\"\u00e9\",-12,0.1,12.34,")))
        << run.Out;
    EXPECT_TRUE(lines[1].endsWith(",0aff,hi,True")) << run.Out;
    // Ten null fields give nine commas.
    EXPECT_EQ(lines[2], ",,,,,,,,,");
    EXPECT_EQ(lines[3], "");
}

TEST(DatasetCommand, FailuresExitWithTheirErrors)
{
    const struct {
        QStringList Options;
        std::string Input;
        int ExitCode;
        const char* Error;
    } cases[] = {
        { {}, "BgF4AQAG", 1, "Stream read error" },
        { {}, "AAAA", 1, "Invalid property value" },
        { { "--json", "--csv" }, "", 2, "exclude" },
        { { "--xml" }, "", 2, "unknown option" },
    };
    // Input data errors exit 1 with the stream error text; conflicting or unknown options exit 2.
    // Standard output stays empty either way.
    for (const auto& c : cases) {
        const TRun run = RunDataset(c.Options, c.Input);
        EXPECT_EQ(run.ExitCode, c.ExitCode) << c.Input;
        EXPECT_NE(run.Err.find(c.Error), std::string::npos) << run.Err;
        EXPECT_EQ(run.Out, "");
    }
    // Input with only white space decodes to no bytes and prints an empty table, not an error.
    EXPECT_EQ(RunDataset({}, " \n").Out, "{\"fields\": [], \"rows\": [], \"blobs\": 0}\n");
}
