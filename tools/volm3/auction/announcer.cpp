/*
 * Turns text into speech with two child processes: espeak-ng writes WAV to its standard output,
 * which is piped into sox, and sox writes a resampled file into a private temporary folder. When
 * sox finishes, the file is read back as PCM and passed to OnSpoken. A failure of either process,
 * a nonzero sox exit status and a failed read are all reported through OnError when it is set.
 * Stop ends both processes and runs before each new Say and on destruction.
 */
#include "auction/announcer.h"

#include "audio/wavfile.h"

#include <exception>

namespace volm3::auction {

namespace {

QString WavPath(const QTemporaryDir& Dir)
{
    return Dir.filePath(QStringLiteral("announcement.wav"));
}

} // namespace

Announcer::Announcer(std::string Voice)
    : m_voice(std::move(Voice))
{
}

Announcer::~Announcer()
{
    Stop();
}

void Announcer::Stop()
{
    // Each process is disconnected first, so killing it fires no finished or error handler into
    // this object; each gets at most a second to end.
    for (auto* process : { m_speaker.get(), m_resampler.get() }) {
        if (!process)
            continue;
        process->disconnect();
        process->kill();
        process->waitForFinished(1000);
    }
    m_speaker.reset();
    m_resampler.reset();
}

void Announcer::Say(const std::string& Text)
{
    Stop();
    if (!m_dir.isValid()) {
        if (OnError)
            OnError("no temporary directory for the announcements");
        return;
    }
    m_speaker = std::make_unique<QProcess>();
    m_resampler = std::make_unique<QProcess>();
    m_speaker->setStandardOutputProcess(m_resampler.get());
    QObject::connect(m_resampler.get(), &QProcess::finished,
        [this](int ExitCode, QProcess::ExitStatus) { Finished(ExitCode); });
    QObject::connect(m_resampler.get(), &QProcess::errorOccurred, [this](QProcess::ProcessError) {
        if (OnError)
            OnError("sox: " + m_resampler->errorString().toStdString());
    });
    QObject::connect(m_speaker.get(), &QProcess::errorOccurred, [this](QProcess::ProcessError) {
        if (OnError)
            OnError("espeak-ng: " + m_speaker->errorString().toStdString());
    });
    // sox reads WAV from "-", its standard input fed by espeak-ng, and writes 8000 Hz, mono,
    // 16-bit signed samples to the temporary file.
    m_resampler->start(QStringLiteral("sox"),
        { QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("wav"), QStringLiteral("-"),
            QStringLiteral("-r"), QStringLiteral("8000"), QStringLiteral("-c"), QStringLiteral("1"),
            QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"),
            QStringLiteral("signed-integer"), WavPath(m_dir) });
    m_speaker->start(QStringLiteral("espeak-ng"),
        { QStringLiteral("-v"), QString::fromStdString(m_voice), QStringLiteral("-s"),
            QStringLiteral("150"), QStringLiteral("--stdout"), QString::fromStdString(Text) });
}

void Announcer::Finished(int ExitCode)
{
    // A nonzero sox status means the file cannot be relied on, so it is not read.
    if (ExitCode != 0) {
        if (OnError)
            OnError("speech failed: sox exit status " + std::to_string(ExitCode));
        return;
    }
    // ReadPcmWav can throw; its message goes to OnError instead of leaving the signal handler.
    try {
        const std::string pcm = ReadPcmWav(WavPath(m_dir).toStdString());
        if (OnSpoken)
            OnSpoken(pcm);
    } catch (const std::exception& error) {
        if (OnError)
            OnError(error.what());
    }
}

} // namespace volm3::auction
