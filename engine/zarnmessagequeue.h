#pragma once

// Reliable unicast messages waiting for their repeats.

#include "zarnmessage.h"

#include <vector>

struct TZARNMessageQueueItem {
    TZARNMessage Message;
    bool Deleted = false;
};

class TZARNMessageQueue {
public:
    // Copies Message with RepeatCount 0.
    void Add(const TZARNMessage& Message);
    void RemoveDeleted();

    int Count() const { return static_cast<int>(m_items.size()); }
    TZARNMessageQueueItem& Item(int Index) { return m_items[static_cast<std::size_t>(Index)]; }

private:
    std::vector<TZARNMessageQueueItem> m_items;
};
