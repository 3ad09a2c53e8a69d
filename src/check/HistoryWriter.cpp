#include "check/HistoryWriter.h"

HistoryWriter::HistoryWriter(std::unique_ptr<LinkHistory> connection)
    : m_connection(std::move(connection)), m_thread([this] { run(); })
{
}

HistoryWriter::~HistoryWriter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void HistoryWriter::write(std::vector<LinkHistory::Entry> batch)
{
    if (batch.empty())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(batch));
    }
    m_changed.notify_all();
}

void HistoryWriter::wait()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_queue.empty() && !m_writing; });
}

Result<void> HistoryWriter::takeResult()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_result, Result<void>());
}

void HistoryWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty())
            return;
        std::vector<LinkHistory::Entry> batch = std::move(m_queue.front());
        m_queue.pop_front();
        m_writing = true;
        lock.unlock();
        Result<void> written = m_connection->write(batch);
        batch.clear();
        lock.lock();
        m_writing = false;
        if (!written && m_result)
            m_result = std::move(written);
        m_changed.notify_all();
    }
}
