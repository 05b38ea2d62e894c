// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_TESTSUPPORT_CHECKED_H
#define DOCMODEL_TESTSUPPORT_CHECKED_H

// Helpers that check with QCOMPARE return early from themselves only; CHECKED(helper(...)) also
// returns from the test function that called them once a check failed.

#include <QtTest/QTest>

#define CHECKED(call)                                                                              \
    do {                                                                                           \
        call;                                                                                      \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

#endif // DOCMODEL_TESTSUPPORT_CHECKED_H
