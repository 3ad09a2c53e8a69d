#include "platform/SocketWatcher.h"

#include "platform/EpollSocketWatcher.h"
#include "platform/NotifierSocketWatcher.h"

std::unique_ptr<SocketWatcher> SocketWatcher::make(CurlPageFetch::SocketWatching kind,
                                                   Client& client)
{
#ifdef Q_OS_LINUX
    if (kind == CurlPageFetch::SocketWatching::EpollSet)
        return std::make_unique<EpollSocketWatcher>(client);
#else
    Q_UNUSED(kind);
#endif
    return std::make_unique<NotifierSocketWatcher>(client);
}
