/*
 * Hashes on a second thread while the caller copies pieces into a ring. m_given and m_hashed are
 * running byte totals, not ring offsets: Update alone advances the first and the thread alone the
 * second, their difference is what waits unhashed, and each total modulo the ring size is its
 * position. The mutex only pairs with the two condition variables so that neither side misses a
 * wake-up. Finish ends and joins the thread before taking the digest from m_hasher, which the
 * thread uses alone while it runs.
 */
#include "platform/ThreadedSha256.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace platform {

// The ring exists before the thread starts; if the thread cannot start, m_thread stays unjoinable
// and Update hashes on the caller.
CThreadedSha256::CThreadedSha256() : m_ring(new unsigned char[kRingSize]) {
    try {
        m_thread = std::thread([this] { HashBehind(); });
    } catch (const std::system_error&) {
        // Hashed as given instead.
    }
}

CThreadedSha256::~CThreadedSha256() { EndThread(); }

void CThreadedSha256::EndThread() {
    if (!m_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bEnd = true;
    }
    m_more.notify_one();
    m_thread.join();
}

void CThreadedSha256::Update(const void* bytes, size_t count) {
    // Pieces after Finish are dropped.
    if (m_bFinished) return;
    if (!m_thread.joinable()) return m_hasher.Update(bytes, count);
    const unsigned char* piece = static_cast<const unsigned char*>(bytes);
    while (count > 0) {
        const uint64_t given = m_given.load(std::memory_order_relaxed);
        // Free room is the ring minus the unhashed bytes: with 1,100,000 given and 100,000 hashed,
        // 1,000,000 wait and 48,576 of 1,048,576 are free.
        const uint64_t free = kRingSize - (given - m_hashed.load(std::memory_order_acquire));
        if (free == 0) {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Woken once the thread has hashed anything more, which frees room; the loop then
            // recomputes the free space.
            m_room.wait(lock, [this, given] { return m_hashed.load(std::memory_order_acquire) != given - kRingSize; });
            continue;
        }
        const size_t offset = static_cast<size_t>(given % kRingSize);
        // A piece stops at the ring's end: at offset 1,040,000 at most 8,576 bytes are copied, and
        // the rest goes on at offset 0 in the next pass.
        const size_t n = static_cast<size_t>(std::min<uint64_t>({count, free, kRingSize - offset}));
        std::memcpy(m_ring.get() + offset, piece, n);
        m_given.store(given + n, std::memory_order_release);
        piece += n;
        count -= n;
        // The thread is woken only when a further 64 KiB have been given since the last wake.
        if (given + n - m_signalled >= kBatch) {
            m_signalled = given + n;
            // Taken once, so that a thread about to wait sees the new count or is woken.
            { std::lock_guard<std::mutex> lock(m_mutex); }
            m_more.notify_one();
        }
    }
}

void CThreadedSha256::HashBehind() {
    uint64_t hashed = 0;
    for (;;) {
        uint64_t given = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Sleeps until a whole batch waits or the end is asked for; a shorter rest is hashed
            // only at the end.
            m_more.wait(lock, [&] { return m_bEnd || m_given.load(std::memory_order_acquire) - hashed >= kBatch; });
            given = m_given.load(std::memory_order_acquire);
            // Returns only when everything given has been hashed, so Finish's digest covers all of
            // it.
            if (given == hashed && m_bEnd) return;
        }
        while (hashed < given) {
            const size_t offset = static_cast<size_t>(hashed % kRingSize);
            // Chunks of at most 256 KiB, each made visible as room before the next, so a waiting
            // Update resumes soon.
            const size_t n = static_cast<size_t>(std::min<uint64_t>({given - hashed, kRingSize - offset, 4 * kBatch}));
            m_hasher.Update(m_ring.get() + offset, n);
            hashed += n;
            m_hashed.store(hashed, std::memory_order_release);
            { std::lock_guard<std::mutex> lock(m_mutex); }
            m_room.notify_one();
        }
    }
}

std::optional<Sha256Digest> CThreadedSha256::Finish() {
    if (m_bFinished) return std::nullopt;
    m_bFinished = true;
    // Joining first guarantees all given bytes are hashed and m_hasher is no longer touched by the
    // thread.
    EndThread();
    return m_hasher.Finish();
}

}  // namespace platform
