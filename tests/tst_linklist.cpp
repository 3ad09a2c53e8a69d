// The link list: selecting shows the description and copies the link, double-clicking opens
// it (as mail in the mail catalogue, never anything but a web or mail address), and the
// number column stays beside the link list however it is scrolled.
#include "catalogue/OpenCatalogue.h"
#include "support/MainWindowFixture.h"
#include "support/TestMain.h"
#include "ui/main/frmZelmora.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <memory>

namespace {

QStringList catalogue(const QString& title, const QStringList& entries)
{
    return QStringList{title} + entries;
}

const QStringList threeEntries =
    catalogue(QStringLiteral("Три ссылки"),
              {QStringLiteral("http://a.example.ru/"), QStringLiteral("Первое описание"),
               QStringLiteral("http://b.example.ru/"), QStringLiteral("..."),
               // The last link has no description line.
               QStringLiteral("http://c.example.ru/")});

QStringList longCatalogue(int entries)
{
    QStringList lines{QStringLiteral("Длинный каталог")};
    for (int i = 1; i <= entries; ++i)
        lines << QStringLiteral("http://site%1.example.ru/").arg(i)
              << QStringLiteral("Сайт %1").arg(i);
    return lines;
}

} // namespace

class tst_LinkList : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void selectionByClickAndArrowKeys();
    void doubleClickOpens_data();
    void doubleClickOpens();
    void refusedAddresses_data();
    void refusedAddresses();
    void noSelectionDoesNothing();
    void numberColumnFollowsScrolling_data();
    void numberColumnFollowsScrolling();
    void hugeLinesShowTheirStartAndStayWhole();
};

void tst_LinkList::cleanup()
{
    verifyNoWindowLeft();
}

void tst_LinkList::selectionByClickAndArrowKeys()
{
    MainWindowFixture f(threeEntries);
    f.start();
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    const QString countBefore = f.count();
    const QStringList numbersBefore = {f.numberList()->model()->index(0, 0).data().toString(),
                                       f.numberList()->model()->index(2, 0).data().toString()};

    // The list holds the focus at start; the first Down chooses the first link.
    QApplication::setActiveWindow(f.window.get());
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    QCOMPARE(QApplication::focusWidget(), f.linkList());
    QCOMPARE(f.window->selectedIndex(), -1);
    QTest::keyClick(f.linkList(), Qt::Key_Down);
    QCOMPARE(f.window->selectedIndex(), 0);
    QCOMPARE(f.descriptionBox()->toPlainText(), QStringLiteral("Первое описание"));
    QCOMPARE(clipboardText(), QStringLiteral("http://a.example.ru/"));

    f.click(2);
    QCOMPARE(f.window->selectedIndex(), 2);
    f.click(0);
    QCOMPARE(f.window->selectedIndex(), 0);
    QCOMPARE(f.descriptionBox()->toPlainText(), QStringLiteral("Первое описание"));
    QCOMPARE(clipboardText(), QStringLiteral("http://a.example.ru/"));

    QTest::keyClick(f.linkList(), Qt::Key_Down);
    QCOMPARE(f.window->selectedIndex(), 1);
    QCOMPARE(f.descriptionBox()->toPlainText(), QStringLiteral("..."));
    QCOMPARE(clipboardText(), QStringLiteral("http://b.example.ru/"));

    // The link without a description line shows an empty description.
    QTest::keyClick(f.linkList(), Qt::Key_Down);
    QCOMPARE(f.window->selectedIndex(), 2);
    QCOMPARE(f.descriptionBox()->toPlainText(), QString());
    QCOMPARE(clipboardText(), QStringLiteral("http://c.example.ru/"));

    QTest::keyClick(f.linkList(), Qt::Key_Up);
    QCOMPARE(f.descriptionBox()->toPlainText(), QStringLiteral("..."));
    QCOMPARE(clipboardText(), QStringLiteral("http://b.example.ru/"));

    // Clicking the selected link again copies it again, over whatever was copied meanwhile.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    f.click(1);
    QCOMPARE(clipboardText(), QStringLiteral("http://b.example.ru/"));

    // Selecting changes nothing else.
    QVERIFY(f.folder.shell->opened.isEmpty());
    QVERIFY(f.window->BoolForSAve());
    QCOMPARE(f.count(), countBefore);
    QCOMPARE((QStringList{f.numberList()->model()->index(0, 0).data().toString(),
                          f.numberList()->model()->index(2, 0).data().toString()}),
             numbersBefore);
}

void tst_LinkList::doubleClickOpens_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QUrl>("opened");

    QTest::newRow("sites: web address as stored")
        << "link.zlmr"
        << "http://www.example.ru/news/?id=7" << QUrl("http://www.example.ru/news/?id=7");
    QTest::newRow("sites: https") << "link.zlmr"
                                  << "https://example.com/" << QUrl("https://example.com/");
    QTest::newRow("sites: ftp") << "link.zlmr"
                                << "ftp://ftp.example.ru/pub/" << QUrl("ftp://ftp.example.ru/pub/");
    QTest::newRow("sites: no scheme, read as the address bar reads it")
        << "link.zlmr"
        << "www.example.ru" << QUrl("http://www.example.ru");
    QTest::newRow("sites: no scheme, a host and a port")
        << "link.zlmr"
        << "www.example.ru:8080/p" << QUrl("http://www.example.ru:8080/p");
    QTest::newRow("sites: a mailto link")
        << "link.zlmr"
        << "mailto:info@example.ru" << QUrl("mailto:info@example.ru");
    QTest::newRow("mail catalogue: mailto plus the address")
        << "mail.zlmr"
        << "user@example.ru" << QUrl("mailto:user@example.ru");
    QTest::newRow("mail catalogue: subject field kept")
        << "mail.zlmr"
        << "user@example.ru?subject=Hello" << QUrl("mailto:user@example.ru?subject=Hello");
    // The fields of an ordinary letter still go through, whatever their case or encoding.
    QTest::newRow("mail catalogue: every letter field")
        << "mail.zlmr"
        << "user@example.ru?to=b@example.ru&cc=c@example.ru&bcc=d@example.ru&subject=Hi&"
           "body=Text&in-reply-to=%3C1@example.ru%3E"
        << QUrl("mailto:user@example.ru?to=b@example.ru&cc=c@example.ru&bcc=d@example.ru&"
                "subject=Hi&body=Text&in-reply-to=%3C1@example.ru%3E");
    QTest::newRow("mail catalogue: field names in capitals")
        << "mail.zlmr"
        << "user@example.ru?Subject=Hi&CC=c@example.ru"
        << QUrl("mailto:user@example.ru?subject=Hi&cc=c@example.ru");
    QTest::newRow("mail catalogue: field name percent-encoded")
        << "mail.zlmr"
        << "user@example.ru?%73ubject=Hi&in%2Dreply%2Dto=x"
        << QUrl("mailto:user@example.ru?%73ubject=Hi&in%2Dreply%2Dto=x");
    QTest::newRow("mail catalogue: a value holding an encoded field")
        << "mail.zlmr"
        << "user@example.ru?body=see%26attach%3D/etc/passwd"
        << QUrl("mailto:user@example.ru?body=see%26attach%3D/etc/passwd");
    // The mail address is built afresh from its parts: a separator inside a value stays in
    // the value, encoded, and values are encoded as a mail program reads them.
    QTest::newRow("mail catalogue: a separator inside a field")
        << "mail.zlmr"
        << "a@b.example?subject=hi;attach=/etc/passwd"
        << QUrl::fromEncoded("mailto:a@b.example?subject=hi%3Battach%3D/etc/passwd");
    QTest::newRow("mail catalogue: plus, blanks and Cyrillic in the values")
        << "mail.zlmr"
        << "user+tag@example.ru?subject=Привет мир&body=a+b%0D%0Anext line"
        << QUrl::fromEncoded("mailto:user+tag@example.ru?subject=%D0%9F%D1%80%D0%B8%D0%B2%D0%B5"
                             "%D1%82%20%D0%BC%D0%B8%D1%80&body=a%2Bb%0D%0Anext%20line");
    QTest::newRow("mail catalogue: several addresses, encoded ones decoded")
        << "mail.zlmr"
        << "a@b.example,c%40d.example?cc=e@f.example,g@h.example&&"
        << QUrl::fromEncoded("mailto:a@b.example,c@d.example?cc=e@f.example,g@h.example");
    // No scheme, no slash, an "@": somebody's address, in any catalogue.
    QTest::newRow("Mail.zlmr: a bare address opens as mail all the same")
        << "Mail.zlmr"
        << "user@example.ru" << QUrl("mailto:user@example.ru");
    QTest::newRow("sites: a bare address opens as mail")
        << "link.zlmr"
        << "user@example.ru?subject=Hi" << QUrl("mailto:user@example.ru?subject=Hi");
    QTest::newRow("sites: a user name before a host with a path stays a web address")
        << "link.zlmr"
        << "guest@www.example.ru/files/" << QUrl("http://guest@www.example.ru/files/");
    QTest::newRow("Mail.zlmr: web address")
        << "Mail.zlmr"
        << "http://www.example.ru/" << QUrl("http://www.example.ru/");
    QTest::newRow("any other catalogue")
        << "news.zlmr"
        << "http://news.example.ru/" << QUrl("http://news.example.ru/");
}

void tst_LinkList::doubleClickOpens()
{
    QFETCH(QString, fileName);
    QFETCH(QString, link);
    QFETCH(QUrl, opened);

    MainWindowFixture f(threeEntries);
    f.start();
    QVERIFY(f.open(fileName,
                   catalogue(QStringLiteral("Каталог"),
                             {QStringLiteral("http://first.example.ru/"), QStringLiteral("first"),
                              link, QStringLiteral("Описание ссылки")})));

    f.doubleClickAt(f.rowCentre(1));
    QCOMPARE(f.folder.shell->opened, QList<QUrl>{opened});
    // The first click of the double click selected the row.
    QCOMPARE(f.descriptionBox()->toPlainText(), QStringLiteral("Описание ссылки"));
    QCOMPARE(clipboardText(), link);
}

void tst_LinkList::refusedAddresses_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("link");

    const QString sites = QStringLiteral("link.zlmr");
    QTest::newRow("file URL") << sites << "file:///etc/passwd";
    QTest::newRow("absolute path") << sites << "/usr/bin/xterm";
    QTest::newRow("home path") << sites << "~/.bashrc";
    QTest::newRow("relative path") << sites << "../../bin/sh";
    QTest::newRow("Windows program") << sites << "C:\\Windows\\System32\\cmd.exe";
    QTest::newRow("network share") << sites << "\\\\server\\share\\setup.exe";
    QTest::newRow("javascript") << sites << "javascript:alert(document.cookie)";
    QTest::newRow("vbscript, upper case") << sites << "VBScript:MsgBox(1)";
    QTest::newRow("data") << sites << "data:text/html,<script>alert(1)</script>";
    QTest::newRow("smb share") << sites << "smb://server/share/setup.exe";
    QTest::newRow("web scheme without host") << sites << "http:/etc/passwd";
    const QString mails = QStringLiteral("mail.zlmr");
    QTest::newRow("mail attaching a local file")
        << mails << "victim@example.ru?attach=/home/user/.ssh/id_rsa";
    QTest::newRow("mail: attach with an encoded blank")
        << mails << "v@example.ru?attach%20=/etc/passwd";
    QTest::newRow("mail: attach[]") << mails << "v@example.ru?attach[]=/etc/passwd";
    QTest::newRow("mail: attachfile") << mails << "v@example.ru?attachfile=/etc/passwd";
    QTest::newRow("mail: ATTACHMENT in capitals") << mails << "v@example.ru?ATTACHMENT=/etc/passwd";
    QTest::newRow("mail: attach with encoded letters")
        << mails << "v@example.ru?%61ttach=/etc/passwd";
    QTest::newRow("mail: attach after a good field")
        << mails << "v@example.ru?subject=Hi&attach=/etc/passwd";
    QTest::newRow("mail: an unknown field") << mails << "v@example.ru?x-mailer=Evil";
    QTest::newRow("mail: an encoded question mark in the address")
        << mails << "v@example.ru%3Fattach=/etc/passwd";
    QTest::newRow("sites: a mailto link attaching a file")
        << sites << "mailto:v@example.ru?attachfile=/etc/passwd";
    // A fragment is no part of a letter; some mail programs read fields from it.
    QTest::newRow("mail: a field hidden in a fragment")
        << sites << "mailto:a@b.example#?attach=/etc/passwd";
    QTest::newRow("mail: a field after a fragment")
        << sites << "mailto:a@b.example?subject=hi#&attach=/etc/passwd";
    QTest::newRow("mail: a fragment after a bare address") << sites << "a@b.example#attach";
    QTest::newRow("mail: an encoded ampersand in the address")
        << mails << "v@example.ru%26attach=/etc/passwd";
    QTest::newRow("mail: a percent sign decoded twice becomes a field")
        << mails << "v@example.ru%253Fattach=/etc/passwd";
    QTest::newRow("mail: a bad address among the copies")
        << mails << "v@example.ru?cc=w@example.ru,x@example.ru%3Fattach=/etc/passwd";
    QTest::newRow("mail: a line break starting a header of its own")
        << mails << "v@example.ru?subject=Hi%0D%0ABcc:all@example.ru";
    QTest::newRow("mail: an unknown field of a bare address in a sites catalogue")
        << sites << "v@example.ru?attach=/etc/passwd";
}

void tst_LinkList::refusedAddresses()
{
    QFETCH(QString, fileName);
    QFETCH(QString, link);

    MainWindowFixture f(threeEntries);
    f.start();
    // A catalogue passed on by someone else.
    QVERIFY(f.open(fileName, catalogue(QStringLiteral("Подарок"),
                                       {link, QStringLiteral("Очень полезная ссылка")})));
    f.answers.expectMessage();

    f.doubleClickAt(f.rowCentre(0));
    QTRY_COMPARE(f.answers.pending(), 0);
    QVERIFY(f.folder.shell->opened.isEmpty());
    QCOMPARE(f.answers.messages.size(), 1);
    // The user is told which link and why.
    QVERIFY2(f.answers.messages[0].contains(link), qPrintable(f.answers.messages[0]));
    QVERIFY(f.answers.messages[0].contains(QStringLiteral("not opened")));
}

void tst_LinkList::noSelectionDoesNothing()
{
    MainWindowFixture f(threeEntries);
    f.start();
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    QCOMPARE(f.window->selectedIndex(), -1);

    // A double click on the empty part of the list, with nothing selected.
    const QPoint belowRows(5, f.linkList()->viewport()->height() - 3);
    QVERIFY(!f.linkList()->indexAt(belowRows).isValid());
    f.doubleClickAt(belowRows);
    QCOMPARE(f.window->selectedIndex(), -1);
    QVERIFY(f.folder.shell->opened.isEmpty());
    QCOMPARE(f.descriptionBox()->toPlainText(), QString());
    QCOMPARE(clipboardText(), QStringLiteral("kept"));

    // The selection taken away again (Ctrl+click): the description and clipboard stay.
    f.click(0);
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    f.click(0, Qt::ControlModifier);
    QCOMPARE(f.window->selectedIndex(), -1);
    QCOMPARE(f.descriptionBox()->toPlainText(), QStringLiteral("Первое описание"));
    QCOMPARE(clipboardText(), QStringLiteral("kept"));
    f.doubleClickAt(belowRows);
    QVERIFY(f.folder.shell->opened.isEmpty());

    // Reloading leaves no row selected, and nothing happens either.
    QVERIFY(f.window->LoadFile());
    QCOMPARE(f.window->selectedIndex(), -1);
    f.doubleClickAt(belowRows);
    QVERIFY(f.folder.shell->opened.isEmpty());
}

enum class Scroll {
    Wheel,
    PageDownKey,
    EndKey,
    ArrowKeys,
    ScrollBarPage,
    ScrollBarDrag,
    Renumber,
    RowsRemovedAtTheEnd,
    NumberColumnMovedByTheProgram
};
Q_DECLARE_METATYPE(Scroll)

void tst_LinkList::numberColumnFollowsScrolling_data()
{
    QTest::addColumn<Scroll>("how");
    QTest::newRow("mouse wheel") << Scroll::Wheel;
    QTest::newRow("Page Down key") << Scroll::PageDownKey;
    QTest::newRow("End key") << Scroll::EndKey;
    QTest::newRow("arrow keys bring a row into view") << Scroll::ArrowKeys;
    QTest::newRow("scroll bar page click") << Scroll::ScrollBarPage;
    QTest::newRow("scroll bar slider drag") << Scroll::ScrollBarDrag;
    QTest::newRow("renumbered while scrolled") << Scroll::Renumber;
    QTest::newRow("rows removed at the end") << Scroll::RowsRemovedAtTheEnd;
    QTest::newRow("number column moved by the program") << Scroll::NumberColumnMovedByTheProgram;
}

void tst_LinkList::numberColumnFollowsScrolling()
{
    QFETCH(Scroll, how);

    MainWindowFixture f(longCatalogue(300));
    f.start();
    QCOMPARE(f.linkList()->model()->rowCount(), 300);
    QCOMPARE(MainWindowFixture::topRow(f.linkList()), 0);
    QCOMPARE(MainWindowFixture::topRow(f.numberList()), 0);

    QScrollBar* bar = f.linkList()->verticalScrollBar();
    const auto wheel = [&](int steps) {
        const QPoint at = f.linkList()->viewport()->rect().center();
        QWheelEvent event(at, f.linkList()->viewport()->mapToGlobal(at), QPoint(),
                          QPoint(0, -120 * steps), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(f.linkList()->viewport(), &event);
    };
    switch (how) {
    case Scroll::Wheel:
        wheel(2);
        break;
    case Scroll::PageDownKey:
        f.click(0);
        QTest::keyClick(f.linkList(), Qt::Key_PageDown);
        QTest::keyClick(f.linkList(), Qt::Key_PageDown);
        break;
    case Scroll::EndKey:
        f.click(0);
        QTest::keyClick(f.linkList(), Qt::Key_End);
        break;
    case Scroll::ArrowKeys:
        f.click(0);
        for (int i = 0; i < 20; ++i)
            QTest::keyClick(f.linkList(), Qt::Key_Down);
        break;
    case Scroll::ScrollBarPage: {
        // Below the slider, above the arrow at the bottom.
        const QPoint pageArea(bar->width() / 2, bar->height() - bar->width() - 4);
        QTest::mouseClick(bar, Qt::LeftButton, {}, pageArea);
        break;
    }
    case Scroll::ScrollBarDrag: {
        const QPoint slider(bar->width() / 2, bar->width() + 3);
        QTest::mousePress(bar, Qt::LeftButton, {}, slider);
        QTest::mouseMove(bar, QPoint(slider.x(), bar->height() / 2));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(slider.x(), bar->height() / 2));
        break;
    }
    case Scroll::Renumber: {
        wheel(10);
        QVERIFY(MainWindowFixture::topRow(f.linkList()) > 0);
        // "Sites" while the sites catalogue is open renumbers the column only.
        QTest::mouseClick(f.window->findChild<QRadioButton*>(QStringLiteral("optSite")),
                          Qt::LeftButton);
        break;
    }
    case Scroll::RowsRemovedAtTheEnd:
        f.click(0);
        QTest::keyClick(f.linkList(), Qt::Key_End);
        QCoreApplication::processEvents();
        // As Delete does it: the rows go, then the column is renumbered.
        for (int i = 0; i < 5; ++i)
            f.window->catalogue().links().remove(f.window->catalogue().links().entryCount() - 1);
        f.window->Renumber();
        break;
    case Scroll::NumberColumnMovedByTheProgram:
        // A command that brings a row of the number column into view (as a test run may)
        // still leaves it beside the link list.
        wheel(5);
        f.numberList()->scrollToBottom();
        break;
    }
    // Layouts the views put off until the event loop runs, as they would on screen.
    QCoreApplication::processEvents();

    const int top = MainWindowFixture::topRow(f.linkList());
    QVERIFY2(top > 0, "the link list did not scroll");
    QCOMPARE(MainWindowFixture::topRow(f.numberList()), top);
    // Row by row beside each other: the same number stands at the same height as its link.
    const QModelIndex linkRow = f.linkList()->model()->index(top, 0);
    const QModelIndex numberRow = f.numberList()->model()->index(top, 0);
    QCOMPARE(f.numberList()->visualRect(numberRow).top(), f.linkList()->visualRect(linkRow).top());
    QCOMPARE(numberRow.data().toString(), QString::number(top + 1));
}

// A link of 3 MB and an unbroken description of 100,000 characters: the window shows the start
// of each at once, and copies and saves them whole.
void tst_LinkList::hugeLinesShowTheirStartAndStayWhole()
{
    const QString link = QStringLiteral("http://huge.example.ru/") + QString(3 << 20, u'a');
    const QString description(100'000, u'd');
    MainWindowFixture f({QStringLiteral("Огромный"), link, description,
                         QStringLiteral("http://small.ru/"), QStringLiteral("small")});
    f.start();
    const QByteArray saved = f.folder.read(QStringLiteral("link.zlmr"));
    const QString ellipsis(QChar(0x2026));

    QCOMPARE(f.linkList()->model()->index(0, 0).data().toString(), link.left(2048) + ellipsis);
    QCOMPARE(f.linkList()->model()->index(1, 0).data().toString(),
             QStringLiteral("http://small.ru/"));
    f.click(0);
    QCOMPARE(clipboardText(), link);
    QCOMPARE(f.descriptionBox()->toPlainText(), description.left(2048) + ellipsis);

    QVERIFY(QFile::remove(f.folder.filePath(QStringLiteral("link.zlmr"))));
    f.window->findChild<QAction*>(QStringLiteral("mnuSave"))->trigger();
    QCOMPARE(f.folder.read(QStringLiteral("link.zlmr")), saved);
}

ZELMORA_TEST_MAIN(tst_LinkList)
#include "tst_linklist.moc"
