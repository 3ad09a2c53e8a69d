#pragma once

#include "platform/SocketWatcher.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

class QSocketNotifier;

// curl's sockets in one epoll set (Linux only), which the event loop watches through a single
// socket notifier. Watching a socket is then one system call, where a notifier of its own per
// socket would rebuild the loop's poll list and wake it for every change. The connections are
// opened and closed here, so that the set knows of each socket that goes.
class EpollSocketWatcher final : public SocketWatcher
{
public:
    explicit EpollSocketWatcher(Client& client);
    ~EpollSocketWatcher() override;

    bool usable() const override { return m_epoll >= 0; }
    void setUp(EasyOptions& easy) override;
    void watch(curl_socket_t fd, int what) override;
    void clear() override;

private:
    // Out of the set (one the set holds unknown to it too), and forgotten when it closes or is
    // not one of the connections opened here.
    void unwatch(curl_socket_t fd, bool closing = false);
    static curl_socket_t onOpen(void* self, curlsocktype purpose, curl_sockaddr* address);
    static int onClose(void* self, curl_socket_t fd);
    // Sockets of the set are ready: each that curl waits for is handed to it. A kept
    // connection that stirs (its server closed it) leaves the set; curl finds it closed when
    // it looks at it again.
    void ready();

    Client& m_client;
    struct Watched
    {
        // The events curl waits for, and those the set reports.
        std::uint32_t wanted = 0;
        std::uint32_t inSet = 0;
        // A connection opened here: its closing is seen here too.
        bool ours = false;
    };
    std::unordered_map<curl_socket_t, Watched> m_watched;
    int m_epoll = -1;
    std::unique_ptr<QSocketNotifier> m_ready;
};
