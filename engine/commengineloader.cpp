#include "commengineloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace {

QStringList CandidateFiles()
{
    const QString named = qEnvironmentVariable(CommEngineEnvVariable);
    if (!named.isEmpty())
        return {named};
    QStringList files;
    if (QCoreApplication::instance())
        files << QDir(QCoreApplication::applicationDirPath()).filePath(CommEngineLibraryName);
    files << QString::fromLatin1(CommEngineLibraryName);
    return files;
}

}  // namespace

TCommEngineLibrary::TCommEngineLibrary() = default;

TCommEngineLibrary::~TCommEngineLibrary()
{
    if (m_library && m_library->isLoaded())
        m_library->unload();
}

bool TCommEngineLibrary::Load()
{
    for (const QString& file : CandidateFiles()) {
        auto library = std::make_unique<QLibrary>(file);
        if (!library->load()) {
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
