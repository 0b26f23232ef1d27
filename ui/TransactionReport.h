#pragma once

// The printed overview of the transactions file: one printed line per line of
// the file, its comma-separated fields in the report's columns.

#include <QList>
#include <QString>
#include <QStringList>

class QFontMetrics;
class QPrinter;

struct TReportColumn {
    enum Alignment {
        Left = 0,
        Right = 1,
    };
    QString Caption;
    int RelativeWidth = 1;
    int Align = Left;
};

// The columns of the transactions file, in the order of its fields.
const QList<TReportColumn>& TransactionColumns();

// Prints the file named FileName on Printer, page after page, each with the
// header and its page number from 1. A file that cannot be opened prints
// nothing and is not reported; a read error ends the report at that line.
void PrintTransactions(QPrinter& Printer, const QString& FileName,
    const QList<TReportColumn>& Columns = TransactionColumns());

// A line of the file split into fields: outside double quotes a "," or a run
// of characters at or below blank separates fields; a field that starts with
// a double quote runs to the closing one, "" inside standing for one quote.
QStringList SplitTransactionLine(const QString& Line);

// Text fitted to a column Width pixels wide, by the column's alignment.
QString FitToColumn(const QString& Text, int Align, int Width, const QFontMetrics& Metrics);

// The integer closest to X; an exact half goes to the even neighbour.
int RoundHalfEven(double X);
