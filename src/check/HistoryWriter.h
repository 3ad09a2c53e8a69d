#pragma once

#include "platform/LinkHistory.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Writes batches of the history of the links on a thread of its own, each in one transaction
// and in the order they were handed over, so that the thread that runs the link test never
// waits for a commit, a sync of the disk or another program's write. A batch that cannot be
// written is dropped; the first error is kept for the caller to see.
class HistoryWriter
{
public:
    // connection: its own, used by the writer's thread alone.
    explicit HistoryWriter(std::unique_ptr<LinkHistory> connection);
    // Writes what was handed over, then ends the thread.
    ~HistoryWriter();
    HistoryWriter(const HistoryWriter&) = delete;
    HistoryWriter& operator=(const HistoryWriter&) = delete;

    void write(std::vector<LinkHistory::Entry> batch);
    // Returns once every batch handed over is written (or dropped).
    void wait();
    // How the writes since the last call went: the first error among them.
    Result<void> takeResult();

private:
    void run();

    std::unique_ptr<LinkHistory> m_connection;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<LinkHistory::Entry>> m_queue;
    bool m_writing = false;
    bool m_stopping = false;
    Result<void> m_result;
    std::thread m_thread;
};
