#pragma once

// The protocol log: one time-stamped line per engine event, appended to the
// daily file <Directory>/yyyymmdd_<FileName>.txt. The file is opened and
// closed for every line; a line that cannot be written is lost, silently.

#include "zarnlogging.h"

#include <QDateTime>

#include <functional>
#include <string>
#include <string_view>

// "C:\ZARN" on Windows; elsewhere $XDG_STATE_HOME/ZARN, by default
// ~/.local/state/ZARN.
std::string DefaultLogDirectory();

class TVOLM3FileLog : public IZARNBaseVOLM3Logging {
public:
    TVOLM3FileLog() = default;
    TVOLM3FileLog(const TVOLM3FileLog&) = delete;
    TVOLM3FileLog& operator=(const TVOLM3FileLog&) = delete;

    void WriteLine(int Kind, const std::string& Text) override;
    void Log(int ConnectionID, int ClientConnectionID, int Kind, const std::string& NetworkID,
        const std::string& Address, int Port, const std::string& Text) override;
    // Not owned; writes the version banner when an engine is given.
    void SetEngine(IZARNBaseVOLM3* Engine) override;
    void SetFileName(const std::string& Name) override;
    void LogStarted() override;
    void LogEnded() override;
    void SetActive(bool Value) override;

    // Stores the directory and creates it with its parents; true when it
    // exists afterwards. Without a directory, files go to the working one.
    bool SetDirectory(const std::string& Directory);

    const std::string& Directory() const { return m_directory; }
    const std::string& FileName() const { return m_fileName; }
    bool Active() const { return m_active; }
    // The file the next line goes to.
    std::string CurrentFilePath() const;

    // The local time of each line and of the file's date.
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

private:
    std::string FilePath(const QDateTime& Moment) const;
    void WriteBanner(std::string_view Title, const std::string& Value);

    std::string m_directory;
    IZARNBaseVOLM3* m_engine = nullptr;
    std::string m_fileName;
    bool m_active = true;
};
