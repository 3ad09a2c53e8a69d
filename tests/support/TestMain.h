#pragma once

#include <QApplication>
#include <QTest>

// QTEST_MAIN, with Qt's own dialogs so that a file dialog never waits on a desktop portal.
#define ZELMORA_TEST_MAIN(TestObject)                                                              \
    int main(int argc, char* argv[])                                                               \
    {                                                                                              \
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);                                   \
        QApplication app(argc, argv);                                                              \
        TestObject test;                                                                           \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
