/*
 * Each block has a header in front of its data holding its size and two links: one for the free
 * list, kept in release order, and one for the list of every allocation. Take reuses the smallest
 * suitable free block before allocating. Release appends to the free tail. FreeAll frees
 * everything at once, so no block goes back to the system on its own.
 */
#include "deAudioPool.h"

#include "deACMErrors.h"

#include <new>

// Aligning the header keeps the data placed right after it at the maximal alignment.
struct alignas(std::max_align_t) TdeAudioPool::Block {
    std::size_t Size;
    Block* NextFree;
    Block* NextAll;
};

TdeAudioPool::Block* TdeAudioPool::BlockOf(const void* Data)
{
    return reinterpret_cast<Block*>(static_cast<char*>(const_cast<void*>(Data)) - sizeof(Block));
}

std::size_t TdeAudioPool::SizeOf(const void* Block)
{
    return BlockOf(Block)->Size;
}

TdeAudioPool::Block* TdeAudioPool::TakeFree(std::size_t Size)
{
    Block* best = nullptr;
    Block* bestPrevious = nullptr;
    Block* previous = nullptr;
    for (Block* b = m_free; b; previous = b, b = b->NextFree) {
        // An exact size ends the search at once.
        if (b->Size == Size) {
            best = b;
            bestPrevious = previous;
            break;
        }
        // A larger block fits only when the excess is less than the request. Example: a request of
        // 100 accepts 150 but not 200.
        const bool fits = b->Size > Size && b->Size - Size < Size;
        if (fits && (!best || b->Size < best->Size)) {
            best = b;
            bestPrevious = previous;
        }
    }
    if (!best)
        return nullptr;
    (bestPrevious ? bestPrevious->NextFree : m_free) = best->NextFree;
    // The tail is kept correct when the last free block is taken.
    if (m_freeTail == best)
        m_freeTail = bestPrevious;
    best->NextFree = nullptr;
    return best;
}

void* TdeAudioPool::Take(std::size_t Size)
{
    Block* b = TakeFree(Size);
    if (!b) {
        // The nothrow form turns a failed allocation into the pool's own error.
        void* memory = ::operator new(sizeof(Block) + Size, std::nothrow);
        if (!memory)
            throw EACMAudioOutError("Cannot allocate global memory.");
        b = new (memory) Block { Size, nullptr, m_all };
        m_all = b;
        ++m_allocated;
    }
    // The data begins right after the header.
    return reinterpret_cast<char*>(b) + sizeof(Block);
}

void TdeAudioPool::Release(void* Data)
{
    if (!Data)
        return;
    Block* b = BlockOf(Data);
    // A released block is appended at the tail, while TakeFree scans from the head.
    b->NextFree = nullptr;
    (m_freeTail ? m_freeTail->NextFree : m_free) = b;
    m_freeTail = b;
}

void TdeAudioPool::FreeAll()
{
    for (Block* b = m_all; b;) {
        Block* next = b->NextAll;
        ::operator delete(b);
        b = next;
    }
    m_all = m_free = m_freeTail = nullptr;
    m_allocated = 0;
}
