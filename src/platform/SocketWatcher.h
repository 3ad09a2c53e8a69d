#pragma once

#include "platform/EasyOptions.h"
#include "platform/PageFetch.h"

#include <curl/curl.h>

#include <memory>

// Watches the sockets of curl's connections for the multi driver, from the Qt event loop: told
// what curl waits for on each socket, it tells which are ready.
class SocketWatcher
{
public:
    // The multi driver, told of the sockets that are ready.
    class Client
    {
    public:
        // socket is ready for events (CURL_CSELECT_IN, _OUT, _ERR): curl is to act on it.
        virtual void socketReady(curl_socket_t socket, int events) = 0;
        // Every socket found ready at once was told: the ended fetches are to be told now. The
        // watcher may be destroyed from inside.
        virtual void socketsTold() = 0;

    protected:
        ~Client() = default;
    };

    // The watcher of that kind, or the one this platform has where it lacks it.
    static std::unique_ptr<SocketWatcher> make(CurlPageFetch::SocketWatching kind, Client& client);

    virtual ~SocketWatcher() = default;

    // False when no socket can be watched: every fetch fails at once then.
    virtual bool usable() const = 0;
    // What the watcher needs of each easy handle (the functions that open and close its
    // sockets, say).
    virtual void setUp(EasyOptions& easy) = 0;
    // What curl wants to hear of a socket (CURL_POLL_IN, _OUT, _INOUT or _REMOVE), from its
    // socket callback.
    virtual void watch(curl_socket_t socket, int what) = 0;
    // curl has closed its connections: whatever is still watched goes.
    virtual void clear() = 0;
};
