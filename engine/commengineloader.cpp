/*
 * Finds and loads the communication engine library and creates engines through its exported
 * factory. Load keeps the first candidate that both loads and exports the factory. CreateEngine
 * calls Load on first use and again after each failure.
 */
#include "commengineloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#include <vector>

namespace {

// The library file to try, in order; an installed library may exist only
// under its versioned name.
std::vector<std::unique_ptr<QLibrary>> Candidates()
{
    std::vector<std::unique_ptr<QLibrary>> libraries;
    const QString named = qEnvironmentVariable(CommEngineEnvVariable);
    if (!named.isEmpty()) {
        // A set variable replaces the search, so only that file is tried.
        libraries.push_back(std::make_unique<QLibrary>(named));
        return libraries;
    }
    const QString name = QString::fromLatin1(CommEngineLibraryName);
    // applicationDirPath needs an application object, so this candidate is skipped without one.
    if (QCoreApplication::instance())
        libraries.push_back(std::make_unique<QLibrary>(
            QDir(QCoreApplication::applicationDirPath()).filePath(name)));
    libraries.push_back(std::make_unique<QLibrary>(name));
    libraries.push_back(std::make_unique<QLibrary>(name, CommEngineLibraryVersion));
    return libraries;
}

} // namespace

TCommEngineLibrary::TCommEngineLibrary() = default;

TCommEngineLibrary::~TCommEngineLibrary()
{
    // Engines from CreateEngine must be destroyed before this, since their code lives in the
    // library unloaded here.
    if (m_library && m_library->isLoaded())
        m_library->unload();
}

bool TCommEngineLibrary::Load()
{
    for (auto& library : Candidates()) {
        if (!library->load()) {
            // Each failure overwrites the text, so after a failed Load it describes the last
            // candidate tried.
            m_errorText = library->errorString().toStdString();
            continue;
        }
        m_factory = reinterpret_cast<TGetCommEngine>(library->resolve(GetCommEngineExport));
        if (!m_factory) {
            m_errorText = library->errorString().toStdString();
            library->unload();
            continue;
        }
        m_library = std::move(library);
        m_errorText.clear();
        return true;
    }
    return false;
}

std::unique_ptr<TCommEngine> TCommEngineLibrary::CreateEngine()
{
    if (!m_factory && !Load())
        return nullptr;
    return std::unique_ptr<TCommEngine>(m_factory());
}
