/*
 * Builds a TRegInst from the configuration and saves it. It takes the first buyer's cluster ID,
 * the Mezo address, port and network ID, and the Mezo network ID as cluster. It uses internet mode
 * whenever the configuration is not Lan, and always turns audio mode on.
 */
#include "auction/clientsettings.h"

#include "RegInstUnit.h"

#include <stdexcept>

namespace volm3::auction {

void WriteClientSettings(const Config& Settings, const std::string& TransactionsFile)
{
    // Only the first buyer is written, so an empty buyer list throws before anything is saved.
    if (Settings.Buyers.empty())
        throw std::runtime_error("buyers: no buyer to write the client settings for");
    TRegInst client;
    client.SetTidelID(QString::fromStdString(Settings.Buyers.front().ClusterID));
    client.SetMezoAdres(QString::fromStdString(Settings.Mezo.Address));
    client.SetMezoPoort(Settings.Mezo.Port);
    client.SetMezoClusterID(QString::fromStdString(Settings.MezoNetworkID));
    client.SetUseInternet(!Settings.Lan());
    client.SetAudioMode(true);
    if (!TransactionsFile.empty())
        client.SetTransBestand(QString::fromStdString(TransactionsFile));
    client.Save();
}

} // namespace volm3::auction
