#include "platform/NotifierSocketWatcher.h"

NotifierSocketWatcher::NotifierSocketWatcher(Client& client) : m_client(client) {}

NotifierSocketWatcher::~NotifierSocketWatcher() = default;

void NotifierSocketWatcher::watch(curl_socket_t socket, int what)
{
    if (what == CURL_POLL_REMOVE) {
        const auto found = m_sockets.find(socket);
        if (found == m_sockets.end())
            return;
        retire(found->second.read);
        retire(found->second.write);
        m_sockets.erase(found);
        return;
    }
    Notifiers& notifiers = m_sockets[socket];
    want(notifiers.read, socket, QSocketNotifier::Read,
         what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    want(notifiers.write, socket, QSocketNotifier::Write,
         what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
}

void NotifierSocketWatcher::clear()
{
    m_sockets.clear();
    m_retired.clear();
}

void NotifierSocketWatcher::want(std::unique_ptr<QSocketNotifier>& notifier, curl_socket_t socket,
                                 QSocketNotifier::Type type, bool wanted)
{
    if (!wanted) {
        if (notifier)
            notifier->setEnabled(false);
        return;
    }
    if (notifier) {
        notifier->setEnabled(true);
        return;
    }
    notifier = std::make_unique<QSocketNotifier>(qintptr(socket), type);
    const int events = type == QSocketNotifier::Read ? CURL_CSELECT_IN : CURL_CSELECT_OUT;
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                     [this, socket, events] { ready(socket, events); });
}

void NotifierSocketWatcher::retire(std::unique_ptr<QSocketNotifier>& notifier)
{
    if (!notifier)
        return;
    notifier->setEnabled(false);
    m_retired.push_back(std::move(notifier));
}

void NotifierSocketWatcher::ready(curl_socket_t socket, int events)
{
    // The notifier whose signal this is cannot be among them: it is enabled.
    m_retired.clear();
    m_client.socketReady(socket, events);
    // Last: this watcher may go with the driver from inside.
    m_client.socketsTold();
}
