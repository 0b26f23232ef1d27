/*
 * Runs the uisheets tool as a separate process and checks its exit codes and the images it writes:
 * exact pixels on the dial, and for each contact sheet a minimum size and the fill colour its
 * cells were drawn with.
 */
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

int RunUisheets(const QStringList& Arguments)
{
    QProcess process;
    process.start(QStringLiteral(UISHEETS_PATH), Arguments);
    // Waits up to two minutes; a timeout and a crash both give -1, so neither can pass for an exit
    // code the tool returned.
    if (!process.waitForFinished(120000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Scans row by row and stops at the first exact match, so a single pixel of the colour is enough.
bool Contains(const QImage& Image, const QColor& Colour)
{
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            if (Image.pixelColor(x, y) == Colour)
                return true;
    return false;
}

} // namespace

TEST(uisheets, RendersTheDialAndBothContactSheets)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    ASSERT_EQ(RunUisheets({ out.path() }), 0);

    const QImage dial(out.filePath(QStringLiteral("dial.png")));
    ASSERT_EQ(dial.size(), QSize(429, 443));
    EXPECT_EQ(dial.pixelColor(412, 221), QColor(Qt::red)); // the active dot 25
    EXPECT_EQ(dial.pixelColor(214, 23), QColor(Qt::white)); // dot 0
    EXPECT_EQ(dial.pixelColor(16, 221), QColor(Qt::white)); // dot 75
    EXPECT_EQ(dial.pixelColor(214, 45), QColor(Qt::black)); // the long tick at 0
    EXPECT_EQ(dial.pixelColor(221, 23), QColor(Qt::black)); // dot 1's rim

    // 69 shapes and 26 gradients in rows of eight cells of at least 96 x 72.
    const QImage shapes(out.filePath(QStringLiteral("shapes.png")));
    EXPECT_GE(shapes.width(), 8 * 96);
    // Nine rows because 69 shapes in rows of eight need 69 / 8 rounded up = 9.
    EXPECT_GE(shapes.height(), 9 * 72);
    EXPECT_TRUE(Contains(shapes, QColor(176, 196, 222)));
    const QImage gradients(out.filePath(QStringLiteral("gradients.png")));
    EXPECT_GE(gradients.width(), 8 * 96);
    // Likewise 26 gradients need 26 / 8 rounded up = 4 rows.
    EXPECT_GE(gradients.height(), 4 * 72);
    EXPECT_TRUE(Contains(gradients, QColor(0, 0, 128)));
}

TEST(uisheets, RefusesAMissingOutputFolder)
{
    // With no output folder the tool prints its usage and exits with 2.
    EXPECT_EQ(RunUisheets({}), 2);
}
