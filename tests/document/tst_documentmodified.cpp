// isModified(): whether the document differs from its file, whatever the stack records.

#include "fixtures.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <functional>

namespace {

// A record of the host's that changes nothing but counts as a change of the document.
class CHostRecord : public CUndoOperation
{
public:
    CHostRecord()
        : CUndoOperation(QStringLiteral("Host"))
    { }
    void apply(CDocumentBase *document) override
    {
        CModelOperation operation(document, QString());
        operation.push(new CHostRecord);
    }
};

struct Fixture
{
    Fixture()
        : spy(&document.doc, &CDocumentBase::modifiedChanged)
    {
        document.doc.newDocument();
        a = add(&document.doc, QStringLiteral("b"));
        b = add(&document.doc, QStringLiteral("a"));
        add(a, QStringLiteral("c"));
        a->addReference(b, nullptr);
        path = temp.filePath(QStringLiteral("doc"));
        // Built with recording off, the tree makes the document differ from a file until saved.
        const bool built = document.doc.isModified();
        saved = document.doc.save(path, nullptr) && built && !document.doc.isModified();
    }
    ~Fixture()
    {
        if (document.doc.isOpen()) {
            document.doc.close();
            document.released = true;
        }
    }

    IModelObject *add(IModelObject *parent, const QString &name)
    {
        auto *object = new CNodeA(name);
        object->setName(name);
        object->insertInto(parent, nullptr);
        return object;
    }
    // Forgets the signals of the saved start and switches recording on; whether the start was
    // saved unmodified.
    bool record()
    {
        signalled();
        document.doc.operationStack()->setEnabled(true);
        return saved;
    }
    // The values modifiedChanged() carried since the last call.
    QList<bool> signalled()
    {
        QList<bool> values;
        for (const QList<QVariant> &arguments : qAsConst(spy))
            values.append(arguments.at(0).toBool());
        spy.clear();
        return values;
    }

    // Owns the document until close() deletes it.
    struct Holder
    {
        ~Holder() { release(); }
        void release()
        {
            if (released)
                return;
            released = true;
            doc.operationStack()->setEnabled(false);
            doc.removeAll();
            delete &doc;
        }
        CTestDocument &doc = *new CTestDocument;
        bool released = false;
    } document;

    QSignalSpy spy;
    IModelObject *a = nullptr;
    IModelObject *b = nullptr;
    QTemporaryDir temp;
    QString path;
    bool saved = false;
};

using Edit = std::function<void(Fixture &)>;

struct Row
{
    const char *name;
    Edit edit;
    // Whether the stack makes an entry of it when it records (and the stack records moves).
    bool recorded;
    // Whether save() writes something else afterwards (only while recording, for a record).
    bool modifies;
};

const Row rows[] = {
    {"insert", [](Fixture &f) { f.add(f.b, QStringLiteral("new")); }, true, true},
    {"destroy", [](Fixture &f) { f.a->child(0)->destroy(); }, true, true},
    {"rename", [](Fixture &f) { f.a->setName(QStringLiteral("z")); }, true, true},
    {"recolour", [](Fixture &f) { f.a->setColor(0xff00ff00); }, true, true},
    {"add reference", [](Fixture &f) { f.b->addReference(f.a, nullptr); }, true, true},
    {"remove reference", [](Fixture &f) { f.a->removeReference(0); }, true, true},
    {"move", [](Fixture &f) { f.b->moveTo(f.a, nullptr); }, true, true},
    {"append child", [](Fixture &f) { f.document.doc.appendChild(f.a); }, true, true},
    {"sort", [](Fixture &f) { f.document.doc.sortChildren(); }, true, true},
    {"remove all", [](Fixture &f) { f.a->removeAll(); }, true, true},
    {"host record",
     [](Fixture &f) {
         CModelOperation operation(f.a, QString());
         if (operation.stackEnabled())
             operation.push(new CHostRecord);
     },
     true, true},
    {"state", [](Fixture &f) { f.a->notifyStateChanged(); }, false, true},
    {"property", [](Fixture &f) { f.a->notifyPropertyChanged(); }, false, true},
    {"geometry", [](Fixture &f) { f.a->notifyGeometryChanged(); }, false, true},
    {"parameter", [](Fixture &f) { f.a->notifyParameterChanged(); }, false, true},
    {"document text", [](Fixture &f) { f.document.doc.setDocumentText(QStringLiteral("notes")); },
     false, true},
    {"icon", [](Fixture &f) { f.a->setIcon(QImage(4, 4, QImage::Format_ARGB32)); }, false, false},
    {"sort in order", [](Fixture &f) { f.a->sortChildren(); }, false, false},
};

} // namespace

class tst_Modified : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testFactory(); }
    void edits_data();
    void edits();
    void hostChangeInsideARecordedEdit();
    void unrecordedChangeOutlivesUndo();
    void openAndSave();
};

void tst_Modified::edits_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("recording");
    for (int i = 0; i < int(std::size(rows)); ++i) {
        QTest::addRow("%s, recording", rows[i].name) << i << true;
        QTest::addRow("%s, not recording", rows[i].name) << i << false;
    }
}

void tst_Modified::edits()
{
    QFETCH(int, row);
    QFETCH(bool, recording);
    const Row &r = rows[row];
    // A host record is pushed only while the stack records.
    const bool modifies = r.modifies && (recording || qstrcmp(r.name, "host record") != 0);

    Fixture f;
    CModelOperationStack *stack = f.document.doc.operationStack();
    stack->setEnabled(recording);
    stack->setRecordsMoves(true);
    QVERIFY(f.saved);
    QCOMPARE(f.signalled(), QList<bool>({true, false}));

    r.edit(f);
    QCOMPARE(f.document.doc.isModified(), modifies);
    QCOMPARE(f.signalled(), modifies ? QList<bool>({true}) : QList<bool>());
    QCOMPARE(stack->canUndo(), recording && r.recorded);
    if (stack->canUndo()) {
        stack->undo();
        QVERIFY(!f.document.doc.isModified());
        QCOMPARE(f.signalled(), QList<bool>({false}));
        stack->redo();
        QVERIFY(f.document.doc.isModified());
        QCOMPARE(f.signalled(), QList<bool>({true}));
    }

    QVERIFY(f.document.doc.save(f.path, nullptr));
    QVERIFY(!f.document.doc.isModified());
    QCOMPARE(f.signalled(), modifies ? QList<bool>({false}) : QList<bool>());
    if (stack->canUndo()) {
        stack->undo();
        QVERIFY(f.document.doc.isModified());
        QCOMPARE(f.signalled(), QList<bool>({true}));
    }
}

void tst_Modified::hostChangeInsideARecordedEdit()
{
    // A host field's edit announces itself; its record takes the announcement along, and undo
    // gives the file's state back. The same announcement in a group that records nothing stays.
    Fixture f;
    QVERIFY(f.record());
    CModelOperationStack *stack = f.document.doc.operationStack();
    {
        COperation group(f.a);
        f.a->setName(QStringLiteral("z"));
        f.a->notifyGeometryChanged();
    }
    QVERIFY(f.document.doc.isModified());
    stack->undo();
    QVERIFY(!f.document.doc.isModified());
    QCOMPARE(f.signalled(), QList<bool>({true, false}));
    {
        COperation group(f.a);
        f.a->notifyGeometryChanged();
    }
    QVERIFY(f.document.doc.isModified());
    QCOMPARE(f.signalled(), QList<bool>({true}));
}

void tst_Modified::unrecordedChangeOutlivesUndo()
{
    Fixture f;
    QVERIFY(f.record());
    CModelOperationStack *stack = f.document.doc.operationStack();
    f.a->setName(QStringLiteral("z"));
    f.document.doc.sortChildren();
    stack->undo();
    QVERIFY(stack->isClean());
    QVERIFY(f.document.doc.isModified());
    QCOMPARE(f.signalled(), QList<bool>({true}));
    stack->redo();
    stack->undo();
    QVERIFY(f.document.doc.isModified());
    QCOMPARE(f.signalled(), QList<bool>());
}

void tst_Modified::openAndSave()
{
    Fixture f;
    QVERIFY(f.record());
    f.a->setName(QStringLiteral("z"));
    QVERIFY(f.document.doc.isModified());
    QVERIFY(f.document.doc.save(f.path, nullptr));
    QVERIFY(!f.document.doc.isModified());
    // Saving renames the document after the file without counting as a change.
    QCOMPARE(f.document.doc.name(), QStringLiteral("doc"));
    QCOMPARE(f.signalled(), QList<bool>({true, false}));

    auto *opened = new CTestDocument;
    QSignalSpy spy(opened, &CDocumentBase::modifiedChanged);
    QVERIFY(opened->open(f.path, nullptr));
    QVERIFY(!opened->isModified());
    QCOMPARE(spy.count(), 0);
    opened->child(0)->setName(QStringLiteral("y"));
    QVERIFY(opened->isModified());
    QCOMPARE(spy.count(), 1);
    opened->close();

    // A refused open leaves a new document unmodified.
    auto *refused = new CTestDocument;
    refused->format = QStringLiteral("Other");
    QVERIFY(!refused->open(f.path, nullptr));
    QVERIFY(!refused->isModified());
    delete refused;
}

QTEST_GUILESS_MAIN(tst_Modified)

#include "tst_documentmodified.moc"
