// SPDX-License-Identifier: MIT
#include <docmodel/UndoOperation.h>

#include "undo/RecordSize.h"

#include <docmodel/DocumentBase.h>
#include <docmodel/IModelObject.h>

#include <QtCore/QDataStream>
#include <QtCore/QHash>
#include <QtCore/QVector>

#include <utility>

CUndoOperation::CUndoOperation(const QString &text)
    : m_text(text)
{ }

CUndoOperation::CUndoOperation(QString &&text)
    : m_text(std::move(text))
{ }

CUndoOperation::~CUndoOperation() = default;

qint64 CUndoOperation::byteSize() const
{
    return DocModel::heapBlock(sizeof(CUndoOperation)) + DocModel::heapSize(m_text);
}

bool CUndoOperation::mergeWith(const CUndoOperation *)
{
    return false;
}

qint64 CUndoOperation::heapBlock(std::size_t bytes)
{
    return DocModel::heapBlock(bytes);
}

qint64 CUndoOperation::heapSize(const QString &text)
{
    return DocModel::heapSize(text);
}

qint64 CUndoOperation::heapSize(const QByteArray &bytes)
{
    return DocModel::heapSize(bytes);
}

bool CUndoOperation::writeJournal(QDataStream &) const
{
    return false;
}

namespace {

QHash<QByteArray, CUndoOperation::JournalReader> &journalReaders()
{
    static QHash<QByteArray, CUndoOperation::JournalReader> readers;
    return readers;
}

} // namespace

void CUndoOperation::registerJournalReader(const QByteArray &key, JournalReader reader)
{
    journalReaders().insert(key, reader);
}

CUndoOperation::JournalReader CUndoOperation::journalReader(const QByteArray &key)
{
    return journalReaders().value(key, nullptr);
}

void CUndoOperation::writeJournalObject(QDataStream &stream, const IModelObject *object)
{
    QVector<qint32> path;
    for (const IModelObject *at = object; at && at->parentObject(); at = at->parentObject())
        path.append(at->indexInParent());
    stream << qint32(path.size());
    for (int i = path.size() - 1; i >= 0; --i)
        stream << path.at(i);
}

IModelObject *CUndoOperation::readJournalObject(QDataStream &stream, CDocumentBase *document)
{
    qint32 depth = -1;
    stream >> depth;
    if (stream.status() != QDataStream::Ok || depth < 0 || !document)
        return nullptr;
    IModelObject *object = document;
    for (qint32 i = 0; i < depth; ++i) {
        qint32 index = -1;
        stream >> index;
        if (stream.status() != QDataStream::Ok || index < 0 || index >= object->childSize())
            return nullptr;
        object = object->child(index);
    }
    return object;
}
