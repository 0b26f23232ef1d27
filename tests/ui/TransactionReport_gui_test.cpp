/*
 * Checks how the transaction report parses, rounds and fits fields, then prints a temporary
 * Transactie.txt to a PDF through QPrinter and PrintTransactions. The printed text is read back
 * per page through PdfPages and LineWith. Word positions come from running the external pdftotext
 * with -bbox on the first page. Each fixture test writes one file, prints it to report.pdf in its
 * own temporary directory, and inspects the result.
 */
#include "TransactionReport.h"

#include "printedpdf.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Holds the box coordinates as pdftotext reports them. The bottom edge is not kept, since the
// tests compare only tops and horizontal edges.
struct PdfWord {
    QString Text;
    double Left = 0;
    double Top = 0;
    double Right = 0;
};

// The words of the PDF's first page with their boxes, in the order printed.
std::vector<PdfWord> FirstPageWords(const QString& FileName)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), { "-bbox", "-f", "1", "-l", "1", FileName, "-" });
    // If pdftotext is missing or slow, the failure is recorded and parsing goes on with whatever
    // was read, which may yield no words.
    EXPECT_TRUE(pdftotext.waitForFinished(60000)) << "pdftotext (poppler-utils) runs";
    const QString html = QString::fromUtf8(pdftotext.readAllStandardOutput());
    // Captures xMin, yMin, xMax and the word text; yMax is matched but not kept. The pattern is
    // static, so it is compiled once.
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>)re"));
    std::vector<PdfWord> words;
    for (auto match = word.globalMatch(html); match.hasNext();) {
        const auto m = match.next();
        words.push_back({ m.captured(4), m.captured(1).toDouble(), m.captured(2).toDouble(),
            m.captured(3).toDouble() });
    }
    return words;
}

// The cases cover commas or blanks as separators, trimming, kept empty fields between commas,
// quoted commas, doubled quotes and an unclosed quote that runs to the end. An empty or blank line
// gives no fields.
TEST(SplitTransactionLine, SeparatesFieldsAsCommaText)
{
    const struct {
        QString Line;
        QStringList Fields;
    } cases[] = {
        { "a,b,c", { "a", "b", "c" } },
        { "a b\tc", { "a", "b", "c" } },
        { "  a , b  ", { "a", "b" } },
        { "a,,b", { "a", "", "b" } },
        { "\"Torsk, stor\",12", { "Torsk, stor", "12" } },
        { "\"say \"\"hi\"\"\",x", { "say \"hi\"", "x" } },
        { "\"open", { "open" } },
        { "\"\",x", { "", "x" } },
        { "", {} },
        { "   ", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitTransactionLine(c.Line), c.Fields) << c.Line.toStdString();
}

// Exact halves go to the even neighbour on both signs, for example 2.5 to 2 and -1.5 to -2.
// Anything else rounds to the nearest integer.
TEST(RoundHalfEven, TakesTheEvenNeighbourOfAHalf)
{
    const struct {
        double X;
        int Rounded;
    } cases[] = {
        { 0.5, 0 },
        { 1.5, 2 },
        { 2.5, 2 },
        { -0.5, 0 },
        { -1.5, -2 },
        { -2.5, -2 },
        { 2.49, 2 },
        { 2.51, 3 },
        { -2.51, -3 },
        { 7.0, 7 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundHalfEven(c.X), c.Rounded) << c.X;
}

// Left drops leading blanks and cuts at the end. Right drops trailing blanks, keeps the last
// characters and pads at the front. A negative width gives an empty string, and any other
// alignment (2 here) returns the text unchanged.
TEST(FitToColumn, CutsAndPadsByAlignment)
{
    QFont font(QStringLiteral("Courier New"), 10);
    font.setStyleHint(QFont::TypeWriter);
    const QFontMetrics metrics(font);
    const auto width = [&metrics](const char* Text) { return metrics.horizontalAdvance(Text); };
    const struct {
        QString Text;
        int Align;
        int Width;
        QString Fitted;
    } cases[] = {
        { "  abc", TReportColumn::Left, width("abcde"), "abc" },
        { "abcdefgh", TReportColumn::Left, width("abcde"), "abcde" },
        { "abc  ", TReportColumn::Left, width("abc "), "abc " },
        { "12  ", TReportColumn::Right, width("  12 "), "  12" },
        { "123456789", TReportColumn::Right, width("56789"), "56789" },
        { "abc", TReportColumn::Left, -1, "" },
        { "abc", TReportColumn::Right, -1, "" },
        { "  as is ", 2, width("a"), "  as is " },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitToColumn(c.Text, c.Align, c.Width, metrics), c.Fitted)
            << c.Text.toStdString() << " align " << c.Align;
}

class TransactionReportTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString WriteFile(const QByteArray& Content)
    {
        // The name is fixed, so each test writes the same file in its own directory.
        const QString name = dir.filePath("Transactie.txt");
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Content);
        return name;
    }

    // Prints FileName to a PDF and returns its text, pages split at form feeds.
    QStringList Print(const QString& FileName)
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(PdfName());
        PrintTransactions(printer, FileName);
        return PdfPages(PdfName());
    }

    QString PdfName() const { return dir.filePath("report.pdf"); }

    QTemporaryDir dir;
};

TEST_F(TransactionReportTest, PrintsHeaderCaptionsAndFittedColumns)
{
    // Taking the date before printing lets the check pass if midnight passes during the print.
    const QDate before = QDate::currentDate();
    const QByteArray longText(80, 'L');
    // The first line has a quoted comma and a seventh field beyond the columns. The second line
    // has blanks around its fields, an 80-character description and a CRLF ending.
    const QStringList pages = Print(WriteFile("10:15:02,3,\"Torsk, stor\",12,25.50,417,A1,EXTRA\n"
                                              "10:16:40 , 3 , "
        + longText + " , 7 , 8.00 , 417\r\n"));
    ASSERT_EQ(pages.size(), 1);
    const QString& page = pages[0];
    const auto dated = [&page](const QDate& Date) {
        return page.contains("Datum: " + Date.toString("dd-MM-yyyy"));
    };
    EXPECT_TRUE(dated(before) || dated(QDate::currentDate())) << page.toStdString();
    EXPECT_TRUE(page.contains("Transactie Overzicht"));
    EXPECT_TRUE(page.contains("Pagina: 1"));
    for (const TReportColumn& column : TransactionColumns())
        EXPECT_TRUE(page.contains(column.Caption)) << column.Caption.toStdString();

    const QString first = LineWith(page, "Torsk, stor");
    for (const char* field : { "10:15:02", "12", "25.50", "417", "A1" })
        EXPECT_TRUE(first.contains(field)) << field << " in " << first.toStdString();
    EXPECT_FALSE(page.contains("EXTRA")) << "fields beyond the columns are not printed";

    const QString second = LineWith(page, "10:16:40");
    EXPECT_TRUE(second.contains("LLLLLLLLLL"));
    EXPECT_FALSE(second.contains(QString::fromLatin1(longText))) << "a long field is cut";
    EXPECT_TRUE(second.contains("8.00"));
}

TEST_F(TransactionReportTest, HeaderTextsStandApartWhateverTheDesktopFont)
{
    const QFont desktop = QApplication::font();
    // A large application font must not push the header texts into each other. The original font
    // is restored right after printing.
    QApplication::setFont(QFont(desktop.family(), 16));
    Print(WriteFile("t,1,x,1,1.00,1\n"));
    QApplication::setFont(desktop);

    const std::vector<PdfWord> words = FirstPageWords(PdfName());
    const auto find = [&words](const QString& Text) {
        for (const PdfWord& w : words)
            if (w.Text == Text)
                return w;
        ADD_FAILURE() << "no " << Text.toStdString() << " on the page";
        return PdfWord {};
    };
    const PdfWord date = find(QDate::currentDate().toString("dd-MM-yyyy"));
    const PdfWord title = find("Transactie");
    const PdfWord titleEnd = find("Overzicht");
    const PdfWord page = find("Pagina:");
    // Equal tops mean the date, title and page number share one line.
    EXPECT_EQ(date.Top, title.Top) << "one line";
    EXPECT_EQ(page.Top, title.Top) << "one line";
    EXPECT_LT(date.Right, title.Left) << "the date runs into the title";
    EXPECT_LT(titleEnd.Right, page.Left) << "the title runs into the page number";
}

TEST_F(TransactionReportTest, RightColumnsEndTogether)
{
    const QStringList pages = Print(WriteFile("a,1,x,1,1.00,1\nb,15,y,1234,1234.00,4321\n"));
    ASSERT_EQ(pages.size(), 1);
    const QString one = LineWith(pages[0], "1.00");
    const QString two = LineWith(pages[0], "1234.00");
    // Padding with blanks aligns the ends to within one blank.
    EXPECT_LE(std::abs((one.indexOf("1.00") + 4) - (two.indexOf("1234.00") + 7)), 1)
        << one.toStdString() << "\n"
        << two.toStdString();
    // Left-aligned texts would start in the same column. The shorter right-aligned text must start
    // at least two columns later.
    EXPECT_GE(one.indexOf("1.00"), two.indexOf("1234.00") + 2) << "right-aligned, not left";
}

TEST_F(TransactionReportTest, ContinuesOnNewPagesWithPageNumbersFromOne)
{
    QByteArray content;
    // 150 lines are enough to need at least three pages.
    const int lines = 150;
    for (int i = 1; i <= lines; ++i)
        content += "t,1,Row" + QByteArray::number(1000 + i) + ",1,1.00,1\n";
    const QStringList pages = Print(WriteFile(content));
    ASSERT_GE(pages.size(), 3);
    int printed = 0;
    for (qsizetype p = 0; p < pages.size(); ++p) {
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Pagina: %1").arg(p + 1))) << p;
        EXPECT_TRUE(pages[p].contains("Transactie Overzicht")) << p;
        EXPECT_TRUE(pages[p].contains("Beskrivning")) << p;
        printed += pages[p].count("Row");
    }
    EXPECT_EQ(printed, lines);
    for (int i = 1; i <= lines; ++i)
        EXPECT_EQ(pages.join("").count("Row" + QString::number(1000 + i)), 1) << i;
    // Every page but the last is full: the next line would not have fitted.
    EXPECT_EQ(pages[0].count("Row"), pages[1].count("Row"));
}

TEST_F(TransactionReportTest, EmptyFileMakesAnEmptyJob)
{
    // Even with no lines to print, a PDF file is produced.
    const QStringList pages = Print(WriteFile(""));
    ASSERT_TRUE(QFile::exists(PdfName())) << "the job is started and ended";
    EXPECT_EQ(pages.join("").trimmed(), "");
}

TEST_F(TransactionReportTest, MissingFilePrintsNothing)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(PdfName());
    // For a missing file no PDF appears, so no print job was started.
    PrintTransactions(printer, dir.filePath("absent.txt"));
    EXPECT_FALSE(QFile::exists(PdfName()));
}

} // namespace
