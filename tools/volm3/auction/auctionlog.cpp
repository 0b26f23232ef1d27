/*
 * Writes the auction's record, one JSON object per line, each stamped with the milliseconds since
 * the log was created. Each line goes to PrintLine and, when a path was given, is also appended to
 * a file.
 */
#include "auction/auctionlog.h"

#include <stdexcept>

namespace volm3::auction {

// The timer starts before the file is opened, so t counts from construction; an empty Path means
// no file is written.
AuctionLog::AuctionLog(const std::string& Path)
{
    m_clock.start();
    if (Path.empty())
        return;
    m_file = std::fopen(Path.c_str(), "a");
    if (!m_file)
        throw std::runtime_error("cannot open the log " + Path);
}

AuctionLog::~AuctionLog()
{
    if (m_file)
        std::fclose(m_file);
}

JsonObject AuctionLog::Event(const std::string& Event) const
{
    JsonObject line;
    line.Add("t", static_cast<std::int64_t>(m_clock.elapsed())).Add("event", Event);
    return line;
}

void AuctionLog::Write(const JsonObject& Line)
{
    Emit(Line.Text());
}

void AuctionLog::WriteRaw(const std::string& Source, const std::string& JsonObjectText)
{
    // JsonObjectText is "{…}": keep its members after ours.
    std::string line = JsonObject()
                           .Add("t", static_cast<std::int64_t>(m_clock.elapsed()))
                           .Add("source", Source)
                           .Text();
    // Drops our closing brace and joins the text that follows the given object's opening brace:
    // {"t":5,"source":"audio"} and {"x":1} become {"t":5,"source":"audio", "x":1}. An empty {}
    // adds nothing.
    if (JsonObjectText.size() > 2) {
        line.pop_back();
        line += ", " + JsonObjectText.substr(1);
    }
    Emit(line);
}

void AuctionLog::Message(const std::string& Direction, const std::string& Node,
    const std::string& Peer, const std::string& Trigger, const std::vector<std::string>& Fields,
    const std::string& From)
{
    JsonObject line = Event(Direction);
    line.Add("node", Node).Add("peer", Peer);
    if (!From.empty())
        line.Add("from", From);
    Write(line.Add("trigger", Trigger).Add("fields", Fields));
}

void AuctionLog::Emit(const std::string& Line)
{
    PrintLine(Line);
    if (!m_file)
        return;
    std::fputs(Line.c_str(), m_file);
    std::fputc('\n', m_file);
    // Flushing after each line keeps the file current even if the process stops.
    std::fflush(m_file);
}

} // namespace volm3::auction
