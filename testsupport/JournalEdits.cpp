// SPDX-License-Identifier: MIT
#include "JournalEdits.h"

#include "ClassFactory.h"

#include <QtCore/QDataStream>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>

namespace {

// Drives a document through repeatable random edits and reads back the results: its saved bytes,
// its undo history and the intact part of a journal file. newJournalDocument() switches recording
// on, then journalEditStep() makes one edit per call, drawing from the caller's generator, with
// pick() choosing the objects. widthFactory lives for the whole program so that CWidthNode objects
// can be recreated by class name.
CClassFactory<CWidthNode> widthFactory;

IModelObject *pick(IModelObject *root, QRandomGenerator &random)
{
    IModelObject *object = root;
    // The leaf test comes first, so bounded() never gets 0 and a leaf uses up no random number. At
    // each parent the walk goes down two times in three, so root itself can be returned.
    while (object->childSize() > 0 && random.bounded(3) != 0)
        object = object->child(int(random.bounded(object->childSize())));
    return object;
}

} // namespace

void CWidthNode::setWidth(qint32 width)
{
    if (width == extra)
        return;
    // The edit is handed extra while it still holds the old width, so it has to be built before
    // the assignment.
    CValueEdit<CWidthNode, qint32, &CWidthNode::setWidth> edit(this, extra,
                                                               QT_TR_NOOP("Width \"%1\""));
    extra = width;
    notifyGeometryChanged();
}

CTestDocument *newJournalDocument()
{
    testFactory();
    auto *document = new CTestDocument;
    document->newDocument();
    document->operationStack()->setEnabled(true);
    document->operationStack()->setRecordsMoves(true);
    return document;
}

void journalEditStep(CDocumentBase *document, QRandomGenerator &random, int step, int saveAt,
                     const QString &savePath)
{
    CModelOperationStack *stack = document->operationStack();
    // The save step returns before any draw, so it takes nothing from the random sequence.
    if (step == saveAt) {
        document->save(savePath, nullptr);
        return;
    }
    IModelObject *object = pick(document, random);
    switch (random.bounded(11)) {
    case 0:
    case 1: {
        auto *node = new CWidthNode;
        node->setName(QStringLiteral("n%1").arg(step));
        node->insertInto(object, object->childSize() > 0 ? object->child(0) : nullptr);
        break;
    }
    case 2:
        if (object != document)
            object->destroy();
        break;
    case 3:
        object->setName(QStringLiteral("r%1").arg(random.bounded(100)));
        break;
    case 4:
        object->setColor(qRgb(int(random.bounded(256)), 10, 20));
        break;
    case 5:
        if (auto *node = dynamic_cast<CWidthNode *>(object))
            node->setWidth(int(random.bounded(1000)));
        break;
    case 6: {
        IModelObject *parent = pick(document, random);
        if (object != document)
            object->moveTo(parent, nullptr);
        break;
    }
    case 7:
        object->sortChildren();
        break;
    case 8: {
        COperation group(document, QStringLiteral("Group %1").arg(step));
        object->addReference(pick(document, random), nullptr);
        if (auto *node = dynamic_cast<CWidthNode *>(pick(document, random)))
            node->setWidth(step);
        break;
    }
    case 9:
        if (stack->canUndo())
            stack->undo();
        break;
    default:
        // The coin is tossed before canRedo() is asked; a 0, or nothing to redo, leads to a jump.
        // With count() at 3 the target is 0 to 3, so both ends of the history can be reached.
        if (random.bounded(2) && stack->canRedo())
            stack->redo();
        else
            stack->setIndex(int(random.bounded(stack->count() + 1)));
        break;
    }
}

QByteArray documentBytes(CDocumentBase *document, const QString &scratch)
{
    if (!document->saveCopy(scratch))
        return QByteArray();
    QFile file(scratch);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList historyOf(const CModelOperationStack *stack)
{
    QStringList texts;
    for (int i = 0; i < stack->count(); ++i)
        texts.append(stack->text(i));
    // The position goes last: two entries with one undone give both texts and then "1".
    texts.append(QString::number(stack->index()));
    return texts;
}

QByteArray journalWritten(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray whole = file.readAll();
    QDataStream in(whole);
    quint32 magic = 0;
    qint32 version = 0;
    QString format, text;
    quint8 base = 0;
    in >> magic >> version >> format >> base;
    // These fields are read only to move the stream to the end of the header; which ones are there
    // depends on base.
    if (base == 1) {
        qint64 size = 0, modified = 0;
        QByteArray hash;
        in >> text >> size >> modified >> hash;
    } else if (base == 2) {
        QByteArray bytes;
        QString name;
        quint8 clean = 0;
        in >> bytes >> name >> text >> clean;
    }
    if (in.status() != QDataStream::Ok)
        return QByteArray();
    // Whole frames: a length, a CRC-32C of the payload that starts from the length (xor "DMJL"),
    // the payload.
    qint64 at = in.device()->pos();
    while (whole.size() - at >= 8) {
        QDataStream head(whole.mid(int(at), 8));
        quint32 size = 0, sum = 0;
        head >> size >> sum;
        // With 60 bytes and at = 40, a size of 12 just fits, while 13 ends the loop and keeps the
        // frames before it.
        if (qint64(size) > whole.size() - at - 8)
            break;
        // Bit by bit, apart from the library's table and instruction: the two must agree.
        quint32 crc = ~(size ^ 0x444d4a4cu);
        for (quint32 i = 0; i < size; ++i) {
            crc ^= quint8(whole.at(int(at + 8 + i)));
            // The mask is all ones when the low bit is set and 0 otherwise, so the polynomial is
            // applied only when a 1 is shifted out.
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0x82f63b78u & (0u - (crc & 1u)));
        }
        if (~crc != sum)
            break;
        at += 8 + size;
    }
    return whole.left(int(at));
}
