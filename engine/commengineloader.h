#pragma once

// Loads the communication engine library at run time. The library is looked
// for in the file named by ZARN_COMMENGINE, else next to the executable, else
// on the library path.

#include "commengine.h"

#include <memory>
#include <string>

class QLibrary;

class TCommEngineLibrary {
public:
    TCommEngineLibrary();
    ~TCommEngineLibrary();
    TCommEngineLibrary(const TCommEngineLibrary&) = delete;
    TCommEngineLibrary& operator=(const TCommEngineLibrary&) = delete;

    // A new engine instance, or nullptr when the library or its export is
    // missing (ErrorText then says why).
    std::unique_ptr<TCommEngine> CreateEngine();
    const std::string& ErrorText() const { return m_errorText; }

private:
    bool Load();

    std::unique_ptr<QLibrary> m_library;
    TGetCommEngine m_factory = nullptr;
    std::string m_errorText;
};
