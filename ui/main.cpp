#include "HoofdScherm.h"
#include "KlokDataMod.h"
#include "RegInstUnit.h"

#include <QApplication>

int main(int argc, char** argv)
{
    TRegInst Settings;
    QApplication application(argc, argv);
    TdmKlok dmKlok(Settings, QApplication::arguments());
    TfrmHoofdScherm frmHoofdScherm(dmKlok, Settings);
    frmHoofdScherm.show();
    return QApplication::exec();
}
