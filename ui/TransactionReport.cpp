/*
 * Prints a comma-separated transactions file. PrintTransactions reads the file line by line,
 * DecodeLine turns each line's bytes into text, and the file-local TReportPrinter splits each line
 * with SplitTransactionLine. The printer then draws the fields into columns whose widths follow
 * each column's RelativeWidth. TReportPrinter keeps the painter, the fonts, the column widths and
 * the current vertical position, and must be used as Begin, then any number of PrintLine calls,
 * then End. Each page and its header are started lazily, by the first PrintLine after the previous
 * page filled.
 */
#include "TransactionReport.h"

#include <QDate>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QStringDecoder>

#include <cmath>

namespace {

// In the printer's device pixels, like the width and height it is taken from, so its physical size
// depends on the printer's resolution.
constexpr int PageMargin = 100;
// Point size of the body text and of the bold caption row.
constexpr int BodyPointSize = 10;
// Qt gives a printer no font of its own; the painter would start with the
// desktop's, whose size varies and can push the header's texts into each
// other. A printer's customary default stands in: a sans-serif face at 8
// points, the title twice that.
constexpr int PrinterDefaultPointSize = 8;

bool IsBlank(QChar C)
{
    // Any code unit up to and including the space counts as blank, tab, CR and other control
    // characters included.
    return C.unicode() <= 0x20;
}

// Reads the quoted field that starts at Pos; Pos ends after its closing quote.
QString ReadQuotedField(const QString& Line, qsizetype& Pos)
{
    QString field;
    // Steps over the opening quote; a field whose closing quote is missing runs to the end of the
    // line.
    ++Pos;
    while (Pos < Line.size()) {
        if (Line[Pos] == u'"') {
            if (Pos + 1 < Line.size() && Line[Pos + 1] == u'"') {
                field += u'"';
                Pos += 2;
                continue;
            }
            ++Pos;
            break;
        }
        field += Line[Pos++];
    }
    return field;
}

QString ReadPlainField(const QString& Line, qsizetype& Pos)
{
    const qsizetype start = Pos;
    // Stops at a blank or a comma, so a comma right at Pos gives an empty field.
    while (Pos < Line.size() && !IsBlank(Line[Pos]) && Line[Pos] != u',')
        ++Pos;
    return Line.mid(start, Pos - start);
}

void SkipBlanks(const QString& Line, qsizetype& Pos)
{
    while (Pos < Line.size() && IsBlank(Line[Pos]))
        ++Pos;
}

// The file is written elsewhere in the auction installation: UTF-8 when it
// is valid UTF-8, else the single-byte code page of that installation.
QString DecodeLine(QByteArray Bytes)
{
    // Line endings are cut before decoding, so LF and CR LF files give the same text.
    while (Bytes.endsWith('\n') || Bytes.endsWith('\r'))
        Bytes.chop(1);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(Bytes);
    // When the bytes are not valid UTF-8, the whole line is read again as Latin-1, one character
    // per byte, so a decoding error never drops a line.
    return utf8.hasError() ? QString::fromLatin1(Bytes) : text;
}

class TReportPrinter {
public:
    // Keeps a reference to Columns, which must outlive the report printer.
    TReportPrinter(QPrinter& Printer, const QList<TReportColumn>& Columns)
        : m_Printer(Printer)
        , m_Columns(Columns)
    {
    }

    bool Begin()
    {
        // When the painter cannot start on the printer, Begin returns false and nothing is
        // printed.
        if (!m_Painter.begin(&m_Printer))
            return false;
        m_Left = PageMargin;
        m_Top = PageMargin;
        // The drawable box is the printer's page in device pixels, less PageMargin on each side.
        m_Right = m_Printer.width() - PageMargin;
        m_Bottom = m_Printer.height() - PageMargin;
        m_TitleFont = QFont(QStringLiteral("Arial"), 2 * PrinterDefaultPointSize);
        m_TitleFont.setStyleHint(QFont::SansSerif);
        m_BodyFont = QFont(QStringLiteral("Courier New"), BodyPointSize);
        m_BodyFont.setStyleHint(QFont::TypeWriter);
        m_BoldFont = m_BodyFont;
        m_BoldFont.setBold(true);
        // Widths depend on the body font's metrics, so they are worked out only after the fonts
        // are set.
        LayOutColumns();
        return true;
    }

    void PrintLine(const QString& Line)
    {
        if (m_HeaderDue)
            PrintHeader();
        m_Painter.setFont(m_BodyFont);
        PrintFields(SplitTransactionLine(Line));
        // When one more line step would pass m_Bottom, the next PrintLine starts a new page with
        // its header instead of moving down. Example: with m_Y 3000, a step of 45 and a bottom of
        // 3020, 3045 > 3020, so this page ends.
        m_HeaderDue = m_Y + m_LineStep > m_Bottom;
        if (!m_HeaderDue)
            m_Y += m_LineStep;
    }

    void End() { m_Painter.end(); }

private:
    // Metrics are taken on the printer device, so sizes are in its pixels and not the screen's.
    QFontMetrics Metrics(const QFont& Font) { return QFontMetrics(Font, &m_Printer); }

    void LayOutColumns()
    {
        // The gap between columns is the width of one W in the body font.
        m_Gap = Metrics(m_BodyFont).horizontalAdvance(u'W');
        // Line spacing is one and a half body lines: a height of 33 gives 49.5, which rounds
        // half-even to 50.
        m_LineStep = RoundHalfEven(1.5 * Metrics(m_BodyFont).height());
        int sum = 0;
        for (const TReportColumn& column : m_Columns)
            sum += column.RelativeWidth;
        for (const TReportColumn& column : m_Columns) {
            // When every RelativeWidth is 0, the share is 0 and no division by zero takes place.
            const double share = sum == 0 ? 0.0 : double(column.RelativeWidth) / sum;
            // Example with TransactionColumns (sum 69) and 4600 pixels between the margins: the
            // first column gets 8/69 of 4600 = 533.3, rounded to 533, less the gap.
            m_Widths.append(RoundHalfEven(share * (m_Right - m_Left)) - m_Gap);
        }
    }

    // Text placed by its top-left corner.
    void DrawText(int X, int Y, const QString& Text)
    {
        // drawText takes a baseline, so the ascent is added to put the top of the text at Y.
        m_Painter.drawText(X, Y + m_Painter.fontMetrics().ascent(), Text);
    }

    void PrintHeader()
    {
        // The first header uses the page already open when the painter began; each later header
        // starts a new page.
        if (m_Page > 0)
            m_Printer.newPage();
        ++m_Page;
        m_Painter.setFont(m_TitleFont);
        const QFontMetrics title = Metrics(m_TitleFont);
        const QString date = QStringLiteral("Datum: ")
            + QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy"));
        const QString heading = QStringLiteral("Transactie Overzicht");
        const QString page = QStringLiteral("Pagina: %1").arg(m_Page);
        DrawText(m_Left, m_Top, date);
        DrawText((m_Right - title.horizontalAdvance(heading)) / 2, m_Top, heading);
        DrawText(m_Right - title.horizontalAdvance(page), m_Top, page);
        // The column captions start one and a half title lines below the top margin.
        m_Y = m_Top + RoundHalfEven(1.5 * title.height());

        m_Painter.setFont(m_BoldFont);
        QStringList captions;
        for (const TReportColumn& column : m_Columns)
            captions.append(column.Caption);
        PrintFields(captions);
        // Under the captions, a rule is drawn one bold line lower, then half a bold line of space
        // is left before the first body line.
        m_Y += Metrics(m_BoldFont).height();
        m_Painter.drawLine(m_Left, m_Y, m_Right - 1, m_Y);
        m_Y += RoundHalfEven(0.5 * Metrics(m_BoldFont).height());
        m_HeaderDue = false;
    }

    // Field i in column i, in the painter's current font; extra fields are left out.
    void PrintFields(const QStringList& Fields)
    {
        const QFontMetrics metrics = Metrics(m_Painter.font());
        int x = m_Left;
        // The loop stops at the shorter of the column and field lists, so missing fields leave
        // their columns empty.
        for (qsizetype i = 0; i < m_Columns.size() && i < Fields.size(); ++i) {
            DrawText(x, m_Y, FitToColumn(Fields[i], m_Columns[i].Align, m_Widths[i], metrics));
            // x moves on by the column's width plus the gap that LayOutColumns took off each
            // share.
            x += m_Widths[i] + m_Gap;
        }
    }

    QPrinter& m_Printer;
    const QList<TReportColumn>& m_Columns;
    QPainter m_Painter;
    QFont m_TitleFont;
    QFont m_BodyFont;
    QFont m_BoldFont;
    QList<int> m_Widths;
    int m_Left = 0;
    int m_Top = 0;
    int m_Right = 0;
    int m_Bottom = 0;
    int m_Gap = 0;
    int m_LineStep = 0;
    int m_Y = 0;
    int m_Page = 0;
    bool m_HeaderDue = true;
};

} // namespace

const QList<TReportColumn>& TransactionColumns()
{
    // The relative widths sum to 69, so each column's share of the printable width is its number
    // over 69.
    static const QList<TReportColumn> columns {
        { QStringLiteral("Tid"), 8, TReportColumn::Left },
        { QStringLiteral("Zorur"), 5, TReportColumn::Right },
        { QStringLiteral("Beskrivning"), 24, TReportColumn::Left },
        { QStringLiteral("Antal"), 6, TReportColumn::Right },
        { QStringLiteral("Pris"), 8, TReportColumn::Right },
        { QStringLiteral("Kund Nr"), 7, TReportColumn::Right },
        { QStringLiteral("SorteringNr"), 11, TReportColumn::Left },
    };
    return columns;
}

void PrintTransactions(
    QPrinter& Printer, const QString& FileName, const QList<TReportColumn>& Columns)
{
    QFile file(FileName);
    // A file that cannot be opened ends the report here, before the printer is touched.
    if (!file.open(QIODevice::ReadOnly))
        return;
    TReportPrinter report(Printer, Columns);
    if (!report.Begin())
        return;
    while (!file.atEnd()) {
        const QByteArray bytes = file.readLine();
        // A read error stops at that line; End still finishes what was drawn so far.
        if (file.error() != QFileDevice::NoError)
            break;
        report.PrintLine(DecodeLine(bytes));
    }
    report.End();
}

QStringList SplitTransactionLine(const QString& Line)
{
    QStringList fields;
    qsizetype pos = 0;
    SkipBlanks(Line, pos);
    while (pos < Line.size()) {
        // A field that starts with a double quote is read as quoted, and any other as plain.
        fields.append(Line[pos] == u'"' ? ReadQuotedField(Line, pos) : ReadPlainField(Line, pos));
        SkipBlanks(Line, pos);
        // Example: the line  12:00 , "a ""b""",5 gives 12:00, a "b" and 5. A comma right after
        // another comma gives an empty field, while a trailing comma adds none, because the loop
        // ends at the end of the line.
        if (pos < Line.size() && Line[pos] == u',') {
            ++pos;
            SkipBlanks(Line, pos);
        }
    }
    return fields;
}

QString FitToColumn(const QString& Text, int Align, int Width, const QFontMetrics& Metrics)
{
    QString fitted = Text;
    if (Align == TReportColumn::Left) {
        // Left: leading spaces are dropped, then characters are cut from the end until the text
        // fits.
        while (!fitted.isEmpty() && fitted.front() == u' ')
            fitted.remove(0, 1);
        while (!fitted.isEmpty() && Metrics.horizontalAdvance(fitted) > Width)
            fitted.chop(1);
    } else if (Align == TReportColumn::Right) {
        while (!fitted.isEmpty() && fitted.back() == u' ')
            fitted.chop(1);
        // Padding is skipped when a space has no width, since the loop below would otherwise never
        // end.
        if (Metrics.horizontalAdvance(u' ') > 0) {
            // Right: leading spaces are added while one more space still fits, which pushes the
            // text toward the right edge; text that is too wide then loses characters from the
            // front. Any other Align returns Text unchanged.
            while (Metrics.horizontalAdvance(fitted + u' ') < Width)
                fitted.prepend(u' ');
        }
        while (!fitted.isEmpty() && Metrics.horizontalAdvance(fitted) > Width)
            fitted.remove(0, 1);
    }
    return fitted;
}

int RoundHalfEven(double X)
{
    const double floor = std::floor(X);
    const double fraction = X - floor;
    if (fraction < 0.5)
        return int(floor);
    // Examples: 2.5 gives 2 and 3.5 gives 4; for -0.5 the floor is -1, which is odd, so the result
    // is 0.
    if (fraction > 0.5 || std::fmod(floor, 2.0) != 0.0)
        return int(floor + 1.0);
    return int(floor);
}
