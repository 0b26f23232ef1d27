#pragma once

// The devices' block pool: a free block is given out again for a request of the same
// size, or of a slightly smaller one, before anything is allocated. Blocks keep the
// platform's maximal alignment.

#include <cstddef>

class TdeAudioPool {
public:
    TdeAudioPool() = default;
    ~TdeAudioPool() { FreeAll(); }
    TdeAudioPool(const TdeAudioPool&) = delete;
    TdeAudioPool& operator=(const TdeAudioPool&) = delete;

    // Throws EACMAudioOutError when memory runs out.
    void* Take(std::size_t Size);
    void Release(void* Block);
    // Frees every block the pool allocated.
    void FreeAll();

    std::size_t AllocatedCount() const { return m_allocated; }
    static std::size_t SizeOf(const void* Block);

private:
    struct Block;
    static Block* BlockOf(const void* Data);
    Block* TakeFree(std::size_t Size);

    Block* m_free = nullptr;
    Block* m_freeTail = nullptr;
    Block* m_all = nullptr;
    std::size_t m_allocated = 0;
};
