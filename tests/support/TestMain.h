#pragma once

#include "ui/Fonts.h"
#include "ui/LazyIconStyle.h"

#include <QApplication>
#include <QTest>

// QTEST_MAIN, with Qt's own dialogs so that a file dialog never waits on a desktop portal, and
// the program's own style over the application's and its standard face.
#define ZELMORA_TEST_MAIN(TestObject)                                                              \
    int main(int argc, char* argv[])                                                               \
    {                                                                                              \
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);                                   \
        QApplication app(argc, argv);                                                              \
        LazyIconStyle::install();                                                                  \
        Fonts::applyStandard();                                                                    \
        TestObject test;                                                                           \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
