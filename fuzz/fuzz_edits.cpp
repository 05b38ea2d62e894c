// SPDX-License-Identifier: MIT
// Runs the input as a program of edits, groupings, undo, redo, setClean, save and open on one
// document, and checks after every step that the tree is consistent and that the undo history
// matches a model of it: the serialized document of every state, where the clean state lies, and
// what can be undone or redone, exactly, duplicate references included. Moves and sorts are
// recorded edits when their flag byte says so; unrecorded ones change the tree behind the
// history's back, after which undo and redo must still find their objects and keep the tree
// consistent, but the states no longer match the model and only consistency is checked.
// Objects also leave for a second document or are detached, with their references in place, and
// come back; after every step the document's record reads back into a fresh document as the same
// tree with the same references, and the other trees stay consistent.

#include "fuzz_host.h"
#include "fuzz_program.h"

#include "StreamReading.h"

#include <QtCore/QTemporaryDir>
#include <QtCore/QVector>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kMaxSteps = 256;
constexpr int kMaxObjects = 48;
constexpr int kMaxGroups = 6;

QString nameAt(int index)
{
    switch (index % 7) {
    case 0:
        return QString();
    case 1:
        return QStringLiteral("");
    case 2:
        return QStringLiteral("a");
    case 3:
        return QStringLiteral("b");
    case 4:
        return QStringLiteral("B");
    case 5:
        return QString::fromUtf8("\xc3\xa4\xe2\x82\xac");
    default:
        return QString(200, QLatin1Char('x'));
    }
}

class CRun
{
public:
    CRun(const std::uint8_t *data, std::size_t size, const QString &path)
        : m_program(data, size)
        , m_path(path)
    {
        m_document = newFuzzDocument(true);
        m_document->newDocument();
        m_document->operationStack()->setEnabled(true);
        m_other = newFuzzDocument(false);
        m_other->newDocument();
        m_other->operationStack()->setEnabled(true);
        restart();
    }
    ~CRun()
    {
        m_other->close();
        // Loose trees hold references only among themselves, so deleting one leaves no link.
        qDeleteAll(m_loose);
    }

    void run()
    {
        for (int step = 0; step < kMaxSteps && !m_program.atEnd(); ++step) {
            const auto op = EditOp(m_program.next() % EDIT_OP_COUNT);
            execute(op);
            if (m_verbose)
                std::fprintf(stderr, "step %d: op %d, state %d of %d, clean %d%s\n%s", step, op,
                             m_position, int(m_states.size()) - 1, m_clean,
                             m_tainted ? ", unrecorded edits" : "",
                             qPrintable(describeTree(m_document)));
            verify();
        }
        while (!m_groups.empty())
            endGroup();
        verify();
        // Back to the start and forward again; after unrecorded edits only without a crash.
        CModelOperationStack *stack = m_document->operationStack();
        while (stack->canUndo()) {
            stack->undo();
            --m_position;
            verify();
        }
        check(m_tainted || m_position == 0, "fewer undo entries than recorded edits");
        while (stack->canRedo()) {
            stack->redo();
            ++m_position;
            verify();
        }
        check(m_tainted || m_position == m_states.size() - 1,
              "fewer redo entries than undone entries");
        m_document->close();
    }

private:
    CModelOperationStack *stack() const { return m_document->operationStack(); }

    // The history starts over from the document as it is.
    void restart()
    {
        m_states = {snapshot(m_document)};
        m_descriptions = {m_verbose ? describeTree(m_document) : QString()};
        m_position = 0;
        m_clean = 0;
        m_groupClean = GROUP_NO_CLEAN;
        m_tainted = false;
    }

    // Moves and sorts: recorded when the flag byte's low bit is set, or the history is tainted.
    bool movesRecorded()
    {
        const bool on = m_program.next() & 1;
        stack()->setRecordsMoves(on);
        return on;
    }

    IModelObject *pick(bool documentToo)
    {
        const QList<IModelObject *> objects = objectsOf(m_document);
        const int first = documentToo ? 0 : 1;
        if (objects.size() <= first)
            return nullptr;
        return objects.at(first + m_program.pick(int(objects.size()) - first));
    }

    // Null for 0, otherwise one of count entries.
    int pickBefore(int count)
    {
        const int choice = m_program.next();
        if (choice == 0 || count == 0)
            return -1;
        return (choice - 1) % count;
    }

    // An entry lands when the outermost operation recorded something; it discards the redo
    // states, and with them a clean state among them.
    void recorded(bool records)
    {
        if (!m_groups.empty()) {
            if (records && m_groupClean == GROUP_LANDS_CLEAN)
                m_groupClean = GROUP_CHANGED_SINCE;
            m_groupRecorded |= records;
            return;
        }
        const GroupClean groupClean = m_groupClean;
        m_groupClean = GROUP_NO_CLEAN;
        if (!records || m_tainted)
            return;
        if (m_clean > m_position)
            m_clean = -1;
        m_states.resize(m_position + 1);
        m_states.append(snapshot(m_document));
        m_descriptions.resize(m_position + 1);
        m_descriptions.append(m_verbose ? describeTree(m_document) : QString());
        ++m_position;
        // A save inside the group names the state its entry lands in, unless the group changed
        // the document after it.
        if (groupClean == GROUP_LANDS_CLEAN)
            m_clean = m_position;
        else if (groupClean == GROUP_CHANGED_SINCE)
            m_clean = -1;
    }

    // setClean(), also through save(): inside a group that has recorded something, the clean
    // state is the one the group's entry lands in; until then the current one shows clean.
    void markClean()
    {
        m_clean = m_position;
        m_groupClean = !m_groups.empty() && m_groupRecorded ? GROUP_LANDS_CLEAN : GROUP_NO_CLEAN;
    }

    void endGroup()
    {
        m_groups.pop_back();
        if (m_groups.empty()) {
            const bool records = m_groupRecorded;
            m_groupRecorded = false;
            recorded(records);
        }
    }

    void execute(EditOp op)
    {
        switch (op) {
        case OP_INSERT: {
            IModelObject *parent = pick(true);
            const int kind = m_program.next();
            const int before = pickBefore(parent->childSize());
            const QString name = nameAt(m_program.next());
            const qint32 field = qint32(m_program.word());
            if (objectsOf(m_document).size() >= kMaxObjects)
                return;
            IModelObject *object = newHostNode(kind, field);
            object->setName(name);
            object->insertInto(parent, before < 0 ? nullptr : parent->child(before));
            recorded(true);
            return;
        }
        case OP_DESTROY:
            if (IModelObject *object = pick(false)) {
                object->destroy();
                recorded(true);
            }
            return;
        case OP_REMOVE_ALL: {
            IModelObject *object = pick(true);
            const bool records = object->childSize() > 0 || object->referenceSize() > 0;
            object->removeAll();
            recorded(records);
            return;
        }
        case OP_SET_NAME: {
            // The document keeps its name: saving under that name then changes nothing.
            IModelObject *object = pick(false);
            const QString name = nameAt(m_program.next());
            if (!object)
                return;
            const bool records = name != object->name();
            object->setName(name);
            recorded(records);
            return;
        }
        case OP_SET_COLOR: {
            IModelObject *object = pick(true);
            const QRgb color = m_program.word();
            const bool records = color != object->color();
            object->setColor(color);
            recorded(records);
            return;
        }
        case OP_ADD_REFERENCE: {
            IModelObject *object = pick(true);
            IModelObject *target = pick(true);
            const int before = pickBefore(object->referenceSize());
            object->addReference(target, before < 0 ? nullptr : object->reference(before));
            recorded(true);
            return;
        }
        case OP_REMOVE_REFERENCE:
        case OP_REMOVE_REFERENCE_OF: {
            IModelObject *object = pick(true);
            const int index = m_program.pick(object->referenceSize());
            if (object->referenceSize() == 0)
                return;
            if (op == OP_REMOVE_REFERENCE)
                object->removeReference(index);
            else
                object->removeReference(object->reference(index));
            recorded(true);
            return;
        }
        case OP_MOVE: {
            IModelObject *object = pick(false);
            IModelObject *parent = pick(true);
            const bool records = movesRecorded();
            if (!object || parent == object || object->hasDescendant(parent))
                return;
            const int before = pickBefore(parent->childSize());
            const IModelObject *oldParent = object->parentObject();
            const int oldIndex = object->indexInParent();
            object->moveTo(parent, before < 0 ? nullptr : parent->child(before));
            // A move to where the object stands records nothing.
            const bool moved
                = object->parentObject() != oldParent || object->indexInParent() != oldIndex;
            if (records)
                recorded(moved);
            else if (moved)
                m_tainted = true;
            return;
        }
        case OP_DETACH:
            if (IModelObject *object = pick(false)) {
                object->moveTo(nullptr, nullptr);
                m_loose.append(object);
                m_tainted = true;
            }
            return;
        case OP_MOVE_AWAY: {
            IModelObject *object = pick(false);
            const QList<IModelObject *> targets = objectsOf(m_other);
            IModelObject *parent = targets.at(m_program.pick(int(targets.size())));
            const int before = pickBefore(parent->childSize());
            if (!object)
                return;
            object->moveTo(parent, before < 0 ? nullptr : parent->child(before));
            m_tainted = true;
            return;
        }
        case OP_BRING_BACK: {
            const QList<IModelObject *> away = awayObjects();
            IModelObject *object
                = away.isEmpty() ? nullptr : away.at(m_program.pick(int(away.size())));
            IModelObject *parent = pick(true);
            const int before = pickBefore(parent->childSize());
            if (!object || objectsOf(m_document).size() >= kMaxObjects)
                return;
            if (!object->parentObject())
                m_loose.removeOne(object);
            object->moveTo(parent, before < 0 ? nullptr : parent->child(before));
            m_tainted = true;
            return;
        }
        case OP_AWAY_REFERENCE: {
            const QList<IModelObject *> away = awayObjects() + QList<IModelObject *> {m_other};
            IModelObject *object = away.at(m_program.pick(int(away.size())));
            IModelObject *target = away.at(m_program.pick(int(away.size())));
            const int size = object->referenceSize();
            const bool sameTree = rootOf(object) == rootOf(target);
            object->addReference(target, nullptr);
            check(object->referenceSize() == size + (sameTree ? 1 : 0),
                  "a reference across two trees was taken, or one inside a tree refused");
            return;
        }
        case OP_SORT: {
            IModelObject *parent = pick(true);
            const bool records = movesRecorded();
            const QByteArray before = snapshot(m_document);
            parent->sortChildren();
            const bool changed = snapshot(m_document) != before;
            if (records)
                recorded(changed);
            else if (changed)
                m_tainted = true;
            return;
        }
        case OP_BEGIN_GROUP: {
            IModelObject *object = pick(true);
            if (m_groups.size() < std::size_t(kMaxGroups))
                m_groups.push_back(std::make_unique<COperation>(object));
            return;
        }
        case OP_END_GROUP:
            if (!m_groups.empty())
                endGroup();
            return;
        case OP_UNDO:
            if (stack()->canUndo()) {
                stack()->undo();
                --m_position;
            }
            return;
        case OP_REDO:
            if (stack()->canRedo()) {
                stack()->redo();
                ++m_position;
            }
            return;
        case OP_SET_CLEAN:
            stack()->setClean();
            markClean();
            return;
        case OP_SAVE:
            save();
            return;
        case OP_OPEN:
            open(m_program.next() & 1);
            return;
        case EDIT_OP_COUNT:
            break;
        }
    }

    // The objects of the other document and of the loose trees, the other document excluded.
    QList<IModelObject *> awayObjects() const
    {
        QList<IModelObject *> objects = objectsOf(m_other);
        objects.removeFirst();
        for (IModelObject *root : m_loose)
            objects += objectsOf(root);
        return objects;
    }

    // What save() writes reads back into a fresh document as the same tree and references.
    static void checkReadsBack(CDocumentBase *document)
    {
        const QByteArray bytes = snapshot(document);
        CTestDocument *copy = newFuzzDocument(false);
        ByteReader reader(bytes);
        IProgressBase progress;
        copy->read(&reader.stream, CStreamVersion(1, 0, 0), &progress);
        if (!reader.stream.isFailed())
            copy->readReferences(&reader.stream, CStreamVersion(1, 0, 0));
        check(!reader.stream.isFailed() && reader.data.atEnd(),
              "the saved tree does not read back");
        checkTree(copy);
        check(describeTree(copy) == describeTree(document) && snapshot(copy) == bytes,
              "the saved tree reads back as another tree");
        CTestDocument::dispose(copy);
    }

    void save()
    {
        check(m_document->save(m_path, nullptr), "save failed");
        check(stack()->isClean(), "a saved document is not clean");
        check(stack()->isEnabled(), "save switched recording off");
        check(m_document->name() == QStringLiteral("Fuzz"), "save renamed the document");
        markClean();
    }

    // Saves, opens the file into a second document and compares; the second one then either
    // takes over, with a history of its own, or is closed.
    void open(bool takeOver)
    {
        if (!m_groups.empty())
            return;
        save();
        auto *copy = newFuzzDocument(true);
        if (!copy->open(m_path, nullptr))
            fail("a saved document does not open");
        checkTree(copy);
        check(snapshot(copy) == snapshot(m_document), "the opened document differs");
        check(!copy->operationStack()->isEnabled(), "open switched recording on");
        if (!takeOver) {
            copy->close();
            return;
        }
        m_document->close();
        m_document = copy;
        stack()->setEnabled(true);
        restart();
    }

    void verify()
    {
        checkTree(m_document);
        checkTree(m_other);
        checkReadsBack(m_document);
        checkReadsBack(m_other);
        for (IModelObject *root : qAsConst(m_loose)) {
            for (IModelObject *object : objectsOf(root)) {
                for (int i = 0; i < object->referenceSize(); ++i)
                    check(rootOf(object->reference(i)) == root, "a loose tree refers outside");
                for (IModelObject *referrer : referrersOf(object))
                    check(rootOf(referrer) == root, "a loose tree is referred to from outside");
            }
        }
        if (m_tainted)
            return;
        const bool pending = !m_groups.empty();
        check(stack()->canUndo() == (!pending && m_position > 0), "canUndo() disagrees");
        check(stack()->canRedo() == (!pending && m_position < m_states.size() - 1),
              "canRedo() disagrees");
        check(stack()->isClean() == (m_clean == m_position), "isClean() disagrees");
        if (!pending && snapshot(m_document) != m_states.at(m_position)) {
            if (m_verbose)
                std::fprintf(stderr, "state %d was\n%sand is\n%s", m_position,
                             qPrintable(m_descriptions.at(m_position)),
                             qPrintable(describeTree(m_document)));
            fail("the document differs from the recorded state");
        }
    }

    CProgram m_program;
    QString m_path;
    CTestDocument *m_document;
    // Where objects go when they leave the document.
    CTestDocument *m_other;
    QList<IModelObject *> m_loose;
    std::vector<std::unique_ptr<COperation>> m_groups;
    bool m_groupRecorded = false;
    enum GroupClean { GROUP_NO_CLEAN, GROUP_LANDS_CLEAN, GROUP_CHANGED_SINCE };
    GroupClean m_groupClean = GROUP_NO_CLEAN;
    QVector<QByteArray> m_states; // by number of undo entries
    QVector<QString> m_descriptions; // of the states, for DOCMODEL_FUZZ_VERBOSE
    const bool m_verbose = qEnvironmentVariableIsSet("DOCMODEL_FUZZ_VERBOSE");
    int m_position = 0;
    int m_clean = 0; // -1 once the clean state cannot be reached
    bool m_tainted = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 4096)
        return -1;
    static QTemporaryDir dir;
    check(dir.isValid(), "no temporary directory");
    testFactory();
    CRun(data, size, dir.filePath(QStringLiteral("Fuzz"))).run();
    return 0;
}
