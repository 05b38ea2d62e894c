// SPDX-License-Identifier: MIT
#include "TreeHelpers.h"
#include "fixtures.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

// Random edits with references in place while objects leave the document for a second one or
// are detached, and come back: after every step both documents save to files that reopen as the
// same trees with the same references, and no reference leads out of its tree.

namespace {

// Owns two documents and the roots of detached trees, and changes them one random step at a time.
// The seed fixes the sequence of random numbers, so a failing row can be run again.
class CTreesRun
{
public:
    CTreesRun(quint32 seed, const QString &directory)
        : m_random(seed)
        , m_directory(directory)
    {
        // The member initialisers have already created both documents by the time this body runs.
        for (CTestDocument *document : {m_first, m_second}) {
            document->newDocument();
            document->operationStack()->setEnabled(true);
            document->operationStack()->setRecordsMoves(true);
        }
    }
    ~CTreesRun()
    {
        CTestDocument::dispose(m_first);
        CTestDocument::dispose(m_second);
        // Loose trees refer only among themselves: deleting one leaves no link behind.
        qDeleteAll(m_loose);
    }
    Q_DISABLE_COPY(CTreesRun)

    // One random step; empty when everything held.
    QString step()
    {
        // The second document is picked one time in three. The choice matters for insert, undo and
        // redo only; object and other may come from any tree, loose ones included.
        CTestDocument *document = m_random.bounded(3) == 0 ? m_second : m_first;
        const QList<IModelObject *> all = everything();
        IModelObject *object = all.at(int(m_random.bounded(quint32(all.size()))));
        IModelObject *other = all.at(int(m_random.bounded(quint32(all.size()))));
        // The case labels set the weights: insert, addReference and moveTo have two chances in
        // ten, the other four actions one each.
        switch (m_random.bounded(10)) {
        case 0:
        case 1:
            // The limit keeps the trees small, as each step saves and reopens both documents.
            if (objectsOf(document).size() < 30) {
                m_action = QStringLiteral("insert");
                addNode(document->childSize() > 0 && m_random.bounded(2)
                            ? document->child(int(m_random.bounded(quint32(document->childSize()))))
                            : document,
                        QStringLiteral("n%1").arg(m_random.bounded(100)));
            }
            break;
        case 2:
        case 3: {
            m_action = QStringLiteral("addReference");
            const int size = object->referenceSize();
            object->addReference(other, nullptr);
            // Within one tree the list must grow by exactly 1, even if other is object itself or
            // is already referenced; across trees it must stay as it was.
            if (object->referenceSize() != size + (rootOf(object) == rootOf(other) ? 1 : 0))
                return QStringLiteral("a reference across trees taken or one inside refused");
            break;
        }
        case 4:
            if (object->referenceSize() > 0) {
                m_action = QStringLiteral("removeReference");
                // The guard above matters here: with no references there is no valid index to
                // draw.
                object->removeReference(int(m_random.bounded(quint32(object->referenceSize()))));
            }
            break;
        case 5:
            // Documents and loose roots have no parent and are skipped. A detached object belongs
            // to this run from now on, hence the entry in m_loose.
            if (object->parentObject()) {
                m_action = QStringLiteral("detach");
                object->moveTo(nullptr, nullptr);
                m_loose.append(object);
            }
            break;
        case 6:
        case 7: {
            // Anywhere, also into the other document or a loose tree, and under itself (refused).
            if (object == m_first || object == m_second)
                break;
            m_action = QStringLiteral("moveTo");
            const IModelObject *oldParent = object->parentObject();
            const int oldIndex = object->indexInParent();
            // Worked out before the move, since the move changes the ancestry it asks about.
            const bool under = other == object || object->hasDescendant(other);
            object->moveTo(other, nullptr);
            if (under
                && (object->parentObject() != oldParent || object->indexInParent() != oldIndex))
                return QStringLiteral("a move under itself changed the tree");
            // A loose root that found a parent now belongs to that tree. If it stayed in the list,
            // everything() would return it twice and the destructor would delete it twice.
            if (!oldParent && object->parentObject())
                m_loose.removeOne(object);
            break;
        }
        case 8:
            m_action = QStringLiteral("undo");
            if (document->operationStack()->canUndo())
                document->operationStack()->undo();
            break;
        // Only the value 9 is left for this branch.
        default:
            m_action = QStringLiteral("redo");
            if (document->operationStack()->canRedo())
                document->operationStack()->redo();
            break;
        }
        // Reached even when the action was skipped; only the two faults reported above return
        // earlier.
        return check();
    }

    const QString &action() const { return m_action; }

private:
    // Collected anew on each call, because a step can add, remove or move objects.
    QList<IModelObject *> everything() const
    {
        QList<IModelObject *> objects = objectsOf(m_first) + objectsOf(m_second);
        for (IModelObject *root : m_loose)
            objects += objectsOf(root);
        return objects;
    }

    // Looks at the links first, in loose trees too, and then at what a save and reopen makes of
    // each document. Returns the first fault found, or an empty string.
    QString check()
    {
        for (IModelObject *object : everything()) {
            for (int i = 0; i < object->referenceSize(); ++i) {
                if (rootOf(object->reference(i)) != rootOf(object))
                    return QStringLiteral("a reference leads out of its tree");
            }
            // The same rule seen from the target, which catches a link that was dropped on one
            // side only.
            for (IModelObject *referrer : referrersOf(object)) {
                if (rootOf(referrer) != rootOf(object))
                    return QStringLiteral("a back-link comes from another tree");
            }
        }
        for (CTestDocument *document : {m_first, m_second}) {
            // Tested before saving, so that a broken tree is reported as such and not as a failed
            // save.
            const QString fault = treeFault(document);
            if (!fault.isEmpty())
                return fault;
            // The object name doubles as the file name, so the two documents need different names.
            const QString path = m_directory + QLatin1Char('/') + document->objectName();
            IProgressBase progress;
            if (!document->save(path, &progress))
                return QStringLiteral("save failed");
            auto *copy = new CTestDocument;
            const bool opened = copy->open(path, &progress);
            const QString copyFault = opened ? treeFault(copy) : QStringLiteral("open failed");
            const bool same = opened && describeTree(copy) == describeTree(document);
            // All results are taken before this line, so the copy is gone whichever return
            // follows.
            CTestDocument::dispose(copy);
            // Comes before the comparison because a failed open also leaves same false and would
            // be reported as a mere difference.
            if (!copyFault.isEmpty())
                return QStringLiteral("reopened: ") + copyFault;
            if (!same)
                return QStringLiteral("the reopened document differs");
        }
        return QString();
    }

    QRandomGenerator m_random;
    QString m_directory;
    CTestDocument *m_first = new CTestDocument(QStringLiteral("first"));
    CTestDocument *m_second = new CTestDocument(QStringLiteral("second"));
    // Parentless roots outside both documents, owned by this run.
    QList<IModelObject *> m_loose;
    QString m_action;
};

} // namespace

class tst_RandomizedTrees : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void movesAcrossTrees_data();
    void movesAcrossTrees();

private:
    // Shared by all seeds; the directory and the saved files are removed when the test object is
    // destroyed.
    QTemporaryDir m_dir;
};

void tst_RandomizedTrees::initTestCase()
{
    // The first call registers the factory, which has to happen before a document is reopened.
    testFactory();
    QVERIFY2(m_dir.isValid(), qPrintable(m_dir.errorString()));
}

void tst_RandomizedTrees::movesAcrossTrees_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u})
        QTest::addRow("seed %u", seed) << seed;
}

void tst_RandomizedTrees::movesAcrossTrees()
{
    QFETCH(quint32, seed);
    CTreesRun run(seed, m_dir.path());
    // Each row starts with fresh documents, and the faults of a step show up right after it, not
    // at the end of the run.
    for (int step = 0; step < 400; ++step) {
        const QString fault = run.step();
        // A failure leaves the function here, and the destructor of run cleans up. The last arg()
        // call fills %2 and %3 in one pass, so a percent sign in the action cannot be taken for a
        // placeholder.
        QVERIFY2(fault.isEmpty(),
                 qPrintable(QStringLiteral("step %1 (%2): %3").arg(step).arg(run.action(), fault)));
    }
}

QTEST_GUILESS_MAIN(tst_RandomizedTrees)
#include "tst_randomizedtrees.moc"
