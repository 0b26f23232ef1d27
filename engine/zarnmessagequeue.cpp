/*
 * Queues copies of messages with their repeat count reset to zero; items flagged Deleted stay
 * until RemoveDeleted erases them.
 */
#include "zarnmessagequeue.h"

void TZARNMessageQueue::Add(const TZARNMessage& Message)
{
    TZARNMessageQueueItem item { Message, false };
    item.Message.RouteInformation.RepeatCount = 0;
    m_items.push_back(std::move(item));
}

void TZARNMessageQueue::RemoveDeleted()
{
    std::erase_if(m_items, [](const TZARNMessageQueueItem& item) { return item.Deleted; });
}
