// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_TESTSUPPORT_CALLLOG_H
#define DOCMODEL_TESTSUPPORT_CALLLOG_H

// One log per test program that recording objects append to, in the order things happen.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

inline QStringList &journal()
{
    static QStringList lines;
    return lines;
}

// The object name, or "null" for no object.
inline QString label(const QObject *object)
{
    return object ? object->objectName() : QStringLiteral("null");
}

#endif // DOCMODEL_TESTSUPPORT_CALLLOG_H
