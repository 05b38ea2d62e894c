// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_TESTSUPPORT_FIXTURES_H
#define DOCMODEL_TESTSUPPORT_FIXTURES_H

// What every test program starts from: the host classes, the documents that clean up after a
// test, and the byte helpers. The other helpers of the test support are included where needed.

#include "ByteHelpers.h"
#include "DocumentFixtures.h"
#include "TestHosts.h"

#include <QtCore/QByteArray>
#include <QtCore/QDataStream>
#include <QtCore/QIODevice>
#include <QtCore/QList>
#include <QtCore/QStringList>

#endif // DOCMODEL_TESTSUPPORT_FIXTURES_H
