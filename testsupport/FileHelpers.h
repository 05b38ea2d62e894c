// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_TESTSUPPORT_FILEHELPERS_H
#define DOCMODEL_TESTSUPPORT_FILEHELPERS_H

// Whole files, and document files made by hand.

#include <docmodel/docmodel.h>

#include <QtCore/QByteArray>
#include <QtCore/QDataStream>
#include <QtCore/QString>
#include <QtCore/QVector>

// The contents of a file, empty when it cannot be read.
QByteArray fileBytes(const QString &path);
// Writes a whole file; false when any of it could not be written.
bool writeFile(const QString &path, const QByteArray &bytes);

// Values in the forms of a CTestDocument file, for inputs made by hand.
class CFileBytes
{
public:
    explicit CFileBytes(const QByteArray &start = QByteArray());

    CFileBytes &i32(qint32 value);
    CFileBytes &str(const QString &value);
    CFileBytes &version(qint32 major, qint32 minor, qint32 patch);
    // Format name, format version 1.0.0 and the document's own record version.
    CFileBytes &header(const QString &format = QStringLiteral("TestDocument"));
    // An object record in the default colour, up to its child count.
    CFileBytes &record(const QString &name, qint32 children);
    // One references section; each location lists its indices leaf first.
    CFileBytes &references(const QVector<QVector<qint32>> &locations);
    CFileBytes &raw(const QByteArray &bytes);

    QByteArray bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
    QDataStream m_stream;
};

// A CTestDocument file named documentName whose tree is a chain of unnamed CNodeA objects depth
// levels deep.
QByteArray chainFile(int depth, const QString &documentName);

#endif // DOCMODEL_TESTSUPPORT_FILEHELPERS_H
