#pragma once

#include "platform/EasyOptions.h"
#include "platform/PageFetch.h"
#include "platform/RedirectTrail.h"
#include "platform/ResponseHead.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QUrl>

#include <curl/curl.h>

#include <memory>
#include <optional>

class CurlMulti;

// One fetch on curl, by the rules of a link test: a bounded response head, a body handed
// over piece by piece up to a byte cap counted on the decoded bytes, the redirects followed
// here (RedirectTrail), a time-out for silence and one deadline over all the redirects. curl
// says how each request ended; the fetch ends here, in one place.
class CurlTransfer final : public PageFetch::Transfer
{
public:
    CurlTransfer(std::shared_ptr<CurlMulti> multi, const PageFetch::Options& options,
                 PageFetch::Piece piece, PageFetch::Done done);
    ~CurlTransfer() override;

    // address: an http or https address in its encoded form.
    void fetch(const QString& address);
    // address is no web address: the fetch fails soon.
    void notWebAddress(const QString& address);
    // Fails from the event loop, as a real fetch would.
    void failSoon(PageFetch::Failure why, const QString& detail = QString());
    // curl is done with the request: a page, a redirect to follow, or a failure.
    void finished(CURLcode code);
    // The time-outs: nothing received for the time-out, or the deadline over the whole fetch.
    void checkTime();

private:
    // The address being asked for, parsed only when its parts are needed: most fetches are
    // never redirected and go through no proxy.
    const QUrl& url();
    // Why a request could not be asked for.
    struct Refusal
    {
        PageFetch::Failure why = PageFetch::Failure::Network;
        QString detail;
    };
    // Sets up and attaches the request for the address; why not, when it cannot be asked for.
    std::optional<Refusal> request();
    static size_t onHead(char* data, size_t, size_t size, void* self);
    static size_t onBody(char* data, size_t, size_t size, void* self);
    // Why an answer of the proxy's (to a plain request, or to the CONNECT of a tunnel) is its
    // own and not the page's, in words; empty when the proxy passed on the page's answer. error:
    // what its header fields say of its error.
    QString proxysOwnAnswer(int status, const QByteArray& error) const;
    // The user name and password the proxy's address carries ("user:password"), as written.
    QByteArray proxyCredentials() const;
    // curl's words, which may quote the proxy's address, without its credentials.
    QString withoutCredentials(QString text) const;
    // What the request's answer came over, once it began: whether it multiplexes, for the
    // fetch and for the next requests to its origin.
    void takeProtocol();
    void redirect();
    void timedOut(int limitMs);
    void fail(PageFetch::Failure why, const QString& detail = QString());
    // Where every fetch ends: its handle out of curl, then Done.
    void end(PageFetch::Outcome outcome);
    void drop();

    // The fetch's log: each request as it goes out, and what came back (curl's times and its
    // words are gone with the next request on the handle).
    void logRequest(const QByteArray& address);
    void logAnswer();
    void logEnd(PageFetch::Outcome outcome) const;

    std::shared_ptr<CurlMulti> m_multi;
    PageFetch::Options m_options;
    PageFetch::Piece m_piece;
    PageFetch::Done m_done;
    // Receives the timer of a failure reported later; destroying it with the transfer cuts it
    // off.
    std::unique_ptr<QObject> m_receiver;
    QElapsedTimer m_clock;
    qint64 m_lastActivity = 0;
    CURL* m_easy = nullptr;
    char m_error[CURL_ERROR_SIZE] = {};
    // curl refused an option: the handle goes back with its options cleared, as it holds
    // fewer of them than a handle set up for another fetch would.
    bool m_refused = false;
    QByteArray m_proxy;
    // Of an https request: "https://host:port" as the address names it; empty for http.
    QByteArray m_origin;
    // Every request so far was answered over a connection that multiplexes; the request's
    // answer was looked at for it.
    bool m_multiplexed = true;
    bool m_protocolTaken = false;

    // The address being asked for, encoded, and the same parsed once it was needed.
    QString m_address;
    std::optional<QUrl> m_url;
    RedirectTrail m_trail;

    // Of the response being read.
    ResponseHead m_head;
    // Body bytes arrived: the head is done, whatever it said.
    bool m_bodyBegun = false;
    qint64 m_redirectBody = 0;
    PageFetch::Failure m_headFailure = PageFetch::Failure::None;
    // Body bytes handed over, and whether that was all that was wanted.
    qint64 m_read = 0;
    bool m_enough = false;

    PageFetch::Result m_result;

    // Of the log: the fetch's number, the requests curl took, whether an address was told and
    // the last request's answer, and whether the page was judged at the deadline.
    quint64 m_number = 0;
    int m_requests = 0;
    bool m_addressTold = false;
    bool m_answerTold = true;
    bool m_atDeadline = false;
};
