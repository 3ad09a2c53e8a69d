// The result type of every call that can fail: a value, or an error that may be a text or a
// struct of its own, told apart even where both are of one type.
#include "Result.h"

#include <QTest>

#include <memory>

namespace {

// An error that tells more than a text, as a file's reader gives one.
struct LineError
{
    QString text;
    int line = 0;
};

Result<int> parsed(const QString& text)
{
    bool number = false;
    const int value = text.toInt(&number);
    if (!number)
        return Unexpected{QStringLiteral("'%1' is no number").arg(text)};
    return value;
}

Result<void, LineError> checked(const QStringList& lines)
{
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].isEmpty())
            return Unexpected{LineError{QStringLiteral("an empty line"), i + 1}};
    return {};
}

} // namespace

class tst_Result : public QObject
{
    Q_OBJECT

private slots:
    void valueOrError();
    void nothingButWhetherItFailed();
    void valueAndErrorOfOneType();
    void valueThatOnlyMoves();
};

void tst_Result::valueOrError()
{
    const Result<int> number = parsed(QStringLiteral("42"));
    QVERIFY(number.has_value());
    QVERIFY(bool(number));
    QCOMPARE(*number, 42);
    QCOMPARE(number.value(), 42);
    QCOMPARE(number.value_or(-1), 42);

    const Result<int> word = parsed(QStringLiteral("forty"));
    QVERIFY(!word.has_value());
    QVERIFY(!word);
    QCOMPARE(word.error(), QStringLiteral("'forty' is no number"));
    QCOMPARE(word.value_or(-1), -1);
    QCOMPARE(word.error_or(QString()), QStringLiteral("'forty' is no number"));
    QCOMPARE(number.error_or(QString()), QString());

    // A value that is a struct is reached through it.
    const Result<QStringList> lines = QStringList{QStringLiteral("a"), QStringLiteral("b")};
    QCOMPARE(lines->size(), 2);
}

void tst_Result::nothingButWhetherItFailed()
{
    const Result<void, LineError> whole = checked({QStringLiteral("a"), QStringLiteral("b")});
    QVERIFY(whole.has_value());
    QVERIFY(bool(whole));

    const Result<void, LineError> broken =
        checked({QStringLiteral("a"), QString(), QStringLiteral("c")});
    QVERIFY(!broken);
    QCOMPARE(broken.error().text, QStringLiteral("an empty line"));
    QCOMPARE(broken.error().line, 2);
}

void tst_Result::valueAndErrorOfOneType()
{
    const QString text = QStringLiteral("same words");
    const Result<QString> value = text;
    const Result<QString> error = Unexpected{text};
    QVERIFY(value.has_value());
    QCOMPARE(*value, text);
    QVERIFY(!error.has_value());
    QCOMPARE(error.error(), text);
    QCOMPARE(error.value_or(QStringLiteral("otherwise")), QStringLiteral("otherwise"));
    // An error given as a literal still becomes the text.
    const Result<void> literal = Unexpected{"no space"};
    QCOMPARE(literal.error(), QStringLiteral("no space"));
}

void tst_Result::valueThatOnlyMoves()
{
    Result<std::unique_ptr<int>> owned = std::make_unique<int>(7);
    QVERIFY(owned);
    std::unique_ptr<int> taken = *std::move(owned);
    QCOMPARE(*taken, 7);

    Result<std::unique_ptr<int>> none = Unexpected{QStringLiteral("gone")};
    QVERIFY(!std::move(none).value_or(nullptr));
}

QTEST_GUILESS_MAIN(tst_Result)
#include "tst_result.moc"
