/*
 * Returns the build-supplied VOLM3_FILE_VERSION literal as a QString.
 */
#include "fileversion.h"

QString ProgramFileVersion()
{
    return QStringLiteral(VOLM3_FILE_VERSION);
}
