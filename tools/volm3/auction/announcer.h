#pragma once

// The auctioneer's voice: each lot's announcement spoken by espeak-ng,
// resampled by sox to 16-bit 8000 Hz mono and streamed by the audio gateway.
// Speech is made in the background; a newer announcement replaces one still
// being made.

#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>

namespace volm3::auction {

class Announcer {
public:
    explicit Announcer(std::string Voice);
    ~Announcer();
    Announcer(const Announcer&) = delete;
    Announcer& operator=(const Announcer&) = delete;

    void Say(const std::string& Text);

    // The speech as 16-bit PCM, 8000 Hz mono.
    std::function<void(const std::string& Pcm)> OnSpoken;
    std::function<void(const std::string& Message)> OnError;

private:
    void Finished(int ExitCode);
    void Stop();

    std::string m_voice;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_speaker;
    std::unique_ptr<QProcess> m_resampler;
};

} // namespace volm3::auction
