#pragma once
// SHA-256 of bytes that arrive in pieces, computed on a thread of its own while
// the caller goes on: each piece is copied into a ring that the thread hashes
// close behind, so that a download is hashed as it arrives at the cost of a
// copy, and its digest is ready a moment after the last piece. Where no thread
// can be started, the pieces are hashed as they are given.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/Sha256.h"

namespace platform {

class CThreadedSha256 {
public:
    CThreadedSha256();
    // Lets the thread end; a digest not taken is dropped.
    ~CThreadedSha256();
    CThreadedSha256(const CThreadedSha256&) = delete;
    CThreadedSha256& operator=(const CThreadedSha256&) = delete;

    // Waits only while the ring is full, that is while the thread is a whole
    // ring behind.
    void Update(const void* bytes, size_t count);
    // Waits until everything given is hashed: the digest of it all, or nothing
    // when libcrypto failed. Once; later pieces are not hashed.
    std::optional<Sha256Digest> Finish();

private:
    void HashBehind();
    void EndThread();

    // Small enough to stay in the processor's cache between the copy and the hash.
    static constexpr size_t kRingSize = size_t{1} << 20;
    // The thread is woken for this much at least, and hashes at most this much
    // before it makes room, so that neither side waits long for the other.
    static constexpr size_t kBatch = size_t{1} << 16;

    std::unique_ptr<unsigned char[]> m_ring;
    std::atomic<uint64_t> m_given{0};   // written by Update only
    std::atomic<uint64_t> m_hashed{0};  // written by the thread only
    uint64_t m_signalled = 0;           // m_given when the thread was last woken
    std::mutex m_mutex;
    std::condition_variable m_more;  // given bytes, or the end, for the thread
    std::condition_variable m_room;  // room in the ring, for Update
    bool m_bEnd = false;             // under m_mutex
    bool m_bFinished = false;
    CSha256 m_hasher;  // the thread's while it runs
    std::thread m_thread;
};

}  // namespace platform
