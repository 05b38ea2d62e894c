// SPDX-License-Identifier: MIT
// The history features of the undo stack: navigation, the signals of each value, the limits by
// count and by memory, merging. Scripts of steps, each followed by a check of every query and of
// every signal of the stack, with its argument, in order.

#include "TestRecords.h"
#include "fixtures.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QtTest>

namespace {

QList<const CUndoOperation *> entriesOf(const CModelOperationStack *stack)
{
    QList<const CUndoOperation *> all;
    for (int i = 0; i < stack->count(); ++i)
        all.append(stack->entry(i));
    return all;
}

// A record of a declared size, so that memory limits can be tested in round numbers on any Qt.
// Applying it records its mirror, as an opposite edit would; the live ones are counted.
class CSizedRecord : public CUndoOperation
{
public:
    static const qint64 kUnit = 10000;

    explicit CSizedRecord(int units)
        : CUndoOperation(QStringLiteral("Sized %1").arg(units))
        , m_units(units)
    {
        ++alive;
    }
    ~CSizedRecord() override { --alive; }

    void apply(CDocumentBase *document) override
    {
        CModelOperation opposite(document, QString());
        QVERIFY(opposite.stackEnabled());
        opposite.push(new CSizedRecord(m_units));
    }
    qint64 byteSize() const override { return m_units * kUnit; }

    static int alive;

private:
    int m_units;
};

int CSizedRecord::alive = 0;

// Undoing it records nothing, so its entry is lost.
class CLostRecord : public CUndoOperation
{
public:
    CLostRecord()
        : CUndoOperation(QStringLiteral("Lost"))
    { }
    void apply(CDocumentBase *) override { }
};

struct Step
{
    const char *action;
    // "index/count cClean text... {a b}": cleanIndex() as a number or "-" for -1; the texts of
    // every entry, oldest first; the names of the two objects, "#n" after one of colour grey(n).
    const char *state;
    // The stack's signals, in order, '|' between them: start, finish, changed, clean=0|1 and
    // index=, canUndo=, canRedo=, undoText=, redoText= with the argument.
    const char *emitted;
};
using Script = QVector<Step>;

// Texts in the scripts: R(x) is the text of renaming x, C(x) that of recolouring x, S(n) that of
// a sized record of n units.
QString expandTexts(const QString &shorthand)
{
    QString text = shorthand;
    text.replace(QRegularExpression(QStringLiteral("R\\(([^)]*)\\)")),
                 QStringLiteral("Rename \"\\1\""));
    text.replace(QRegularExpression(QStringLiteral("C\\(([^)]*)\\)")),
                 QStringLiteral("Color \"\\1\""));
    text.replace(QRegularExpression(QStringLiteral("S\\(([^)]*)\\)")), QStringLiteral("Sized \\1"));
    return text;
}

QRgb grey(int n)
{
    return qRgb(n, n, n);
}

// A document with two children, a and b, recording on; every signal of its stack logged.
struct Fixture
{
    Fixture()
    {
        a = new CNodeA(QStringLiteral("a"));
        a->insertInto(&document, nullptr);
        b = new CNodeA(QStringLiteral("b"));
        b->insertInto(&document, nullptr);
        stack()->setEnabled(true);
        logSignals();
    }
    ~Fixture()
    {
        stack()->setEnabled(false);
        document.removeAll();
    }
    Q_DISABLE_COPY(Fixture)

    CModelOperationStack *stack() const { return document.operationStack(); }

    void logSignals()
    {
        CModelOperationStack *s = stack();
        QStringList *log = &this->log;
        auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
        QObject::connect(s, &CModelOperationStack::operationStarted,
                         [log] { log->append(QStringLiteral("start")); });
        QObject::connect(s, &CModelOperationStack::operationFinished,
                         [log] { log->append(QStringLiteral("finish")); });
        QObject::connect(s, &CModelOperationStack::changed,
                         [log] { log->append(QStringLiteral("changed")); });
        QObject::connect(s, &CModelOperationStack::cleanChanged, [log, flag](bool on) {
            log->append(QStringLiteral("clean=") + flag(on));
        });
        QObject::connect(s, &CModelOperationStack::indexChanged, [log](int index) {
            log->append(QStringLiteral("index=") + QString::number(index));
        });
        QObject::connect(s, &CModelOperationStack::canUndoChanged, [log, flag](bool on) {
            log->append(QStringLiteral("canUndo=") + flag(on));
        });
        QObject::connect(s, &CModelOperationStack::canRedoChanged, [log, flag](bool on) {
            log->append(QStringLiteral("canRedo=") + flag(on));
        });
        QObject::connect(s, &CModelOperationStack::undoTextChanged, [log](const QString &text) {
            log->append(QStringLiteral("undoText=") + text);
        });
        QObject::connect(s, &CModelOperationStack::redoTextChanged, [log](const QString &text) {
            log->append(QStringLiteral("redoText=") + text);
        });
    }

    IModelObject *object(QChar name) const { return name == QLatin1Char('a') ? a : b; }

    void run(const QString &action)
    {
        static const QRegularExpression rename(QStringLiteral("^([ab])=(.*)$"));
        static const QRegularExpression recolour(QStringLiteral("^([ab])#(\\d+)$"));
        static const QRegularExpression withNumber(QStringLiteral("^([siLMTwE])(-?\\d+)$"));
        QRegularExpressionMatch match;
        if (action.startsWith(QLatin1String("ab="))) {
            // One group of two records: the entry bears the text of the first.
            COperation group(&document);
            a->setName(action.mid(3));
            b->setName(action.mid(3));
        } else if ((match = rename.match(action)).hasMatch()) {
            object(match.captured(1).at(0))->setName(match.captured(2));
        } else if ((match = recolour.match(action)).hasMatch()) {
            object(match.captured(1).at(0))->setColor(grey(match.captured(2).toInt()));
        } else if ((match = withNumber.match(action)).hasMatch()) {
            const int n = match.captured(2).toInt();
            switch (match.captured(1).at(0).toLatin1()) {
            case 's': {
                CModelOperation operation(&document, QString());
                operation.push(new CSizedRecord(n));
                break;
            }
            case 'i':
                stack()->setIndex(n);
                break;
            case 'L':
                stack()->setUndoLimit(n);
                break;
            case 'M':
                stack()->setMemoryLimit(n * CSizedRecord::kUnit);
                break;
            case 'T':
                stack()->setMergeInterval(n);
                break;
            case 'w':
                QTest::qSleep(n);
                break;
            case 'E':
                enabled = n != 0;
                stack()->setEnabled(enabled);
                break;
            }
        } else if (action == QLatin1String("u")) {
            stack()->undo();
        } else if (action == QLatin1String("r")) {
            stack()->redo();
        } else if (action == QLatin1String("C")) {
            stack()->setClean();
        } else if (action == QLatin1String("X")) {
            stack()->clear();
        } else if (action == QLatin1String("e")) {
            COperation nothing(&document);
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown action ") + action));
        }
    }

    QString model() const
    {
        QStringList objects;
        for (const IModelObject *object : {a, b}) {
            QString text = object->name();
            if (object->color() != 0xff7a7a7a)
                text += QLatin1Char('#') + QString::number(qRed(object->color()));
            objects.append(text);
        }
        return QLatin1Char('{') + objects.join(QLatin1Char(' ')) + QLatin1Char('}');
    }

    // The whole observable state against state (see Step), and the signals since the last check
    // against expected; then forgets the signals. pending: an operation is open.
    void checkState(const char *state, const char *expected, bool pending = false)
    {
        const QString shorthand = QString::fromUtf8(state);
        const int braces = shorthand.indexOf(QLatin1Char('{'));
        QVERIFY2(braces > 0, state);
        const QStringList tokens
            = shorthand.left(braces).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QVERIFY2(tokens.size() >= 2, state);
        const QStringList counts = tokens.at(0).split(QLatin1Char('/'));
        const int index = counts.at(0).toInt();
        const int count = counts.at(1).toInt();
        const QString cleanToken = tokens.at(1).mid(1);
        const int cleanIndex = cleanToken == QLatin1String("-") ? -1 : cleanToken.toInt();
        QStringList expectedTexts;
        for (const QString &text : tokens.mid(2))
            expectedTexts.append(expandTexts(text));

        CModelOperationStack *s = stack();
        QCOMPARE(s->index(), index);
        QCOMPARE(s->count(), count);
        QCOMPARE(s->cleanIndex(), cleanIndex);
        QCOMPARE(s->isClean(), cleanIndex == index);
        QCOMPARE(s->isEnabled(), enabled);
        QCOMPARE(s->hasPendingOperation(), pending);
        const bool live = enabled && !pending;
        QCOMPARE(s->canUndo(), live && index > 0);
        QCOMPARE(s->canRedo(), live && index < count);
        QCOMPARE(expectedTexts.size(), count);
        for (int i = 0; i < count; ++i)
            QCOMPARE(s->text(i), expectedTexts.at(i));
        QCOMPARE(s->text(-1), QString());
        QCOMPARE(s->text(count), QString());
        QCOMPARE(s->undoText(), s->canUndo() ? expectedTexts.at(index - 1) : QString());
        QCOMPARE(s->redoText(), s->canRedo() ? expectedTexts.at(index) : QString());

        // Memory: the sum of the entries' sizes, and what the limits allow.
        const QList<const CUndoOperation *> entries = entriesOf(s);
        QCOMPARE(entries.size(), count);
        qint64 bytes = 0;
        int sized = 0;
        for (const CUndoOperation *entry : entries) {
            bytes += entry->byteSize();
            if (entry->text().startsWith(QLatin1String("Sized ")))
                ++sized;
        }
        QCOMPARE(s->memoryUsage(), bytes);
        // Every sized record that left the stack was deleted.
        QCOMPARE(CSizedRecord::alive, sized);
        if (s->undoLimit() > 0)
            QVERIFY(index <= s->undoLimit());
        if (s->memoryLimit() > 0)
            QVERIFY(s->memoryUsage() <= s->memoryLimit() || index <= 1);

        QCOMPARE(model(), shorthand.mid(braces));

        const QString signalText = expandTexts(QString::fromUtf8(expected));
        const QStringList expectedSignals
            = signalText.isEmpty() ? QStringList() : signalText.split(QLatin1Char('|'));
        QCOMPARE(log.join(QLatin1Char('|')), expectedSignals.join(QLatin1Char('|')));
        log.clear();
    }

    CTestDocument document;
    IModelObject *a = nullptr;
    IModelObject *b = nullptr;
    bool enabled = true;
    QStringList log;
};

} // namespace

Q_DECLARE_METATYPE(Script)

class tst_History : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testFactory(); }

    void scripts_data();
    void scripts();

    void nothingReportedWhilePending();
    void receiverConnectedLate();
    void countingStartsLate();
    void modelRecordSizes();
    void removeAllEntrySize();
    void memoryLimitKeepsTheLatestEdit();
    void mergeOfRenamesRestoresTheOldest();
    void mergeIntervalPassed();
    void recordsMovesFlag();
    void announcements_data();
    void announcements();
    void setIndexWhereTheStackCannotGo_data();
    void setIndexWhereTheStackCannotGo();
    void setIndexUnderLimits_data();
    void setIndexUnderLimits();
};

void tst_History::scripts_data()
{
    // clang-format off
    QTest::addColumn<Script>("script");

    QTest::newRow("undo, redo and setIndex") << Script{
        {"a=a1", "1/1 c0 R(a) {a1 b}",
         "start|clean=0|changed|finish|index=1|canUndo=1|undoText=R(a)"},
        {"a=a2", "2/2 c0 R(a) R(a1) {a2 b}", "start|changed|finish|index=2|undoText=R(a1)"},
        {"u", "1/2 c0 R(a) R(a1) {a1 b}",
         "start|changed|finish|changed|index=1|canRedo=1|undoText=R(a)|redoText=R(a1)"},
        {"u", "0/2 c0 R(a) R(a1) {a b}",
         "start|clean=1|changed|finish|changed|index=0|canUndo=0|undoText=|redoText=R(a)"},
        {"r", "1/2 c0 R(a) R(a1) {a1 b}",
         "start|clean=0|changed|finish|changed|index=1|canUndo=1|undoText=R(a)|redoText=R(a1)"},
        {"i2", "2/2 c0 R(a) R(a1) {a2 b}",
         "start|changed|finish|changed|index=2|canRedo=0|undoText=R(a1)|redoText="},
        {"i2", "2/2 c0 R(a) R(a1) {a2 b}", ""},
        {"i0", "0/2 c0 R(a) R(a1) {a b}",
         "start|changed|finish|changed|start|clean=1|changed|finish|changed"
         "|index=0|canUndo=0|canRedo=1|undoText=|redoText=R(a)"},
        {"i9", "2/2 c0 R(a) R(a1) {a2 b}",
         "start|clean=0|changed|finish|changed|start|changed|finish|changed"
         "|index=2|canUndo=1|canRedo=0|undoText=R(a1)|redoText="},
        {"i-3", "0/2 c0 R(a) R(a1) {a b}",
         "start|changed|finish|changed|start|clean=1|changed|finish|changed"
         "|index=0|canUndo=0|canRedo=1|undoText=|redoText=R(a)"},
        {"i1", "1/2 c0 R(a) R(a1) {a1 b}",
         "start|clean=0|changed|finish|changed|index=1|canUndo=1|undoText=R(a)|redoText=R(a1)"},
        // A new edit deletes the redo entries.
        {"b=b1", "2/2 c0 R(a) R(b) {a1 b1}",
         "start|changed|finish|index=2|canRedo=0|undoText=R(b)|redoText="},
        {"e", "2/2 c0 R(a) R(b) {a1 b1}", "start|finish"},
    };

    QTest::newRow("clean state, lost and found") << Script{
        {"a=a1", "1/1 c0 R(a) {a1 b}",
         "start|clean=0|changed|finish|index=1|canUndo=1|undoText=R(a)"},
        {"a=a2", "2/2 c0 R(a) R(a1) {a2 b}", "start|changed|finish|index=2|undoText=R(a1)"},
        {"C", "2/2 c2 R(a) R(a1) {a2 b}", "clean=1"},
        {"C", "2/2 c2 R(a) R(a1) {a2 b}", ""},
        {"u", "1/2 c2 R(a) R(a1) {a1 b}",
         "start|clean=0|changed|finish|changed|index=1|canRedo=1|undoText=R(a)|redoText=R(a1)"},
        {"u", "0/2 c2 R(a) R(a1) {a b}",
         "start|changed|finish|changed|index=0|canUndo=0|undoText=|redoText=R(a)"},
        // The clean state was among the redo entries.
        {"b=b1", "1/1 c- R(b) {a b1}",
         "start|changed|finish|index=1|canUndo=1|canRedo=0|undoText=R(b)|redoText="},
        {"u", "0/1 c- R(b) {a b}",
         "start|changed|finish|changed|index=0|canUndo=0|canRedo=1|undoText=|redoText=R(b)"},
        {"r", "1/1 c- R(b) {a b1}",
         "start|changed|finish|changed|index=1|canUndo=1|canRedo=0|undoText=R(b)|redoText="},
        {"C", "1/1 c1 R(b) {a b1}", "clean=1"},
        {"X", "0/0 c0 {a b1}", "changed|index=0|canUndo=0|undoText="},
        {"X", "0/0 c0 {a b1}", "changed"},
    };

    QTest::newRow("disabled") << Script{
        {"a=a1", "1/1 c0 R(a) {a1 b}",
         "start|clean=0|changed|finish|index=1|canUndo=1|undoText=R(a)"},
        {"u", "0/1 c0 R(a) {a b}",
         "start|clean=1|changed|finish|changed|index=0|canUndo=0|canRedo=1|undoText=|"
         "redoText=R(a)"},
        {"E0", "0/1 c0 R(a) {a b}", "changed|canRedo=0|redoText="},
        {"E0", "0/1 c0 R(a) {a b}", ""},
        // Disabled, an edit records nothing: the redo entry stays.
        {"b=b1", "0/1 c0 R(a) {a b1}", "start|finish"},
        {"E1", "0/1 c0 R(a) {a b1}", "changed|canRedo=1|redoText=R(a)"},
        {"r", "1/1 c0 R(a) {a1 b1}",
         "start|clean=0|changed|finish|changed|index=1|canUndo=1|canRedo=0|undoText=R(a)|"
         "redoText="},
    };

    QTest::newRow("undo limit") << Script{
        {"L2", "0/0 c0 {a b}", ""},
        {"a=a1", "1/1 c0 R(a) {a1 b}",
         "start|clean=0|changed|finish|index=1|canUndo=1|undoText=R(a)"},
        {"a=a2", "2/2 c0 R(a) R(a1) {a2 b}", "start|changed|finish|index=2|undoText=R(a1)"},
        // The oldest entry goes, and the clean state before it.
        {"a=a3", "2/2 c- R(a1) R(a2) {a3 b}", "start|changed|finish|undoText=R(a2)"},
        {"u", "1/2 c- R(a1) R(a2) {a2 b}",
         "start|changed|finish|changed|index=1|canRedo=1|undoText=R(a1)|redoText=R(a2)"},
        {"u", "0/2 c- R(a1) R(a2) {a1 b}",
         "start|changed|finish|changed|index=0|canUndo=0|undoText=|redoText=R(a1)"},
        {"C", "0/2 c0 R(a1) R(a2) {a1 b}", "clean=1"},
        {"i2", "2/2 c0 R(a1) R(a2) {a3 b}",
         "start|clean=0|changed|finish|changed|start|changed|finish|changed"
         "|index=2|canUndo=1|canRedo=0|undoText=R(a2)|redoText="},
        {"a=a4", "2/2 c- R(a2) R(a3) {a4 b}", "start|changed|finish|undoText=R(a3)"},
        {"L1", "1/1 c- R(a3) {a4 b}", "index=1"},
        {"C", "1/1 c1 R(a3) {a4 b}", "clean=1"},
        {"L0", "1/1 c1 R(a3) {a4 b}", ""},
        {"a=a5", "2/2 c1 R(a3) R(a4) {a5 b}",
         "start|clean=0|changed|finish|index=2|undoText=R(a4)"},
        // The clean state stays reachable: only the state before the dropped entry goes.
        {"L1", "1/1 c0 R(a4) {a5 b}", "index=1"},
        {"u", "0/1 c0 R(a4) {a4 b}",
         "start|clean=1|changed|finish|changed|index=0|canUndo=0|canRedo=1|undoText=|"
         "redoText=R(a4)"},
        {"r", "1/1 c0 R(a4) {a5 b}",
         "start|clean=0|changed|finish|changed|index=1|canUndo=1|canRedo=0|undoText=R(a4)|"
         "redoText="},
        {"a=a6", "1/1 c- R(a5) {a6 b}", "start|changed|finish|undoText=R(a5)"},
    };

    QTest::newRow("memory limit") << Script{
        {"M25", "0/0 c0 {a b}", ""},
        {"s10", "1/1 c0 S(10) {a b}",
         "start|clean=0|changed|finish|index=1|canUndo=1|undoText=S(10)"},
        // The same text again: no undoTextChanged.
        {"s10", "2/2 c0 S(10) S(10) {a b}", "start|changed|finish|index=2"},
        {"s10", "2/2 c- S(10) S(10) {a b}", "start|changed|finish"},
        // The latest entry stays, even alone above the limit.
        {"s30", "1/1 c- S(30) {a b}", "start|changed|finish|index=1|undoText=S(30)"},
        {"u", "0/1 c- S(30) {a b}",
         "start|changed|finish|changed|index=0|canUndo=0|canRedo=1|undoText=|redoText=S(30)"},
        {"s5", "1/1 c- S(5) {a b}",
         "start|changed|finish|index=1|canUndo=1|canRedo=0|undoText=S(5)|redoText="},
        {"M0", "1/1 c- S(5) {a b}", ""},
        {"C", "1/1 c1 S(5) {a b}", "clean=1"},
        {"s10", "2/2 c1 S(5) S(10) {a b}", "start|clean=0|changed|finish|index=2|undoText=S(10)"},
        {"s10", "3/3 c1 S(5) S(10) S(10) {a b}", "start|changed|finish|index=3"},
        {"M15", "1/1 c- S(10) {a b}", "index=1"},
        {"u", "0/1 c- S(10) {a b}",
         "start|changed|finish|changed|index=0|canUndo=0|canRedo=1|undoText=|redoText=S(10)"},
        // An undo side of one entry is never emptied, whatever the redo side holds.
        {"M1", "0/1 c- S(10) {a b}", ""},
        {"r", "1/1 c- S(10) {a b}",
         "start|changed|finish|changed|index=1|canUndo=1|canRedo=0|undoText=S(10)|redoText="},
        {"X", "0/0 c0 {a b}", "changed|clean=1|index=0|canUndo=0|undoText="},
    };

    QTest::newRow("merging within a minute") << Script{
        // An entry that landed without an interval has no time to merge by.
        {"a=a1", "1/1 c0 R(a) {a1 b}",
         "start|clean=0|changed|finish|index=1|canUndo=1|undoText=R(a)"},
        {"T60000", "1/1 c0 R(a) {a1 b}", ""},
        {"a=a2", "2/2 c0 R(a) R(a1) {a2 b}", "start|changed|finish|index=2|undoText=R(a1)"},
        {"a=a3", "2/2 c0 R(a) R(a1) {a3 b}", "start|changed|finish"},
        {"a=a4", "2/2 c0 R(a) R(a1) {a4 b}", "start|changed|finish"},
        // The merged entry's undo restores the oldest name.
        {"u", "1/2 c0 R(a) R(a1) {a1 b}",
         "start|changed|finish|changed|index=1|canRedo=1|undoText=R(a)|redoText=R(a1)"},
        {"r", "2/2 c0 R(a) R(a1) {a4 b}",
         "start|changed|finish|changed|index=2|canRedo=0|undoText=R(a1)|redoText="},
        // Another object's rename, another kind of record: entries of their own.
        {"b=b1", "3/3 c0 R(a) R(a1) R(b) {a4 b1}", "start|changed|finish|index=3|undoText=R(b)"},
        {"a#5", "4/4 c0 R(a) R(a1) R(b) C(a4) {a4#5 b1}",
         "start|changed|finish|index=4|undoText=C(a4)"},
        {"a#6", "4/4 c0 R(a) R(a1) R(b) C(a4) {a4#6 b1}", "start|changed|finish"},
        {"u", "3/4 c0 R(a) R(a1) R(b) C(a4) {a4 b1}",
         "start|changed|finish|changed|index=3|canRedo=1|undoText=R(b)|redoText=C(a4)"},
        // Not after an undo: the redo side was not empty.
        {"a#7", "4/4 c0 R(a) R(a1) R(b) C(a4) {a4#7 b1}",
         "start|changed|finish|index=4|canRedo=0|undoText=C(a4)|redoText="},
        {"a#8", "4/4 c0 R(a) R(a1) R(b) C(a4) {a4#8 b1}", "start|changed|finish"},
        // Not across the clean state.
        {"C", "4/4 c4 R(a) R(a1) R(b) C(a4) {a4#8 b1}", "clean=1"},
        {"a#9", "5/5 c4 R(a) R(a1) R(b) C(a4) C(a4) {a4#9 b1}",
         "start|clean=0|changed|finish|index=5"},
        {"a#10", "5/5 c4 R(a) R(a1) R(b) C(a4) C(a4) {a4#10 b1}", "start|changed|finish"},
        // Not with an entry of two records, on either side.
        {"ab=x", "6/6 c4 R(a) R(a1) R(b) C(a4) C(a4) R(a4) {x#10 x}",
         "start|changed|finish|index=6|undoText=R(a4)"},
        {"a=y", "7/7 c4 R(a) R(a1) R(b) C(a4) C(a4) R(a4) R(x) {y#10 x}",
         "start|changed|finish|index=7|undoText=R(x)"},
        {"ab=z", "8/8 c4 R(a) R(a1) R(b) C(a4) C(a4) R(a4) R(x) R(y) {z#10 z}",
         "start|changed|finish|index=8|undoText=R(y)"},
        {"i4", "4/8 c4 R(a) R(a1) R(b) C(a4) C(a4) R(a4) R(x) R(y) {a4#8 b1}",
         "start|changed|finish|changed|start|changed|finish|changed|start|changed|finish|changed"
         "|start|clean=1|changed|finish|changed|index=4|canRedo=1|undoText=C(a4)|redoText=C(a4)"},
        // Merging off again.
        {"T0", "4/8 c4 R(a) R(a1) R(b) C(a4) C(a4) R(a4) R(x) R(y) {a4#8 b1}", ""},
        {"b=b2", "5/5 c4 R(a) R(a1) R(b) C(a4) R(b1) {a4#8 b2}",
         "start|clean=0|changed|finish|index=5|canRedo=0|undoText=R(b1)|redoText="},
        {"b=b3", "6/6 c4 R(a) R(a1) R(b) C(a4) R(b1) R(b2) {a4#8 b3}",
         "start|changed|finish|index=6|undoText=R(b2)"},
    };

    QTest::newRow("merging with limits") << Script{
        {"T60000", "0/0 c0 {a b}", ""},
        {"L2", "0/0 c0 {a b}", ""},
        {"a=a1", "1/1 c0 R(a) {a1 b}",
         "start|clean=0|changed|finish|index=1|canUndo=1|undoText=R(a)"},
        {"b=b1", "2/2 c0 R(a) R(b) {a1 b1}", "start|changed|finish|index=2|undoText=R(b)"},
        {"b=b2", "2/2 c0 R(a) R(b) {a1 b2}", "start|changed|finish"},
        {"a=a2", "2/2 c- R(b) R(a1) {a2 b2}", "start|changed|finish|undoText=R(a1)"},
        {"i0", "0/2 c- R(b) R(a1) {a1 b}",
         "start|changed|finish|changed|start|changed|finish|changed"
         "|index=0|canUndo=0|canRedo=1|undoText=|redoText=R(b)"},
    };
    // clang-format on
}

void tst_History::scripts()
{
    QFETCH(Script, script);
    Fixture f;
    f.checkState("0/0 c0 {a b}", "");
    for (int i = 0; i < script.size(); ++i) {
        const Step &step = script.at(i);
        f.run(QString::fromUtf8(step.action));
        f.checkState(step.state, step.emitted);
        if (QTest::currentTestFailed()) {
            qWarning("at step %d, \"%s\"", i + 1, step.action);
            return;
        }
    }
}

// An open operation hides the stack's values (canUndo() is false while it is pending): nothing is
// reported until it ends, and then only what differs from before it began.
void tst_History::nothingReportedWhilePending()
{
    Fixture f;
    f.run(QStringLiteral("a=a1"));
    f.checkState("1/1 c0 R(a) {a1 b}",
                 "start|clean=0|changed|finish|index=1|canUndo=1|undoText=R(a)");
    {
        COperation group(&f.document);
        f.checkState("1/1 c0 R(a) {a1 b}", "start", true);
        f.stack()->clear();
        f.checkState("0/0 c0 {a1 b}", "changed|clean=1", true);
        f.stack()->setUndoLimit(3);
        f.stack()->setClean();
        f.checkState("0/0 c0 {a1 b}", "", true);
        f.a->setName(QStringLiteral("a2"));
        f.checkState("0/0 c0 {a2 b}", "", true);
    }
    // The index went to 0 and back and canUndo() was false in between: neither is reported.
    f.checkState("1/1 c0 R(a1) {a2 b}", "clean=0|changed|finish|undoText=R(a1)");
}

// A receiver that connects late hears of the changes from then on, not of older ones.
void tst_History::receiverConnectedLate()
{
    CTestDocument document;
    auto *a = new CNodeA(QStringLiteral("a"));
    a->insertInto(&document, nullptr);
    CModelOperationStack *stack = document.operationStack();
    stack->setEnabled(true);
    a->setName(QStringLiteral("a1"));
    a->setName(QStringLiteral("a2"));

    QSignalSpy index(stack, &CModelOperationStack::indexChanged);
    QSignalSpy canUndo(stack, &CModelOperationStack::canUndoChanged);
    QSignalSpy undoText(stack, &CModelOperationStack::undoTextChanged);
    QSignalSpy redoText(stack, &CModelOperationStack::redoTextChanged);
    stack->setClean();
    QCOMPARE(index.count() + canUndo.count() + undoText.count() + redoText.count(), 0);
    stack->undo();
    QCOMPARE(index.count(), 1);
    QCOMPARE(index.at(0).at(0).toInt(), 1);
    QCOMPARE(canUndo.count(), 0);
    QCOMPARE(undoText.count(), 1);
    QCOMPARE(undoText.at(0).at(0).toString(), QStringLiteral("Rename \"a\""));
    QCOMPARE(redoText.count(), 1);
    QCOMPARE(redoText.at(0).at(0).toString(), QStringLiteral("Rename \"a1\""));

    stack->setEnabled(false);
    document.removeAll();
}

// The stack counts nothing until memoryUsage() is first asked; then it counts what it holds once
// and keeps the sum as entries come and go.
void tst_History::countingStartsLate()
{
    Fixture f;
    for (const char *action : {"a=a1", "s3", "a=a2", "u", "u"})
        f.run(QString::fromUtf8(action));
    f.log.clear();
    const QList<const CUndoOperation *> entries = entriesOf(f.stack());
    qint64 bytes = 0;
    for (const CUndoOperation *entry : entries)
        bytes += entry->byteSize();
    QVERIFY(bytes > 3 * CSizedRecord::kUnit);
    QCOMPARE(f.stack()->memoryUsage(), bytes);
    for (const char *action : {"r", "b=b1", "u", "s2"}) {
        f.run(QString::fromUtf8(action));
        qint64 sum = 0;
        for (const CUndoOperation *entry : entriesOf(f.stack()))
            sum += entry->byteSize();
        QCOMPARE(f.stack()->memoryUsage(), sum);
    }
}

// Every kind of the model's records, in entries of their own and together: the usage follows the
// entries, and each entry holds at least the blocks of its records.
void tst_History::modelRecordSizes()
{
    TreeFixture f;
    IModelObject *container = f.add(&f.document, QStringLiteral("container"));
    IModelObject *target = f.add(&f.document, QStringLiteral("target"));
    f.record();
    CModelOperationStack *stack = f.stack();
    QCOMPARE(stack->memoryUsage(), qint64(0));

    auto check = [&](const char *step) {
        qint64 sum = 0;
        for (const CUndoOperation *entry : entriesOf(stack)) {
            QVERIFY2(entry->byteSize() >= 64, step);
            sum += entry->byteSize();
        }
        QVERIFY2(stack->memoryUsage() == sum, step);
    };

    for (int i = 0; i < 20; ++i)
        f.add(container, QStringLiteral("child %1").arg(i));
    check("inserts");
    const qint64 inserted = stack->memoryUsage();
    QVERIFY(inserted > 0);
    container->child(3)->addReference(target, nullptr);
    container->child(4)->addReference(container->child(3), nullptr);
    check("references");
    container->child(5)->setColor(qRgb(1, 2, 3));
    container->child(5)->setName(QStringLiteral("a longer name than the others have"));
    check("rename and recolour");
    const qint64 beforeDeletion = stack->memoryUsage();
    container->child(3)->destroy();
    check("destroy");
    QVERIFY(stack->memoryUsage() > beforeDeletion);
    container->removeAll();
    check("removeAll");
    // A deletion record keeps the object's data: 17 of them weigh more than a rename.
    QVERIFY(stack->memoryUsage() - beforeDeletion > 17 * 64);
    while (stack->canUndo()) {
        stack->undo();
        check("undo");
    }
    while (stack->canRedo()) {
        stack->redo();
        check("redo");
    }
    stack->clear();
    QCOMPARE(stack->memoryUsage(), qint64(0));
}

// The entry of removeAll() over n objects counts every deletion record with its data: at least
// the record blocks, and not far beyond what the objects' saved records need.
void tst_History::removeAllEntrySize()
{
    TreeFixture f;
    IModelObject *container = f.add(&f.document, QStringLiteral("container"));
    const int n = 1000;
    for (int i = 0; i < n; ++i)
        f.add(container, QStringLiteral("child %1").arg(i));
    f.record();
    CModelOperationStack *stack = f.stack();
    QCOMPARE(stack->memoryUsage(), qint64(0));
    container->removeAll();
    QCOMPARE(stack->count(), 1);
    const qint64 bytes = stack->memoryUsage();
    QCOMPARE(entriesOf(stack).at(0)->byteSize(), bytes);
    // A deletion record, its buffer object and its data, in the entry's list.
    QVERIFY2(bytes > n * 128, qPrintable(QString::number(bytes)));
    QVERIFY2(bytes < n * 1024, qPrintable(QString::number(bytes)));
    stack->undo();
    QCOMPARE(container->childSize(), n);
    QCOMPARE(container->child(n - 1)->name(), QStringLiteral("child %1").arg(n - 1));
    QVERIFY(stack->memoryUsage() > 0);
}

void tst_History::memoryLimitKeepsTheLatestEdit()
{
    TreeFixture f;
    IModelObject *container = f.add(&f.document, QStringLiteral("container"));
    for (int i = 0; i < 50; ++i)
        f.add(container, QStringLiteral("child %1").arg(i));
    f.record();
    CModelOperationStack *stack = f.stack();
    stack->setMemoryLimit(1);
    for (int i = 0; i < 5; ++i) {
        container->child(i)->setName(QStringLiteral("renamed %1").arg(i));
        QCOMPARE(stack->count(), 1);
        QCOMPARE(stack->undoText(), QStringLiteral("Rename \"child %1\"").arg(i));
    }
    container->removeAll();
    QCOMPARE(stack->count(), 1);
    QCOMPARE(stack->cleanIndex(), -1);
    stack->undo();
    QCOMPARE(container->childSize(), 50);
    QCOMPARE(container->child(4)->name(), QStringLiteral("renamed 4"));
    // Undone, the deletion's entry is on the redo side; the undo side is empty.
    QCOMPARE(stack->index(), 0);
    QCOMPARE(stack->count(), 1);
    stack->redo();
    QCOMPARE(container->childSize(), 0);
}

// Renames and recolours of one object through setName() and setColor(): one entry, whose undo
// brings back the oldest value, whatever the edits in between.
void tst_History::mergeOfRenamesRestoresTheOldest()
{
    TreeFixture f;
    IModelObject *object = f.add(&f.document, QStringLiteral("start"));
    IModelObject *other = f.add(&f.document, QStringLiteral("other"));
    f.record();
    CModelOperationStack *stack = f.stack();
    stack->setMergeInterval(60000);
    const QRgb oldColor = object->color();
    for (int i = 0; i < 10; ++i)
        object->setName(QStringLiteral("name %1").arg(i));
    QCOMPARE(stack->count(), 1);
    QCOMPARE(stack->undoText(), QStringLiteral("Rename \"start\""));
    for (int i = 0; i < 10; ++i)
        object->setColor(qRgb(i, i, i));
    QCOMPARE(stack->count(), 2);
    QCOMPARE(stack->undoText(), QStringLiteral("Color \"name 9\""));
    other->setColor(qRgb(9, 9, 9));
    QCOMPARE(stack->count(), 3);
    const qint64 usage = stack->memoryUsage();
    object->setColor(qRgb(50, 50, 50));
    QCOMPARE(stack->count(), 4);
    object->setColor(qRgb(60, 60, 60));
    QCOMPARE(stack->count(), 4);
    // A merge drops the newer record and keeps the sum right.
    QVERIFY(stack->memoryUsage() > usage);
    qint64 sum = 0;
    for (const CUndoOperation *entry : entriesOf(stack))
        sum += entry->byteSize();
    QCOMPARE(stack->memoryUsage(), sum);

    stack->setIndex(1);
    QCOMPARE(object->name(), QStringLiteral("name 9"));
    QCOMPARE(object->color(), oldColor);
    QCOMPARE(other->color(), oldColor);
    stack->undo();
    QCOMPARE(object->name(), QStringLiteral("start"));
    stack->setIndex(stack->count());
    QCOMPARE(object->name(), QStringLiteral("name 9"));
    QCOMPARE(object->color(), qRgb(60, 60, 60));
    QCOMPARE(other->color(), qRgb(9, 9, 9));
}

// Past the interval nothing merges: 1 ms, then a pause of 50 ms.
void tst_History::mergeIntervalPassed()
{
    TreeFixture f;
    IModelObject *object = f.add(&f.document, QStringLiteral("start"));
    f.record();
    CModelOperationStack *stack = f.stack();
    stack->setMergeInterval(1);
    QCOMPARE(stack->mergeInterval(), 1);
    object->setName(QStringLiteral("first"));
    QTest::qSleep(50);
    object->setName(QStringLiteral("second"));
    QCOMPARE(stack->count(), 2);
    QTest::qSleep(50);
    object->setColor(qRgb(1, 1, 1));
    QTest::qSleep(50);
    object->setColor(qRgb(2, 2, 2));
    QCOMPARE(stack->count(), 4);
    stack->undo();
    QCOMPARE(object->color(), qRgb(1, 1, 1));
}

void tst_History::recordsMovesFlag()
{
    CTestDocument document;
    CModelOperationStack *stack = document.operationStack();
    QVERIFY(!stack->recordsMoves());
    stack->setRecordsMoves(true);
    QVERIFY(stack->recordsMoves());
    stack->setRecordsMoves(false);
    QVERIFY(!stack->recordsMoves());
    QCOMPARE(stack->undoLimit(), 0);
    QCOMPARE(stack->memoryLimit(), qint64(0));
    QCOMPARE(stack->mergeInterval(), 0);
}

// From three renames with the clean state at 0 and the current state after the second: each
// change announces its entries in order with the other signals, and a copy that follows the
// announcements holds the stack's texts.
void tst_History::announcements_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("expected");

    QTest::newRow("edit") << "edit"
                          << "removed(2,2)|inserted(2,2)|changed|finish|index=3";
    QTest::newRow("undo") << "undo"
                          << "changed|finish|changed|index=1";
    QTest::newRow("undo under another text") << "renamingUndo"
                                             << "changed|finish|entryChanged(3)|changed|index=3";
    QTest::newRow("undo of an entry that records nothing") << "lostUndo"
                                                           << "finish|removed(3,3)|changed|index=3";
    QTest::newRow("undo limit") << "undoLimit"
                                << "removed(0,0)|index=1";
    QTest::newRow("edit over the undo limit")
        << "editOverLimit"
        << "removed(2,2)|inserted(2,2)|removed(0,0)|changed|finish";
    QTest::newRow("merge") << "merge"
                           << "entryChanged(3)|changed|finish";
    QTest::newRow("clear") << "clear"
                           << "removed(0,2)|changed|clean=1|index=0";
}

void tst_History::announcements()
{
    QFETCH(QString, change);
    QFETCH(QString, expected);

    TreeFixture f;
    IModelObject *a = f.add(&f.document, QStringLiteral("a"));
    f.record();
    f.stack()->setClean();
    for (int i = 1; i <= 3; ++i)
        a->setName(QStringLiteral("e%1").arg(i));
    f.stack()->undo();

    QStringList log;
    QStringList copy;
    for (int i = 0; i < f.stack()->count(); ++i)
        copy.append(f.stack()->text(i));
    using S = CModelOperationStack;
    // Goes before the copy and the log do, and its connections with it.
    QObject context;
    QObject::connect(f.stack(), &S::entriesInserted, &context, [&](int first, int last) {
        log.append(QStringLiteral("inserted(%1,%2)").arg(first).arg(last));
        for (int i = first; i <= last; ++i)
            copy.insert(i, f.stack()->text(i));
    });
    QObject::connect(f.stack(), &S::entriesRemoved, &context, [&](int first, int last) {
        log.append(QStringLiteral("removed(%1,%2)").arg(first).arg(last));
        copy.erase(copy.begin() + first, copy.begin() + last + 1);
    });
    QObject::connect(f.stack(), &S::entryChanged, &context, [&](int index) {
        log.append(QStringLiteral("entryChanged(%1)").arg(index));
        copy[index] = f.stack()->text(index);
    });
    QObject::connect(f.stack(), &S::cleanChanged, &context,
                     [&](bool clean) { log.append(QStringLiteral("clean=%1").arg(int(clean))); });
    QObject::connect(f.stack(), &S::changed, &context,
                     [&] { log.append(QStringLiteral("changed")); });
    QObject::connect(f.stack(), &S::operationFinished, &context,
                     [&] { log.append(QStringLiteral("finish")); });
    QObject::connect(f.stack(), &S::indexChanged, &context,
                     [&](int index) { log.append(QStringLiteral("index=%1").arg(index)); });

    const auto file = [&](CUndoOperation *record) {
        CModelOperation operation(&f.document, QString());
        operation.push(record);
    };
    if (change == QLatin1String("edit")) {
        a->setName(QStringLiteral("x"));
    } else if (change == QLatin1String("undo")) {
        f.stack()->undo();
    } else if (change == QLatin1String("renamingUndo")) {
        f.stack()->redo();
        file(new CRenamingRecord(a));
        QCOMPARE(f.stack()->text(3), QString());
        log.clear();
        f.stack()->undo();
        QCOMPARE(f.stack()->text(3), QStringLiteral("Rename \"e3\""));
    } else if (change == QLatin1String("lostUndo")) {
        f.stack()->redo();
        file(new CLostRecord);
        log.clear();
        f.stack()->undo();
    } else if (change == QLatin1String("undoLimit")) {
        f.stack()->setUndoLimit(1);
    } else if (change == QLatin1String("editOverLimit")) {
        f.stack()->setUndoLimit(2);
        log.clear();
        a->setName(QStringLiteral("x"));
    } else if (change == QLatin1String("merge")) {
        f.stack()->redo();
        f.stack()->setMergeInterval(60 * 60 * 1000);
        a->setName(QStringLiteral("m1"));
        log.clear();
        a->setName(QStringLiteral("m2"));
    } else if (change == QLatin1String("clear")) {
        f.stack()->clear();
    }
    QCOMPARE(log.join(QLatin1Char('|')), expected);
    QStringList texts;
    for (int i = 0; i < f.stack()->count(); ++i)
        texts.append(f.stack()->text(i));
    QCOMPARE(copy, texts);
}

// As a slot wired to a view: nothing while the stack is disabled, an operation is pending or an
// entry is being applied, and no assertion.
void tst_History::setIndexWhereTheStackCannotGo_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("disabled") << "disabled";
    QTest::newRow("operation pending") << "pending";
    QTest::newRow("while an undo finishes") << "undoFinishing";
}

void tst_History::setIndexWhereTheStackCannotGo()
{
    QFETCH(QString, when);
    TreeFixture f;
    IModelObject *a = f.add(&f.document, QStringLiteral("a"));
    f.recordRenames(a, {"b", "c"});
    if (when == QLatin1String("disabled")) {
        f.stack()->setEnabled(false);
        f.stack()->setIndex(0);
        QCOMPARE(f.stack()->index(), 2);
        f.stack()->setEnabled(true);
    } else if (when == QLatin1String("pending")) {
        COperation group(&f.document);
        f.stack()->setIndex(0);
        QCOMPARE(f.stack()->index(), 2);
    } else {
        // operationFinished() of the undo's own operation comes while the entry is applied.
        bool once = true;
        // Ends the connection before once goes and the fixture's own end finishes operations.
        QObject context;
        QObject::connect(f.stack(), &CModelOperationStack::operationFinished, &context, [&] {
            if (once) {
                once = false;
                f.stack()->setIndex(0);
            }
        });
        f.stack()->undo();
        QVERIFY(!once);
        QCOMPARE(f.stack()->index(), 1);
        QCOMPARE(f.stack()->count(), 2);
    }
    QCOMPARE(a->name(),
             when == QLatin1String("undoFinishing") ? QStringLiteral("b") : QStringLiteral("c"));
}

// setIndex() takes as many steps as lie between the index and the target at the call, though a
// limit drops the oldest entries on the way and so moves the index and the count under it. "L" in
// the renames stands for a name long enough that the record holding it is over the memory limit.
void tst_History::setIndexUnderLimits_data()
{
    QTest::addColumn<QStringList>("renames");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("undoLimit");
    QTest::addColumn<qint64>("memoryLimit");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("count");

    const QStringList four
        = {QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3"), QStringLiteral("a4")};
    // Each redo lands one more entry on the undo side, which is at the limit.
    QTest::newRow("undo limit, forward")
        << four << 2 << 2 << qint64(0) << 3 << QStringLiteral("a3") << 2 << 3;
    QTest::newRow("undo limit, backward") << QStringList(four.mid(0, 3)) << 3 << 3 << qint64(0) << 1
                                          << QStringLiteral("a1") << 1 << 3;
    // The long name goes into the entry that the first step lands.
    QTest::newRow("memory limit, forward")
        << QStringList {QStringLiteral("L"), QStringLiteral("a2"), QStringLiteral("a3")} << 1 << 0
        << qint64(100000) << 2 << QStringLiteral("a2") << 1 << 2;
    QTest::newRow("memory limit, backward")
        << QStringList {QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3"),
                        QStringLiteral("L")}
        << 4 << 0 << qint64(100000) << 2 << QStringLiteral("a2") << 0 << 2;
}

void tst_History::setIndexUnderLimits()
{
    QFETCH(QStringList, renames);
    QFETCH(int, from);
    QFETCH(int, undoLimit);
    QFETCH(qint64, memoryLimit);
    QFETCH(int, to);
    QFETCH(QString, name);
    QFETCH(int, index);
    QFETCH(int, count);

    const QString longName(100000, QLatin1Char('L'));
    TreeFixture f;
    IModelObject *a = f.add(&f.document, QStringLiteral("a0"));
    f.record();
    for (const QString &rename : renames)
        a->setName(rename == QLatin1String("L") ? longName : rename);
    f.stack()->setIndex(from);
    f.stack()->setUndoLimit(undoLimit);
    f.stack()->setMemoryLimit(memoryLimit);
    QCOMPARE(f.stack()->index(), from);

    int steps = 0;
    QObject context;
    QObject::connect(f.stack(), &CModelOperationStack::operationStarted, &context,
                     [&] { ++steps; });
    f.stack()->setIndex(to);
    QCOMPARE(steps, qAbs(to - from));
    QCOMPARE(a->name(), name);
    QCOMPARE(f.stack()->index(), index);
    QCOMPARE(f.stack()->count(), count);
}

QTEST_GUILESS_MAIN(tst_History)
#include "tst_stackhistory.moc"
