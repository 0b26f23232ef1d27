#pragma once

#include <QString>

// The program's file version, "major.minor.release.build".
QString ProgramFileVersion();
