/*
 * Routes are kept in insertion order, and Find scans them in turn. The pointer it returns points
 * into the vector, so a later Add or Clear can invalidate it.
 */
#include "zarnmessageroutes.h"

void TZARNMessageRouteCollection::Add(
    const std::string& Trigger, int ApplicationType, int ConnectionID, bool Scrambled)
{
    m_items.push_back({ ConnectionID, ApplicationType, Trigger, Scrambled });
}

const TZARNMessageRouteItem* TZARNMessageRouteCollection::Find(
    const std::string& Trigger, int ApplicationType) const
{
    for (const auto& item : m_items)
        if (item.ApplicationType == ApplicationType && item.Trigger == Trigger)
            return &item;
    return nullptr;
}
