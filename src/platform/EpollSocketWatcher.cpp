#include "platform/EpollSocketWatcher.h"

#ifdef Q_OS_LINUX

#include <QSocketNotifier>

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

EpollSocketWatcher::EpollSocketWatcher(Client& client) : m_client(client)
{
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    if (m_epoll >= 0) {
        m_ready = std::make_unique<QSocketNotifier>(qintptr(m_epoll), QSocketNotifier::Read);
        QObject::connect(m_ready.get(), &QSocketNotifier::activated, m_ready.get(),
                         [this] { ready(); });
    }
}

EpollSocketWatcher::~EpollSocketWatcher()
{
    m_ready.reset();
    if (m_epoll >= 0)
        ::close(m_epoll);
}

void EpollSocketWatcher::setUp(EasyOptions& easy)
{
    easy.set(CURLOPT_OPENSOCKETFUNCTION, &EpollSocketWatcher::onOpen);
    easy.set(CURLOPT_OPENSOCKETDATA, static_cast<void*>(this));
    easy.set(CURLOPT_CLOSESOCKETFUNCTION, &EpollSocketWatcher::onClose);
    easy.set(CURLOPT_CLOSESOCKETDATA, static_cast<void*>(this));
}

void EpollSocketWatcher::watch(curl_socket_t fd, int what)
{
    Watched& watched = m_watched[fd];
    if (what == CURL_POLL_REMOVE) {
        watched.wanted = 0;
        // A connection curl keeps for a later fetch stays in the set, unwatched: the next
        // fetch on it then costs no change of the set. A socket of curl's own is taken out
        // now, as it may be closed without a word.
        if (!watched.ours)
            unwatch(fd);
        return;
    }
    watched.wanted = 0;
    if (what == CURL_POLL_IN || what == CURL_POLL_INOUT)
        watched.wanted |= EPOLLIN;
    if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT)
        watched.wanted |= EPOLLOUT;
    if (watched.inSet == watched.wanted)
        return;
    epoll_event event{};
    event.events = watched.wanted;
    event.data.fd = fd;
    const bool known = watched.inSet != 0;
    int done = epoll_ctl(m_epoll, known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &event);
    if (done != 0 && errno == (known ? ENOENT : EEXIST))
        done = epoll_ctl(m_epoll, known ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &event);
    // A socket that cannot be watched is never reported ready: its fetch ends at its time-out,
    // as on a network that went silent.
    watched.inSet = done == 0 ? watched.wanted : 0;
}

void EpollSocketWatcher::clear()
{
    for (const auto& [fd, watched] : m_watched) {
        if (watched.inSet != 0)
            epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
    }
    m_watched.clear();
}

void EpollSocketWatcher::unwatch(curl_socket_t fd, bool closing)
{
    const auto found = m_watched.find(fd);
    if (found == m_watched.end() || found->second.inSet != 0)
        epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
    if (found == m_watched.end())
        return;
    found->second.inSet = 0;
    if (closing || !found->second.ours)
        m_watched.erase(found);
}

curl_socket_t EpollSocketWatcher::onOpen(void* self, curlsocktype purpose, curl_sockaddr* address)
{
    if (purpose != CURLSOCKTYPE_IPCXN)
        return CURL_SOCKET_BAD;
    const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (fd < 0)
        return CURL_SOCKET_BAD;
    Watched& watched = static_cast<EpollSocketWatcher*>(self)->m_watched[fd];
    watched = Watched{};
    watched.ours = true;
    return fd;
}

int EpollSocketWatcher::onClose(void* self, curl_socket_t fd)
{
    static_cast<EpollSocketWatcher*>(self)->unwatch(fd, true);
    return ::close(fd);
}

void EpollSocketWatcher::ready()
{
    epoll_event events[256];
    const int count = epoll_wait(m_epoll, events, int(std::size(events)), 0);
    for (int i = 0; i < count; ++i) {
        const curl_socket_t fd = events[i].data.fd;
        const auto found = m_watched.find(fd);
        // Nothing may stay in the set unasked for: the notifier would fire on and on.
        if (found == m_watched.end() || found->second.wanted == 0) {
            unwatch(fd);
            continue;
        }
        const std::uint32_t e = events[i].events;
        int flags = 0;
        if (e & (EPOLLIN | EPOLLHUP | EPOLLRDHUP))
            flags |= CURL_CSELECT_IN;
        if (e & EPOLLOUT)
            flags |= CURL_CSELECT_OUT;
        if (e & EPOLLERR)
            flags |= CURL_CSELECT_ERR;
        m_client.socketReady(fd, flags);
    }
    // Last: this watcher may go with the driver from inside.
    m_client.socketsTold();
}

#endif
