#pragma once

// Loopback HTTP servers for the link test's benchmarks: each answers "GET /d<ms>" (and
// "/d<ms>/...") after that many milliseconds from a thread of its own, on the servers' cores
// (Bench::Cores), on as many loopback addresses as asked for.
#include "BenchSupport.h"
#include "platform/ConnectionState.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <queue>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Bench {

// Host 1 is 127.0.0.1, host 256 127.0.1.0: all of 127/8 is local on Linux.
inline QHostAddress hostAddress(int host)
{
    return QHostAddress(quint32(0x7f000000 + host));
}

// A TCP socket bound to the host's address and a free port; -1 when it fails.
inline int boundSocket(int host, quint16& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(hostAddress(host).toIPv4Address());
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

inline qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Answers "GET /d<ms>" ms after the request came in, with a small page, and leaves
// "GET /never" hanging, on hosts first to last. It runs in a thread of its own, so its work
// never shows up as a stall of the window's event loop, and the window's stalls never delay
// it. Its sockets and its one timer share an epoll set with nothing else: each answer goes out
// within microseconds of its time, where a timer of an event loop that counts in milliseconds
// fires up to one late, time that would count against the client.
class DelayedServer
{
public:
    ~DelayedServer()
    {
        if (m_thread.joinable()) {
            const quint64 one = 1;
            if (::write(m_stop, &one, sizeof one) == sizeof one)
                m_thread.join();
            else
                m_thread.detach();
        }
        for (const int fd : m_listening)
            ::close(fd);
        for (const auto& [fd, connection] : m_connections)
            ::close(fd);
        for (const int fd : {m_epoll, m_timer, m_stop}) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    // False when one of the addresses could not be listened on. keepAlive: connections stay
    // open after an answer, as HTTP/1.1 servers keep them; otherwise each answer closes its own.
    bool listen(int first, int last, bool keepAlive)
    {
        m_keepAlive = keepAlive;
        const QByteArray body =
            "<HTML><HEAD><TITLE>Welcome</TITLE></HEAD><BODY>Hello</BODY></HTML>";
        m_answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                   QByteArray::number(body.size()) +
                   (keepAlive ? "\r\n\r\n" : "\r\nConnection: close\r\n\r\n") + body;
        m_epoll = epoll_create1(EPOLL_CLOEXEC);
        m_timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        m_stop = eventfd(0, EFD_CLOEXEC);
        if (m_epoll < 0 || m_timer < 0 || m_stop < 0 || !watch(m_timer) || !watch(m_stop))
            return false;
        for (int host = first; host <= last; ++host) {
            quint16 port = 0;
            const int fd = boundSocket(host, port);
            if (fd < 0)
                return false;
            m_listening.insert(fd);
            if (::listen(fd, SOMAXCONN) != 0 || !watch(fd))
                return false;
            ports.append(port);
            // A port that was free a moment ago and is closed again: connecting is refused.
            const int closed = boundSocket(host, port);
            if (closed < 0)
                return false;
            ::close(closed);
            refusedPorts.append(port);
        }
        m_thread = std::thread([this] {
            Cores::get().pinServer();
            run();
        });
        return true;
    }

    // This thread's CPU time so far, in seconds.
    double cpuSeconds()
    {
        clockid_t clock{};
        timespec spent{};
        if (pthread_getcpuclockid(m_thread.native_handle(), &clock) != 0 ||
            clock_gettime(clock, &spent) != 0)
            return 0;
        return double(spent.tv_sec) + double(spent.tv_nsec) / 1e9;
    }

    // The time from when answers were due to when they were sent, in all, and their number.
    qint64 lateNs() const { return m_lateNs.load(std::memory_order_relaxed); }
    // Connections accepted so far.
    qint64 connections() const { return m_accepted.load(std::memory_order_relaxed); }
    qint64 answers() const { return m_answers.load(std::memory_order_relaxed); }

    QList<quint16> ports;
    QList<quint16> refusedPorts;

private:
    struct Connection
    {
        quint64 serial = 0;
        QByteArray buffer;
    };

    struct Due
    {
        qint64 atNs = 0;
        int fd = -1;
        quint64 serial = 0;
        bool operator>(const Due& other) const { return atNs > other.atNs; }
    };

    bool watch(int fd)
    {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        return epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event) == 0;
    }

    void run()
    {
        epoll_event events[64];
        for (;;) {
            const int count = epoll_wait(m_epoll, events, int(std::size(events)), -1);
            if (count < 0 && errno != EINTR)
                return;
            for (int i = 0; i < count; ++i) {
                const int fd = events[i].data.fd;
                if (fd == m_stop)
                    return;
                if (fd == m_timer)
                    answerDue();
                else if (m_listening.contains(fd))
                    accept(fd);
                else
                    read(fd);
            }
            arm();
        }
    }

    void accept(int listening)
    {
        for (;;) {
            const int fd = accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                return;
            const int on = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            if (!watch(fd)) {
                ::close(fd);
                continue;
            }
            m_connections[fd] = Connection{++m_serial, {}};
            m_accepted.fetch_add(1, std::memory_order_relaxed);
        }
    }

    void read(int fd)
    {
        const auto found = m_connections.find(fd);
        if (found == m_connections.end())
            return;
        Connection& connection = found->second;
        char piece[4096];
        for (;;) {
            const ssize_t got = ::recv(fd, piece, sizeof piece, 0);
            if (got > 0) {
                connection.buffer.append(piece, got);
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && errno == EAGAIN)
                break;
            // Closed by the client, or broken.
            drop(fd);
            return;
        }
        const qint64 now = monotonicNs();
        for (qsizetype end; (end = connection.buffer.indexOf("\r\n\r\n")) >= 0;) {
            const QByteArray head = connection.buffer.left(end);
            connection.buffer.remove(0, end + 4);
            const QByteArray path = head.split(' ').value(1);
            // "/d10", or "/d10/anything" for as many links to the same page.
            if (path.startsWith("/d")) {
                qsizetype digits = 2;
                while (digits < path.size() && path[digits] >= '0' && path[digits] <= '9')
                    ++digits;
                const qint64 ms = path.mid(2, digits - 2).toLongLong();
                m_due.push(Due{now + ms * 1'000'000, fd, connection.serial});
            }
        }
    }

    void answerDue()
    {
        quint64 expirations = 0;
        if (::read(m_timer, &expirations, sizeof expirations) < 0 && errno != EAGAIN)
            return;
        const qint64 now = monotonicNs();
        while (!m_due.empty() && m_due.top().atNs <= now) {
            const Due due = m_due.top();
            m_due.pop();
            const auto found = m_connections.find(due.fd);
            if (found == m_connections.end() || found->second.serial != due.serial)
                continue;
            // An answer this small goes out whole, or the connection is of no more use.
            const ssize_t sent =
                ::send(due.fd, m_answer.constData(), size_t(m_answer.size()), MSG_NOSIGNAL);
            m_lateNs.fetch_add(monotonicNs() - due.atNs, std::memory_order_relaxed);
            m_answers.fetch_add(1, std::memory_order_relaxed);
            if (sent != m_answer.size() || !m_keepAlive)
                drop(due.fd);
        }
    }

    // The timer set for the next answer due, or stopped when none is.
    void arm()
    {
        itimerspec when{};
        if (!m_due.empty()) {
            const qint64 at = std::max<qint64>(m_due.top().atNs, 1);
            when.it_value.tv_sec = at / 1'000'000'000;
            when.it_value.tv_nsec = at % 1'000'000'000;
        }
        timerfd_settime(m_timer, TFD_TIMER_ABSTIME, &when, nullptr);
    }

    void drop(int fd)
    {
        epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
        ::close(fd);
        m_connections.erase(fd);
    }

    int m_epoll = -1;
    int m_timer = -1;
    int m_stop = -1;
    std::unordered_set<int> m_listening;
    std::unordered_map<int, Connection> m_connections;
    std::priority_queue<Due, std::vector<Due>, std::greater<>> m_due;
    quint64 m_serial = 0;
    bool m_keepAlive = false;
    // The one answer of every request for a page.
    QByteArray m_answer;
    std::atomic<qint64> m_lateNs = 0;
    std::atomic<qint64> m_answers = 0;
    std::atomic<qint64> m_accepted = 0;
    std::thread m_thread;
};

// The hosts shared out among a few servers, each in its thread: one thread answering all the
// fetches of a run in turn would add its own queue to every answer.
class ServerPool
{
public:
    // Hosts 1 to hosts; false when one could not be listened on.
    bool listen(int hosts, int threads, bool keepAlive = false)
    {
        const int perThread = (hosts + threads - 1) / threads;
        for (int first = 1; first <= hosts; first += perThread) {
            const int last = std::min(hosts, first + perThread - 1);
            auto& server = m_servers.emplace_back(std::make_unique<DelayedServer>());
            if (!server->listen(first, last, keepAlive))
                return false;
            ports += server->ports;
            refusedPorts += server->refusedPorts;
        }
        return true;
    }

    // The servers' threads' CPU time so far, in seconds.
    double cpuSeconds()
    {
        double total = 0;
        for (const auto& server : m_servers)
            total += server->cpuSeconds();
        return total;
    }

    // Connections the servers accepted so far.
    qint64 connections() const
    {
        qint64 total = 0;
        for (const auto& server : m_servers)
            total += server->connections();
        return total;
    }

    // How late the servers' answers went out, on average so far, in milliseconds.
    double meanLatenessMs() const
    {
        qint64 late = 0;
        qint64 answers = 0;
        for (const auto& server : m_servers) {
            late += server->lateNs();
            answers += server->answers();
        }
        return answers == 0 ? 0.0 : double(late) / double(answers) / 1e6;
    }

    QList<quint16> ports;
    QList<quint16> refusedPorts;

private:
    std::vector<std::unique_ptr<DelayedServer>> m_servers;
};

class AlwaysOnline final : public ConnectionState
{
public:
    bool isOnline() override { return true; }
};

inline double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace Bench
