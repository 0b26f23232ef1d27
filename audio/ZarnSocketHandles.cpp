/*
 * Owns each binding through a unique_ptr, so references returned by Add and operator[] stay valid
 * while the vector grows. Copying rebuilds every binding through Add and AssignSettings, so a copy
 * holds settings but no open sockets.
 */
#include "ZarnSocketHandles.h"

#include "ZarnSocketHandle.h"

TZarnSocketHandles::TZarnSocketHandles() = default;

TZarnSocketHandles::~TZarnSocketHandles() = default;

TZarnSocketHandles::TZarnSocketHandles(const TZarnSocketHandles& Source)
{
    *this = Source;
}

TZarnSocketHandles& TZarnSocketHandles::operator=(const TZarnSocketHandles& Source)
{
    if (this == &Source)
        return *this;
    m_defaultPort = Source.m_defaultPort;
    m_items.clear();
    // Add first sets DefaultPort; AssignSettings then overwrites that port with the source
    // binding's own.
    for (const auto& item : Source.m_items)
        Add().AssignSettings(*item);
    return *this;
}

TZarnSocketHandle& TZarnSocketHandles::Add()
{
    auto& item = m_items.emplace_back(std::make_unique<TZarnSocketHandle>());
    item->SetPort(m_defaultPort);
    return *item;
}

void TZarnSocketHandles::Delete(int Index)
{
    m_items.erase(m_items.begin() + Index);
}

void TZarnSocketHandles::Clear()
{
    m_items.clear();
}

TZarnSocketHandle* TZarnSocketHandles::BySocket(udpsocket::TSocketHandle Socket) const
{
    for (const auto& item : m_items) {
        if (item->Socket() == Socket)
            return item.get();
    }
    return nullptr;
}
