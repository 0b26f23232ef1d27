// A scripted auction for the clock module's socket tests: the Mezo server
// MEZO on the TCP server 127.0.0.2:8003 and clock 5 (KLOK5) on the multicast
// connection. It answers "LI" with "LA" 0 and the clock information of clock 5,
// "KW" with a price change on the clock's group 224.4.0.5 and "rtr" with
// "rta". Every message it receives is one JSON line on standard output:
// {"event":"message","trigger":...,"fields":[...]}; {"event":"ready"} once
// its connections are open. Runs until killed.

#include "zarnbasevolm3.h"
#include "zarncodec.h"
#include "zarnutil.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <string>
#include <vector>

namespace {

enum : int { Multicast = 0, Tcp = 4 };

void Print(const QJsonObject& Line)
{
    std::fputs(QJsonDocument(Line).toJson(QJsonDocument::Compact).append('\n').constData(), stdout);
    std::fflush(stdout);
}

QString Latin1(const std::string& Text)
{
    return QString::fromLatin1(Text.data(), static_cast<qsizetype>(Text.size()));
}

class ScriptedMezo {
public:
    ScriptedMezo()
    {
        m_engine.SetMasterNetworkID("MEZO");
        m_engine.OnError = [](int Code, const std::string& Message) {
            Print({ { "event", "error" }, { "code", Code }, { "message", Latin1(Message) } });
        };
        m_engine.OnMessageDispatch
            = [this](int ConnectionID, const std::string&, const std::string& Host, int Port,
                  const std::string& Trigger, const TVariantArray& Data,
                  bool&) { Received(ConnectionID, Host, Port, Trigger, Data); };
        TCommEngine* engine = m_engine.CommEngine();
        engine->AddConnection(
            Tcp, "TCPServer", TZARNConnectionType::TCPServer, "127.0.0.2", 8003, "", 0, true);
        engine->AddConnection(Multicast, "Multicast", TZARNConnectionType::Multicast, "127.0.0.3",
            8002, "", 8002, true);
        Print({ { "event", "ready" } });
    }

private:
    void Received(int ConnectionID, const std::string& Host, int Port, const std::string& Trigger,
        const TVariantArray& Data)
    {
        QJsonArray fields;
        for (const TVariant& field : Data)
            fields.append(Latin1(FieldToString(field)));
        Print({ { "event", "message" }, { "connection", ConnectionID },
            { "trigger", Latin1(Trigger) }, { "fields", fields } });
        if (Trigger == "LI") {
            Reply(Host, Port, "LA",
                { "0", "224.4.0.", "8002", "224.4.0.100", "0", "0", "", "", "", "", "" });
            Reply(
                Host, Port, "LgU", { "5", "Auction 5", "A5", "F", "127.0.0.3", "", "F", "KLOK5" });
        } else if (Trigger == "KW") {
            Send(Multicast, TZARNConnectionType::Multicast, "224.4.0.5", 8002, "PC",
                { "5", "1234", "10" });
        } else if (Trigger == "rtr" && Data.size() > 2) {
            Reply(Host, Port, "rta", { "MEZO", FieldToString(Data[2]), "0" });
        }
    }

    void Reply(const std::string& Host, int Port, const std::string& Trigger,
        const std::vector<std::string>& Fields)
    {
        Send(Tcp, TZARNConnectionType::TCPServer, Host, Port, Trigger, Fields);
    }

    void Send(int ConnectionID, TZARNConnectionType Type, const std::string& Host, int Port,
        const std::string& Trigger, const std::vector<std::string>& Fields)
    {
        TZARNMessage msg;
        msg.Trigger = Trigger;
        msg.Data.assign(Fields.begin(), Fields.end());
        msg.RouteInformation.ConnectionType = Type;
        msg.RouteInformation.Serial = ++m_serial;
        m_engine.SendRaw(ConnectionID, Host, Port, ComposeDatagram(msg, ';'));
    }

    TZARNBaseVOLM3 m_engine;
    int m_serial = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ScriptedMezo mezo;
    return QCoreApplication::exec();
}
