#pragma once

// The route table: which connection carries a trigger to a kind of peer.

#include <string>
#include <vector>

struct TZARNMessageRouteItem {
    int ConnectionID = -1;
    int ApplicationType = -1;
    std::string Trigger;
    bool Scrambled = false;
};

class TZARNMessageRouteCollection {
public:
    void Add(const std::string& Trigger, int ApplicationType, int ConnectionID, bool Scrambled);
    // The first route added for the trigger (case-sensitive) and application type.
    const TZARNMessageRouteItem* Find(const std::string& Trigger, int ApplicationType) const;
    void Clear() { m_items.clear(); }

    int Count() const { return static_cast<int>(m_items.size()); }
    const TZARNMessageRouteItem& Item(int Index) const
    {
        return m_items[static_cast<std::size_t>(Index)];
    }

private:
    std::vector<TZARNMessageRouteItem> m_items;
};
