#pragma once

#include "platform/SocketWatcher.h"

#include <QSocketNotifier>

#include <memory>
#include <unordered_map>
#include <vector>

// curl's sockets each watched by socket notifiers of their own, one for reading and one for
// writing: what the event loop of every platform offers, with nothing of the platform's own.
class NotifierSocketWatcher final : public SocketWatcher
{
public:
    explicit NotifierSocketWatcher(Client& client);
    ~NotifierSocketWatcher() override;

    bool usable() const override { return true; }
    void setUp(EasyOptions&) override {}
    void watch(curl_socket_t socket, int what) override;
    void clear() override;

private:
    // The notifier of socket for type, made or enabled when wanted, disabled otherwise.
    void want(std::unique_ptr<QSocketNotifier>& notifier, curl_socket_t socket,
              QSocketNotifier::Type type, bool wanted);
    void retire(std::unique_ptr<QSocketNotifier>& notifier);
    void ready(curl_socket_t socket, int events);

    Client& m_client;
    struct Notifiers
    {
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
    };
    std::unordered_map<curl_socket_t, Notifiers> m_sockets;
    // Notifiers of sockets curl no longer watches, disabled: curl lets go of a socket from
    // inside that socket's own signal, so its notifiers are deleted at the next signal.
    std::vector<std::unique_ptr<QSocketNotifier>> m_retired;
};
