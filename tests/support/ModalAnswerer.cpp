/*
 * Polls from a 5 ms timer for the active modal window and hands it to the first queued answer. The
 * timer fires inside the modal window's own event loop, so an answer runs while the code that
 * opened the window is still blocked there. m_lastAnswered and the event filter keep one showing
 * from taking two answers: poll() passes that window by until its hiding is seen.
 */
#include "support/ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>

namespace {
constexpr qint64 unexpectedGraceMs = 3000;
} // namespace

ModalAnswerer::ModalAnswerer()
{
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    m_timer.start();
}

ModalAnswerer::~ModalAnswerer() = default;

void ModalAnswerer::expect(Answer answer)
{
    m_answers.push_back(std::move(answer));
}

void ModalAnswerer::expectMessage()
{
    expect([this](QWidget* modal) { answerMessage(modal); });
}

void ModalAnswerer::answerMessage(QWidget* modal)
{
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) {
        messages.append(QStringLiteral("not a message box: ") + modal->objectName());
        modal->close();
        return;
    }
    messages.append(box->windowTitle() + u'|' + box->text());
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
        ok->click();
    } else {
        QTest::qFail("a message box without OK", __FILE__, __LINE__);
        box->close();
    }
}

void ModalAnswerer::expectQuestion(bool yes)
{
    // yes is captured by value because the answer runs long after this call has returned.
    expect([this, yes](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QAbstractButton* answer =
            box ? box->button(yes ? QMessageBox::Yes : QMessageBox::No) : nullptr;
        if (!answer) {
            messages.append(QStringLiteral("not a question: ") + modal->objectName());
            QTest::qFail("not a Yes/No message box", __FILE__, __LINE__);
            modal->close();
            return;
        }
        // Recorded before the click, which may close the box.
        messages.append(box->windowTitle() + u'|' + box->text());
        answer->click();
    });
}

void ModalAnswerer::expectButton(const QString& nameOrText)
{
    expect([nameOrText](QWidget* modal) { clickButton(modal, nameOrText); });
}

void ModalAnswerer::clickButton(QWidget* modal, const QString& nameOrText)
{
    const auto buttons = modal->findChildren<QAbstractButton*>();
    for (QAbstractButton* button : buttons) {
        // The match is exact, so an ampersand marking a mnemonic counts as part of the text. The
        // first matching button wins.
        if (button->objectName() == nameOrText || button->text() == nameOrText) {
            button->click();
            return;
        }
    }
    qWarning("no button %s in %s", qPrintable(nameOrText), qPrintable(modal->objectName()));
    modal->close();
}

void ModalAnswerer::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    // The clock restarts whenever the active modal window changes. A destroyed window clears the
    // QPointer, so a new one at the same address counts as new.
    if (modal != m_seen) {
        m_seen = modal;
        m_seenFor.start();
    }
    // A window that was answered stays active for a moment while it closes; it is answered
    // again only once it has been hidden and shown anew (a reused dialog).
    if (!modal || modal == m_lastAnswered)
        return;
    if (m_answers.empty()) {
        // Nobody expected this window. After a grace period (the test may be about to queue
        // its answer) it is closed and the test fails, rather than hanging in it.
        if (m_seenFor.elapsed() < unexpectedGraceMs)
            return;
        m_lastAnswered = modal;
        modal->installEventFilter(this);
        QTest::qFail(qPrintable(QStringLiteral("an unexpected modal window: %1 \"%2\"")
                                    .arg(modal->objectName(), modal->windowTitle())),
                     __FILE__, __LINE__);
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        return;
    }
    // Marked, and its answer taken off the queue, before the answer runs: an answer may spin an
    // event loop in which poll() fires again.
    m_lastAnswered = modal;
    modal->installEventFilter(this);
    Answer answer = std::move(m_answers.front());
    m_answers.pop_front();
    // The answer may delete the window; guard is then null and the check below is skipped.
    QPointer<QWidget> guard(modal);
    answer(modal);
    // A check that failed inside the answer must not leave the test waiting in the window.
    if (QTest::currentTestFailed() && guard && guard->isVisible()) {
        if (auto* dialog = qobject_cast<QDialog*>(guard.data()))
            dialog->reject();
        else
            guard->close();
    }
}

bool ModalAnswerer::eventFilter(QObject* watched, QEvent* event)
{
    // Once hidden, the window may be answered again when it is next shown. One destroyed instead
    // clears m_lastAnswered by itself.
    if (event->type() == QEvent::Hide && watched == m_lastAnswered) {
        watched->removeEventFilter(this);
        m_lastAnswered = nullptr;
    }
    return QObject::eventFilter(watched, event);
}

// QFAIL leaves only this function, so the first window found is the one reported and the caller
// runs on.
void verifyNoWindowLeft(const QList<QWidget*>& allowed)
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->isVisible() && !allowed.contains(window))
            QFAIL(qPrintable(QStringLiteral("window left open: %1 \"%2\"")
                                 .arg(window->objectName(), window->windowTitle())));
    }
}
