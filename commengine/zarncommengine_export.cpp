/*
 * Exports a C entry point that creates the engine, or returns null.
 */
#include "zarncommengine.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT TCommEngine* GetCommEngine() noexcept
{
    try {
        return new TZARNCommEngine;
    } catch (...) {
        return nullptr;
    }
}
