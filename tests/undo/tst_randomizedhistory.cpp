// SPDX-License-Identifier: MIT
#include "TreeHelpers.h"
#include "fixtures.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <numeric>

// Random recorded edits in random groupings, moves, sorts and references held twice among them,
// checked against a model of the undo history: the exact serialized document of every state,
// which state is clean, and what can be undone or redone.

namespace {

// Drives one document with random edits and keeps the model of its history.
class CModelRun
{
public:
    CModelRun(quint32 seed, const QString &directory)
        : m_random(seed)
        , m_path(directory + QStringLiteral("/Document"))
    {
        m_document = new CTestDocument(QStringLiteral("Document"));
        m_document->newDocument();
        m_document->operationStack()->setEnabled(true);
        m_document->operationStack()->setRecordsMoves(true);
        m_states.append(snapshot(m_document));
        m_noOp.append(false);
        m_fileBytes = m_states.first();
    }
    ~CModelRun() { m_document->close(); }

    // Runs one random step; empty when everything agreed with the model.
    QString step()
    {
        const int kind = m_random.bounded(100);
        if (kind < 40)
            return edits(false);
        if (kind < 55)
            return edits(true);
        if (kind < 60)
            return renameAndBack();
        if (kind < 75)
            return undo();
        if (kind < 87)
            return redo();
        if (kind < 90)
            return jump();
        if (kind < 92)
            return limit();
        if (kind < 93)
            return clear();
        if (kind < 96) {
            m_action = QStringLiteral("setClean");
            // The host says the current state is its file's; what the document changed outside
            // the entries stays.
            stack()->setClean();
            m_clean = m_position;
            m_fileBytes = snapshot(m_document);
            return check();
        }
        return saveAndOpen();
    }

    QString undoEverything()
    {
        while (m_position > 0) {
            const QString fault = undo();
            if (!fault.isEmpty())
                return fault;
        }
        return QString();
    }

    const QString &action() const { return m_action; }

private:
    CModelOperationStack *stack() const { return m_document->operationStack(); }

    IModelObject *anyObject(bool documentToo)
    {
        const QList<IModelObject *> objects = objectsOf(m_document);
        if (!documentToo && objects.size() == 1)
            return nullptr;
        const int first = documentToo ? 0 : 1;
        return objects.at(first + int(m_random.bounded(quint32(objects.size() - first))));
    }

    QString randomName() { return QStringLiteral("n%1").arg(m_random.bounded(6)); }

    // One recorded edit; returns whether it leaves a record.
    bool edit()
    {
        switch (m_random.bounded(10)) {
        case 0:
        case 1: {
            IModelObject *parent = anyObject(true);
            if (objectsOf(m_document).size() > 40)
                return false;
            const int kind = int(m_random.bounded(3));
            IModelObject *object = newHostNode(kind, kind == 2 ? qint32(m_random.generate()) : 0);
            object->setName(randomName());
            IModelObject *before = nullptr;
            if (parent->childSize() > 0 && m_random.bounded(2))
                before = parent->child(int(m_random.bounded(quint32(parent->childSize()))));
            m_action += QStringLiteral(" insert");
            object->insertInto(parent, before);
            return true;
        }
        case 2: {
            IModelObject *object = anyObject(false);
            if (!object)
                return false;
            m_action += QStringLiteral(" destroy");
            object->destroy();
            return true;
        }
        case 3: {
            IModelObject *object = anyObject(true);
            if (m_random.bounded(4) != 0 && object != m_document)
                return false; // rare, since it empties whole subtrees
            const bool records = object->childSize() > 0 || object->referenceSize() > 0;
            m_action += QStringLiteral(" removeAll");
            object->removeAll();
            return records;
        }
        case 4: {
            // The document keeps its name, so that a save under that name changes nothing.
            IModelObject *object = anyObject(false);
            if (!object)
                return false;
            const QString name = randomName();
            const bool records = name != object->name();
            m_action += QStringLiteral(" setName");
            object->setName(name);
            return records;
        }
        case 5: {
            static const QRgb colors[] = {0xff7a7a7a, 0xffff0000, 0x8000ff00, 0x00000000};
            IModelObject *object = anyObject(true);
            const QRgb color = colors[m_random.bounded(4)];
            const bool records = color != object->color();
            m_action += QStringLiteral(" setColor");
            object->setColor(color);
            return records;
        }
        case 6: {
            IModelObject *object = anyObject(true);
            if (object->referenceSize() > 0 && m_random.bounded(3) == 0) {
                m_action += QStringLiteral(" removeReference");
                if (m_random.bounded(2))
                    object->removeReference(
                        int(m_random.bounded(quint32(object->referenceSize()))));
                else
                    object->removeReference(object->reference(object->referenceSize() - 1));
                return true;
            }
            IModelObject *target = anyObject(true);
            IModelObject *before = nullptr;
            if (object->referenceSize() > 0 && m_random.bounded(2))
                before = object->reference(int(m_random.bounded(quint32(object->referenceSize()))));
            m_action += QStringLiteral(" addReference");
            object->addReference(target, before);
            return true;
        }
        case 7: {
            IModelObject *object = anyObject(false);
            IModelObject *parent = anyObject(true);
            if (!object || parent == object || object->hasDescendant(parent))
                return false;
            IModelObject *before = nullptr;
            if (parent->childSize() > 0 && m_random.bounded(3) != 0)
                before = parent->child(int(m_random.bounded(quint32(parent->childSize()))));
            m_action += QStringLiteral(" moveTo");
            const IModelObject *oldParent = object->parentObject();
            const int oldIndex = object->indexInParent();
            object->moveTo(parent, before);
            // A move to where the object stands records nothing.
            return object->parentObject() != oldParent || object->indexInParent() != oldIndex;
        }
        case 8: {
            IModelObject *parent = anyObject(true);
            const QList<IModelObject *> before = childrenOf(parent);
            m_action += QStringLiteral(" sortChildren");
            parent->sortChildren();
            return childrenOf(parent) != before;
        }
        default: {
            IModelObject *parent = anyObject(true);
            QVector<int> order(parent->childSize());
            std::iota(order.begin(), order.end(), 0);
            for (int i = order.size() - 1; i > 0; --i)
                std::swap(order[i], order[int(m_random.bounded(quint32(i + 1)))]);
            const QList<IModelObject *> before = childrenOf(parent);
            m_action += QStringLiteral(" reorderChildren");
            parent->reorderChildren(order);
            return childrenOf(parent) != before;
        }
        }
    }

    // An edit in a group, which may hold a save.
    bool groupedEdit()
    {
        const bool recorded = edit();
        if (recorded && m_savedInGroup == SAVED_AFTER_RECORDS)
            m_savedInGroup = SAVED_THEN_RECORDED;
        return recorded;
    }

    static QList<IModelObject *> childrenOf(const IModelObject *parent)
    {
        QList<IModelObject *> children;
        for (int i = 0; i < parent->childSize(); ++i)
            children.append(const_cast<IModelObject *>(parent->child(i)));
        return children;
    }

    // A few edits, alone or in one group (sometimes with a nested group); an entry lands when
    // the outermost operation recorded anything.
    QString edits(bool grouped)
    {
        m_action = grouped ? QStringLiteral("group:") : QStringLiteral("edit:");
        bool recorded = false;
        if (!grouped) {
            recorded = edit();
        } else {
            COperation group(m_document);
            const int count = 1 + int(m_random.bounded(4));
            const int saveAt
                = m_random.bounded(3) == 0 ? int(m_random.bounded(quint32(count + 1))) : -1;
            for (int i = 0; i < count; ++i) {
                if (i == saveAt && !saveInGroup(recorded))
                    return QStringLiteral("save in a group failed");
                if (m_random.bounded(4) == 0) {
                    COperation nested(anyObject(true));
                    recorded |= groupedEdit();
                    recorded |= groupedEdit();
                } else {
                    recorded |= groupedEdit();
                }
                if (stack()->canUndo() || stack()->canRedo())
                    return QStringLiteral("undo or redo is possible while an operation is pending");
            }
            if (saveAt == count && !saveInGroup(recorded))
                return QStringLiteral("save in a group failed");
        }
        const SavedInGroup saved = std::exchange(m_savedInGroup, SAVED_NOT);
        if (recorded) {
            // A new entry discards the redo states, and with them a clean state among them.
            if (m_clean > m_position)
                m_clean = -1;
            m_states.resize(m_position + 1);
            m_noOp.resize(m_position + 1);
            m_states.append(snapshot(m_document));
            m_noOp.append(false);
            ++m_position;
            // A save in the group after some of its records holds the state it lands in, unless
            // more was recorded after it.
            if (saved == SAVED_AFTER_RECORDS)
                m_clean = m_position;
            else if (saved == SAVED_THEN_RECORDED)
                m_clean = -1;
            dropOldest();
        } else if (snapshot(m_document) != m_states.at(m_position)) {
            return QStringLiteral("edits that recorded nothing changed the document");
        }
        return check();
    }

    QString undo()
    {
        m_action = QStringLiteral("undo");
        if (m_position == 0)
            return stack()->canUndo() ? QStringLiteral("canUndo() at the oldest state") : check();
        stack()->undo();
        undone();
        return check();
    }

    // The model of one undo: an entry that changes nothing is dropped, the states on both of
    // its sides being one.
    void undone()
    {
        --m_position;
        if (!m_noOp.at(m_position + 1))
            return;
        m_states.remove(m_position + 1);
        m_noOp.remove(m_position + 1);
        if (m_clean > m_position)
            --m_clean;
    }

    // A rename and its way back within the merge interval: one entry that changes nothing. Not
    // on top of another such entry, which the first rename would merge into.
    QString renameAndBack()
    {
        m_action = QStringLiteral("rename and back");
        IModelObject *object = anyObject(false);
        const QString name = randomName();
        if (!object || name == object->name() || m_noOp.at(m_position))
            return check();
        const QString old = object->name();
        stack()->setMergeInterval(3600 * 1000);
        object->setName(name);
        object->setName(old);
        stack()->setMergeInterval(0);
        if (m_clean > m_position)
            m_clean = -1;
        m_states.resize(m_position + 1);
        m_noOp.resize(m_position + 1);
        m_states.append(m_states.at(m_position));
        m_noOp.append(true);
        ++m_position;
        dropOldest();
        return check();
    }

    // setIndex() to a random index, modelled as the undos and redos it makes.
    QString jump()
    {
        const int target = int(m_random.bounded(quint32(m_states.size())));
        // With a limit, the entries a jump forward drops move its target.
        if (m_limit > 0 && target > m_position)
            return check();
        m_action = QStringLiteral("setIndex(%1)").arg(target);
        stack()->setIndex(target);
        while (m_position > target)
            undone();
        m_position = target;
        return check();
    }

    // An undo limit, kept on for a while; the oldest entries go.
    QString limit()
    {
        const int limit = m_random.bounded(2) ? int(2 + m_random.bounded(12)) : 0;
        m_action = QStringLiteral("setUndoLimit(%1)").arg(limit);
        m_limit = limit;
        stack()->setUndoLimit(limit);
        dropOldest();
        return check();
    }

    void dropOldest()
    {
        while (m_limit > 0 && m_position > m_limit) {
            m_states.removeFirst();
            m_noOp.removeFirst();
            --m_position;
            m_clean = m_clean > 0 ? m_clean - 1 : -1;
        }
    }

    QString clear()
    {
        m_action = QStringLiteral("clear");
        m_unrecorded = m_unrecorded || m_clean != m_position;
        stack()->clear();
        m_states = {m_states.at(m_position)};
        m_noOp = {false};
        m_position = 0;
        m_clean = 0;
        return check();
    }

    // A save inside the group being made; recorded: whether the group recorded anything yet.
    bool saveInGroup(bool recorded)
    {
        m_action += QStringLiteral(" save");
        IProgressBase progress;
        if (!m_document->save(m_path, &progress))
            return false;
        m_fileBytes = snapshot(m_document);
        m_unrecorded = false;
        m_clean = m_position;
        m_savedInGroup = recorded ? SAVED_AFTER_RECORDS : SAVED_BEFORE_RECORDS;
        return true;
    }

    QString redo()
    {
        m_action = QStringLiteral("redo");
        if (m_position == m_states.size() - 1)
            return stack()->canRedo() ? QStringLiteral("canRedo() at the newest state") : check();
        stack()->redo();
        ++m_position;
        dropOldest();
        return check();
    }

    // Saving under the document's own name changes nothing but the clean state; the copy
    // opened from the file equals the document.
    QString saveAndOpen()
    {
        m_action = QStringLiteral("save and open");
        IProgressBase progress;
        if (!m_document->save(m_path, &progress))
            return QStringLiteral("save failed");
        m_clean = m_position;
        m_unrecorded = false;
        m_fileBytes = snapshot(m_document);
        auto *copy = new CTestDocument(QStringLiteral("Copy"));
        const bool opened = copy->open(m_path, &progress);
        const QByteArray copied = snapshot(copy);
        if (opened) {
            const QString fault = treeFault(copy);
            copy->close();
            if (!fault.isEmpty())
                return QStringLiteral("opened copy: ") + fault;
        } else {
            CTestDocument::dispose(copy);
            return QStringLiteral("open of the saved file failed");
        }
        if (copied != snapshot(m_document))
            return QStringLiteral("the opened copy differs from the document");
        return check();
    }

    QString check()
    {
        const QString fault = treeFault(m_document);
        if (!fault.isEmpty())
            return fault;
        if (stack()->index() != m_position || stack()->count() != m_states.size() - 1)
            return QStringLiteral("entry %1 of %2, expected %3 of %4")
                .arg(stack()->index())
                .arg(stack()->count())
                .arg(m_position)
                .arg(m_states.size() - 1);
        if (snapshot(m_document) != m_states.at(m_position))
            return QStringLiteral("document differs from state %1").arg(m_position);
        if (stack()->canUndo() != (m_position > 0))
            return QStringLiteral("canUndo() is %1 at state %2")
                .arg(stack()->canUndo())
                .arg(m_position);
        if (stack()->canRedo() != (m_position < m_states.size() - 1))
            return QStringLiteral("canRedo() is %1 at state %2 of %3")
                .arg(stack()->canRedo())
                .arg(m_position)
                .arg(m_states.size() - 1);
        if (stack()->isClean() != (m_clean == m_position))
            return QStringLiteral("isClean() is %1 at state %2, clean state %3")
                .arg(stack()->isClean())
                .arg(m_position)
                .arg(m_clean);
        const int cleanIndex = stack()->cleanIndex();
        if (cleanIndex != m_clean || cleanIndex < -1 || cleanIndex > stack()->count())
            return QStringLiteral("cleanIndex() is %1 of %2 entries, expected %3")
                .arg(cleanIndex)
                .arg(stack()->count())
                .arg(m_clean);
        // Modified exactly where no undo or redo is the way back to the file; never unmodified
        // while the bytes differ from the file's.
        const bool modified = m_unrecorded || m_clean != m_position;
        const bool differs = snapshot(m_document) != m_fileBytes;
        if (m_document->isModified() != modified || (differs && !modified))
            return QStringLiteral("isModified() is %1, expected %2; the bytes %3 the file's")
                .arg(m_document->isModified())
                .arg(modified)
                .arg(differs ? QStringLiteral("differ from") : QStringLiteral("equal"));
        return QString();
    }

    QRandomGenerator m_random;
    QString m_path;
    CTestDocument *m_document;
    QVector<QByteArray> m_states; // by number of undo entries
    // By state, whether the entry that leads to it changes nothing (it is dropped when undone).
    QVector<bool> m_noOp;
    int m_position = 0;
    int m_clean = 0; // -1 once the clean state cannot be reached
    // Whether the document differs from its file in a way that no entry takes back.
    bool m_unrecorded = false;
    QByteArray m_fileBytes;
    int m_limit = 0;
    enum SavedInGroup { SAVED_NOT, SAVED_BEFORE_RECORDS, SAVED_AFTER_RECORDS, SAVED_THEN_RECORDED };
    SavedInGroup m_savedInGroup = SAVED_NOT;
    QString m_action;
};

} // namespace

class tst_Randomized : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void history_data();
    void history();

private:
    QTemporaryDir m_dir;
};

void tst_Randomized::initTestCase()
{
    testFactory();
    QVERIFY2(m_dir.isValid(), qPrintable(m_dir.errorString()));
}

void tst_Randomized::history_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u, 55u, 89u, 144u, 233u})
        QTest::addRow("seed %u", seed) << seed;
}

void tst_Randomized::history()
{
    QFETCH(quint32, seed);
    CModelRun run(seed, m_dir.path());
    for (int step = 0; step < 1500; ++step) {
        const QString fault = run.step();
        QVERIFY2(fault.isEmpty(),
                 qPrintable(QStringLiteral("step %1 (%2): %3").arg(step).arg(run.action(), fault)));
    }
    const QString fault = run.undoEverything();
    QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("undoing everything: ") + fault));
}

QTEST_GUILESS_MAIN(tst_Randomized)
#include "tst_randomizedhistory.moc"
