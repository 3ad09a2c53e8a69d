#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>

class QWidget;

// Answers the modal windows a test expects, in order: each queued answer runs once, on the
// next modal window that becomes active, from a timer, while the code under test waits in
// that window's event loop. A modal window nobody expected fails the test and is closed.
class ModalAnswerer final : public QObject
{
    Q_OBJECT

public:
    using Answer = std::function<void(QWidget* modal)>;

    ModalAnswerer();
    ~ModalAnswerer() override;

    void expect(Answer answer);
    // Presses OK on a message box and remembers its title and text.
    void expectMessage();
    // The same, for an answer that meets the message box itself.
    void answerMessage(QWidget* modal);
    // Answers a Yes/No message box and remembers its title and text, as expectMessage does.
    void expectQuestion(bool yes);
    // Clicks the push button with this object name or text.
    void expectButton(const QString& nameOrText);

    int pending() const { return int(m_answers.size()); }
    // Title and text of each message box answered by expectMessage, "title|text".
    QStringList messages;

    static void clickButton(QWidget* modal, const QString& nameOrText);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void poll();

    QTimer m_timer;
    std::deque<Answer> m_answers;
    QPointer<QWidget> m_lastAnswered;
    // The modal window seen at the last poll, and since when.
    QPointer<QWidget> m_seen;
    QElapsedTimer m_seenFor;
};

// Fails the running test when a top-level window other than those allowed is still visible.
void verifyNoWindowLeft(const QList<QWidget*>& allowed = {});
