// SPDX-License-Identifier: MIT
#include "FileHelpers.h"

#include <QtCore/QFile>

// Reads and writes whole files and composes document files value by value. Each CFileBytes call
// appends to one buffer through m_stream and returns the object, so calls chain in file order.
// header(), record() and references() are built from i32() and str(), and chainFile() strings them
// into a full document.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // flush() is part of the test because QFile buffers, so write() can report the full size
    // before the bytes reach the system.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

CFileBytes::CFileBytes(const QByteArray &start)
    : m_stream(&m_bytes, QIODevice::WriteOnly)
{
    // Goes through the stream so that later values land after start, not over it.
    raw(start);
}

CFileBytes &CFileBytes::i32(qint32 value)
{
    m_stream << value;
    return *this;
}

CFileBytes &CFileBytes::str(const QString &value)
{
    m_stream << value;
    return *this;
}

CFileBytes &CFileBytes::version(qint32 major, qint32 minor, qint32 patch)
{
    return i32(major).i32(minor).i32(patch);
}

CFileBytes &CFileBytes::header(const QString &format)
{
    return str(format).version(1, 0, 0).version(0, 0, 1);
}

CFileBytes &CFileBytes::record(const QString &name, qint32 children)
{
    return version(0, 0, 2).str(name).i32(0x7a).i32(0x7a).i32(0x7a).i32(0xff).i32(1).i32(children);
}

CFileBytes &CFileBytes::references(const QVector<QVector<qint32>> &locations)
{
    version(0, 0, 1).i32(qint32(locations.size()));
    for (const QVector<qint32> &location : locations) {
        i32(qint32(location.size()));
        for (qint32 index : location)
            i32(index);
    }
    return *this;
}

CFileBytes &CFileBytes::raw(const QByteArray &bytes)
{
    m_stream.writeRawData(bytes.constData(), int(bytes.size()));
    return *this;
}

QByteArray chainFile(int depth, const QString &documentName)
{
    CFileBytes bytes;
    bytes.header().record(documentName, depth > 0 ? 1 : 0);
    for (int level = 1; level <= depth; ++level)
        bytes.str(QStringLiteral("CNodeA")).record(QString(), level < depth ? 1 : 0);
    bytes.str(QString());
    // The document counts as well, so depth 2 writes three empty sections.
    for (int section = 0; section <= depth; ++section)
        bytes.references({});
    return bytes.bytes();
}
