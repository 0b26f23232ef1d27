#pragma once

// Reading printed PDF files back as text, with poppler's pdftotext.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// The text of each page of the PDF file, in layout order.
inline QStringList PdfPages(const QString& FileName)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), { "-layout", FileName, "-" });
    EXPECT_TRUE(pdftotext.waitForFinished(60000)) << "pdftotext (poppler-utils) runs";
    EXPECT_EQ(pdftotext.exitCode(), 0) << pdftotext.readAllStandardError().toStdString();
    QStringList pages = QString::fromUtf8(pdftotext.readAllStandardOutput()).split(u'\f');
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// The first line of Text that contains Needle, or an empty text.
inline QString LineWith(const QString& Text, const QString& Needle)
{
    for (const QString& line : Text.split(u'\n')) {
        if (line.contains(Needle))
            return line;
    }
    return {};
}
