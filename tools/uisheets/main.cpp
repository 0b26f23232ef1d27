/*
 * A command-line tool that renders the three component sheets into a folder, creating it if
 * needed; it returns 2 on wrong usage and 1 when the folder or a file cannot be written.
 */
#include "sheets.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

// uisheets OUTDIR: writes dial.png, shapes.png and gradients.png.
int main(int argc, char** argv)
{
    // Uses the offscreen platform so no display is needed, unless a platform was already chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Checked only after QApplication has taken the Qt options it recognises out of argc and argv.
    if (argc != 2) {
        std::fputs("usage: uisheets OUTDIR\n", stderr);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "uisheets: cannot create %s\n", argv[1]);
        return 1;
    }
    const struct {
        const char* Name;
        QImage (*Render)();
    } sheets[] = {
        { "dial.png", RenderDialSheet },
        { "shapes.png", RenderShapeSheet },
        { "gradients.png", RenderGradientSheet },
    };
    for (const auto& sheet : sheets) {
        const QString path = out.filePath(QString::fromLatin1(sheet.Name));
        if (!sheet.Render().save(path)) {
            std::fprintf(stderr, "uisheets: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
