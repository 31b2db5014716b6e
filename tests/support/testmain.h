#pragma once

// VYX_TEST_MAIN / VYX_TEST_GUILESS_MAIN stand where QTEST_MAIN / QTEST_GUILESS_MAIN would. In a test executable of
// its own they are exactly those; in a folder's group executable (VYX_TEST_GROUP) they register the test under its
// file's name instead, and the group's main runs the one named on its command line, the same way.

#include <QtTest/qtest.h>

#ifdef VYX_TEST_GROUP

namespace testgroup {

using TestMain = int (*)(int argc, char *argv[]);

// Adds a test; the name is its source file's base name. Returns a value only so that it can run at static init.
int add(const char *sourceFile, TestMain run);

} // namespace testgroup

// The body of QTEST_MAIN_WRAPPER, as a function the group's main calls.
#define VYX_TEST_MAIN_WRAPPER(TestObject, ...)                                                                      \
    static const int vyxTestAdded_##TestObject = testgroup::add(__FILE__, [](int argc, char *argv[]) -> int {        \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                                             \
        __VA_ARGS__                                                                                                    \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    });

#define VYX_TEST_MAIN(TestObject) VYX_TEST_MAIN_WRAPPER(TestObject, QTEST_MAIN_SETUP())
#define VYX_TEST_GUILESS_MAIN(TestObject) VYX_TEST_MAIN_WRAPPER(TestObject, QTEST_QAPP_SETUP(QCoreApplication))

#else

#define VYX_TEST_MAIN(TestObject) QTEST_MAIN(TestObject)
#define VYX_TEST_GUILESS_MAIN(TestObject) QTEST_GUILESS_MAIN(TestObject)

#endif
