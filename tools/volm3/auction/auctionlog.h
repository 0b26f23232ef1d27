#pragma once

// The auction's record: one JSON object per line for every message in and
// out and every auction event, with the milliseconds since the start, on
// standard output and, when given, in a file.

#include "json.h"

#include <QElapsedTimer>

#include <cstdio>
#include <string>
#include <vector>

namespace volm3::auction {

class AuctionLog {
public:
    explicit AuctionLog(const std::string& Path);
    ~AuctionLog();
    AuctionLog(const AuctionLog&) = delete;
    AuctionLog& operator=(const AuctionLog&) = delete;

    // A line {"t":…,"event":Event, …} to be filled and written with Write.
    JsonObject Event(const std::string& Event) const;
    void Write(const JsonObject& Line);
    // A ready JSON object (of the audio gateway) with "t" and "source" put in front.
    void WriteRaw(const std::string& Source, const std::string& JsonObjectText);

    // Peer is the network ID; From the sender's address and port (received messages).
    void Message(const std::string& Direction, const std::string& Node, const std::string& Peer,
        const std::string& Trigger, const std::vector<std::string>& Fields,
        const std::string& From = {});

private:
    void Emit(const std::string& Line);

    QElapsedTimer m_clock;
    std::FILE* m_file = nullptr;
};

} // namespace volm3::auction
