#pragma once

// A buyer dialect on the stand-in communication engine, with a fake clock
// and every error captured.

#include "../engine/engine_fixture.h"

#include "UnVOLM3DEFBuyer.h"

class DialectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TZARNClock::SetCurrent(&Clock);
        qputenv("ZARN_COMMENGINE", QByteArray(STANDIN_COMMENGINE_PATH));
        Buyer = std::make_unique<TVOLM3DEFBuyer>();
        Comm = TStandInCommEngine::Latest();
        ASSERT_NE(Comm, nullptr);
        Buyer->OnError = [this](int, const std::string& Message) { Errors.push_back(Message); };
        Buyer->SetApplicationVersion(3000);
    }

    void TearDown() override
    {
        Buyer.reset();
        TZARNClock::SetCurrent(nullptr);
    }

    void AttachLog()
    {
        Log = std::make_shared<CapturingLog>();
        Buyer->SetLoggingForm(Log);
    }

    // An ordinary message as a peer would send it on a connection type.
    static std::string Datagram(TZARNConnectionType Type, const std::string& Trigger,
        const std::vector<std::string>& Fields)
    {
        TZARNMessage msg;
        msg.Trigger = Trigger;
        msg.Data.assign(Fields.begin(), Fields.end());
        msg.RouteInformation.ConnectionType = Type;
        return ComposeDatagram(msg, ';');
    }

    FakeClock Clock;
    std::unique_ptr<TVOLM3DEFBuyer> Buyer;
    TStandInCommEngine* Comm = nullptr;
    std::shared_ptr<CapturingLog> Log;
    std::vector<std::string> Errors;
};
