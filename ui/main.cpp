#include "HoofdScherm.h"
#include "KlokDataMod.h"
#include "RegInstUnit.h"

#include <QApplication>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

// The settings, loaded before any window exists; none when the store
// cannot take back a default.
std::unique_ptr<TRegInst> LoadSettings()
{
    try {
        return std::make_unique<TRegInst>();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tidelravor: %s\n", error.what());
        return nullptr;
    }
}

} // namespace

int main(int argc, char** argv)
{
    const std::unique_ptr<TRegInst> Settings = LoadSettings();
    if (!Settings)
        return 1;
    QApplication application(argc, argv);
    TdmKlok dmKlok(*Settings, QApplication::arguments());
    TfrmHoofdScherm frmHoofdScherm(dmKlok, *Settings);
    frmHoofdScherm.show();
    return QApplication::exec();
}
