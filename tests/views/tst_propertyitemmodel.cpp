// SPDX-License-Identifier: MIT
#include "ItemModelSignalLog.h"
#include "TestedModel.h"
#include "fixtures.h"

#include <docmodel/PropertyItemModel.h>

#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QtTest>

#include <memory>

// A host class with one undoable property of each kind a panel shows, and one the host changes
// without any notify...() call, announced only through its NOTIFY signal.
class CGadget : public IModelObject
{
    Q_OBJECT
    Q_PROPERTY(int count READ count WRITE setCount)
    Q_PROPERTY(double ratio READ ratio WRITE setRatio)
    Q_PROPERTY(bool locked READ locked WRITE setLocked)
    Q_PROPERTY(QString label READ label WRITE setLabel)
    Q_PROPERTY(QColor fill READ fill WRITE setFill)
    Q_PROPERTY(QPointF position READ position WRITE setPosition)
    Q_PROPERTY(Shape shape READ shape WRITE setShape)
    Q_PROPERTY(int serial READ serial NOTIFY serialChanged)

public:
    // Shape values run from 0 for Circle to 2 for Star. values() relies on this order when it
    // compares shapes as plain ints.
    enum Shape { Circle, Square, Star };
    // Registers the keys with the meta-object, so that text and value can be turned into each
    // other. values_data() expects "Star" to be shown for 2 and passes "Square" as an edit that
    // ends up as 1.
    Q_ENUM(Shape)

    int count() const { return m_count; }
    double ratio() const { return m_ratio; }
    bool locked() const { return m_locked; }
    QString label() const { return m_label; }
    QColor fill() const { return m_fill; }
    QPointF position() const { return m_position; }
    Shape shape() const { return m_shape; }
    int serial() const { return m_serial; }

    // The setter passes its own address as a template argument, so the CValueEdit type made in
    // set() is bound to this property. A new setter that names another one would tie its edit to
    // the wrong property.
    void setCount(int value) { set<int, &CGadget::setCount>(m_count, value); }
    void setRatio(double value) { set<double, &CGadget::setRatio>(m_ratio, value); }
    void setLocked(bool value) { set<bool, &CGadget::setLocked>(m_locked, value); }
    void setLabel(const QString &value) { set<QString, &CGadget::setLabel>(m_label, value); }
    void setFill(const QColor &value) { set<QColor, &CGadget::setFill>(m_fill, value); }
    void setPosition(const QPointF &value)
    {
        set<QPointF, &CGadget::setPosition>(m_position, value);
    }
    void setShape(Shape value) { set<Shape, &CGadget::setShape>(m_shape, value); }
    // Goes around set(): no CValueEdit is made and notifyPropertyChanged() is not called. The
    // signal comes after the increment, so a slot that reads serial() gets the new number.
    void bumpSerial()
    {
        ++m_serial;
        Q_EMIT serialChanged();
    }

Q_SIGNALS:
    void serialChanged();

private:
    // Shared body of the setters above: compare, open the edit, assign, notify. Setter appears
    // just in the type of the edit, so it has to be given explicitly at the call.
    template<typename T, auto Setter>
    void set(T &field, const T &value)
    {
        // An equal value leaves no entry and no notification. Test data must therefore differ from
        // the value in place, or the step expects a signal that cannot come.
        if (field == value)
            return;
        // Built while field still holds the old value and destroyed at the closing brace, after
        // the assignment and the notification. Assigning first would hand it the new value as the
        // old one. QT_TR_NOOP marks the text for translation and leaves it as it is.
        CValueEdit<CGadget, T, Setter> edit(this, field, QT_TR_NOOP("Edit \"%1\""));
        field = value;
        notifyPropertyChanged();
    }

    // The starting values here are the ones shownBefore lists in values_data(), for example "1",
    // "0.5" and "1, 2". Change both together.
    int m_count = 1;
    double m_ratio = 0.5;
    bool m_locked = false;
    QString m_label = QStringLiteral("plain");
    QColor m_fill = Qt::red;
    QPointF m_position = QPointF(1, 2);
    Shape m_shape = Circle;
    // Starts at 0, so a single bumpSerial() makes it 1, the number notifySignal() expects.
    int m_serial = 0;
};

// Its properties come after those of its base.
class CBigGadget : public CGadget
{
    Q_OBJECT
    Q_PROPERTY(int weight READ weight)

public:
    // There is no WRITE function and no signal. The fixed 7 is what rows() looks for in the row
    // after those of CGadget.
    int weight() const { return 7; }
};

namespace {

// Brings gadgets back when their deletion is undone.
class CGadgetFactory : public IModelObjectFactory
{
public:
    // Matches the exact class name and returns null for others, CBigGadget included. The caller
    // receives a new object with default values, not the state of the deleted one.
    IModelObject *createObject(const char *className) override
    {
        return qstrcmp(className, "CGadget") == 0 ? new CGadget : nullptr;
    }
};

// At namespace scope it exists throughout the run, so it is there whenever a fixture undoes a
// deletion.
CGadgetFactory gadgetFactory;

// A recording document with a gadget and a sibling, the gadget's model, a fatal tester and a log.
struct PropertyFixture : TestedModel<CPropertyItemModel>
{
    // Builds the tree first, then starts recording, then creates the model. The stack is thus
    // empty and the log starts after the setup, which lets the tests count entries from 0.
    PropertyFixture()
    {
        testFactory();
        gadget->setName(QStringLiteral("G"));
        gadget->insertInto(&document, nullptr);
        sibling->insertInto(&document, nullptr);
        child->insertInto(gadget, nullptr);
        // Switched on after the insertions: recorded ones would add entries, and values() expects
        // a count of 1 after its first edit.
        stack()->setEnabled(true);
        watch(new CPropertyItemModel(gadget), CItemModelSignalLog::ByRow);
    }
    ~PropertyFixture()
    {
        // Members are destroyed before the base class, so the model kept by the base would
        // otherwise still be there when the document and the gadget are gone.
        release();
        // Recording goes off before removeAll(), so that clearing the tree adds no entry to a
        // stack about to go.
        stack()->setEnabled(false);
        document.removeAll();
    }
    Q_DISABLE_COPY(PropertyFixture)

    CModelOperationStack *stack() const { return document.operationStack(); }
    // An unknown property gives row -1 and so no usable index. values() checks isValid() before it
    // goes on.
    QModelIndex value(const QByteArray &property) const
    {
        return model->index(model->rowOf(property), CPropertyItemModel::ValueColumn);
    }
    // The log line for one changed row. For "count", which is row 2, it is "dataChanged(2;)"; the
    // part after the semicolon, where the log lists roles, is empty.
    QString changed(const QByteArray &property) const
    {
        return QStringLiteral("dataChanged(%1;)").arg(model->rowOf(property));
    }

    CTestDocument document;
    // A QPointer turns null when the gadget is deleted. The raw pointers below do not, so a test
    // that destroys those nodes must not use them afterwards.
    QPointer<CGadget> gadget = new CGadget;
    CNodeA *sibling = new CNodeA(QStringLiteral("S"));
    CNodeA *child = new CNodeA(QStringLiteral("C"));
};

} // namespace

// Qt Test runs the private slots as tests and feeds a test from the slot of the same name ending
// in _data. Except for deletion(), which needs a document it can close, the tests build their own
// PropertyFixture, so no state passes between them.
class tst_PropertyItemModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rows();
    void values_data();
    void values();
    void refusedEdits_data();
    void refusedEdits();
    void changesElsewhere();
    void notifySignal();
    void deletion_data();
    void deletion();
    void setObject();
};

// Checks the shape of the table: the base's name and color come first, then the properties of
// CGadget in the order of their declarations. A property added to CGadget has to be added to the
// list here and to the row counts in the other tests.
void tst_PropertyItemModel::rows()
{
    PropertyFixture f;
    const QList<QByteArray> expected {"name",  "color", "count",    "ratio", "locked",
                                      "label", "fill",  "position", "shape", "serial"};
    QCOMPARE(f.model->rowCount(), int(expected.size()));
    QCOMPARE(f.model->columnCount(), 2);
    for (int row = 0; row < expected.size(); ++row) {
        QCOMPARE(f.model->propertyName(row), expected.at(row));
        QCOMPARE(f.model->index(row, CPropertyItemModel::NameColumn).data().toString(),
                 QString::fromLatin1(expected.at(row)));
        QCOMPARE(f.model->rowOf(expected.at(row)), row);
    }
    // QObject's own objectName gets no row, and a property without a row is reported as -1.
    QCOMPARE(f.model->rowOf("objectName"), -1);
    // One past the last row: for row 10 of 0 to 9 the name is empty.
    QVERIFY(f.model->propertyName(int(expected.size())).isEmpty());
    QVERIFY(!(f.model->index(0, CPropertyItemModel::NameColumn).flags() & Qt::ItemIsEditable));
    // count has a WRITE function and is editable in the value column; serial has none and is not.
    QVERIFY(f.value("count").flags() & Qt::ItemIsEditable);
    QVERIFY(!(f.value("serial").flags() & Qt::ItemIsEditable));
    QCOMPARE(f.model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Property"));
    QCOMPARE(f.model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Value"));

    // Not part of any document: the model also works on a detached object. It is declared before
    // bigModel, so the model is destroyed first.
    CBigGadget big;
    CPropertyItemModel bigModel(&big);
    // Ten rows of CGadget plus one makes 11, with weight in row 10.
    QCOMPARE(bigModel.rowCount(), int(expected.size()) + 1);
    QCOMPARE(bigModel.propertyName(int(expected.size())), QByteArray("weight"));
    QCOMPARE(bigModel.index(int(expected.size()), 1).data().toInt(), 7);
}

// Each kind of value through an edit in the model, undo, redo and an edit by the host: after each
// step the value read, the text shown and exactly one dataChanged() of its row.
void tst_PropertyItemModel::values_data()
{
    // edited goes through setData(), byHost through the object's own setters. Both must differ
    // from the value they replace. An empty shownBefore or shownEdited means that the text is not
    // compared.
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("edited");
    QTest::addColumn<QVariant>("byHost");
    QTest::addColumn<QString>("shownBefore");
    QTest::addColumn<QString>("shownEdited");

    QTest::newRow("name") << QByteArray("name") << QVariant(QStringLiteral("Gear"))
                          << QVariant(QStringLiteral("Cog")) << QStringLiteral("G")
                          << QStringLiteral("Gear");
    // The host's colour has alpha 128, which is 80 in hex. values() uses it at its end to check
    // that transparent colours are shown with their alpha, as #800000ff.
    QTest::newRow("color") << QByteArray("color") << QVariant(QColor(0x11, 0x22, 0x33))
                           << QVariant(QColor(0, 0, 255, 128)) << QStringLiteral("#7a7a7a")
                           << QStringLiteral("#112233");
    QTest::newRow("int") << QByteArray("count") << QVariant(42) << QVariant(-3)
                         << QStringLiteral("1") << QStringLiteral("42");
    QTest::newRow("double") << QByteArray("ratio") << QVariant(2.25) << QVariant(-1.5)
                            << QStringLiteral("0.5") << QStringLiteral("2.25");
    // The host's false differs from the true that redo leaves, though it equals the starting
    // value.
    QTest::newRow("bool") << QByteArray("locked") << QVariant(true) << QVariant(false)
                          << QStringLiteral("false") << QStringLiteral("true");
    QTest::newRow("QString") << QByteArray("label") << QVariant(QStringLiteral("fancy"))
                             << QVariant(QString()) << QStringLiteral("plain")
                             << QStringLiteral("fancy");
    QTest::newRow("QColor") << QByteArray("fill") << QVariant(QColor(Qt::green))
                            << QVariant(QColor(Qt::blue)) << QString() << QString();
    QTest::newRow("QPointF") << QByteArray("position") << QVariant(QPointF(3.5, -4))
                             << QVariant(QPointF(0, 0)) << QStringLiteral("1, 2")
                             << QStringLiteral("3.5, -4");
    // The enum travels as an int, here 2 and then 1, while the text shown is the key.
    QTest::newRow("enum") << QByteArray("shape") << QVariant(int(CGadget::Star))
                          << QVariant(int(CGadget::Square)) << QStringLiteral("Circle")
                          << QStringLiteral("Star");
    // The same property edited by its key as text: "Square" must be stored as 1, and the host's
    // Star, 2, still differs from it.
    QTest::newRow("enum by key") << QByteArray("shape") << QVariant(QStringLiteral("Square"))
                                 << QVariant(int(CGadget::Star)) << QStringLiteral("Circle")
                                 << QStringLiteral("Square");
}

// Runs one property through four steps and compares the model with the object itself after the
// edit, the undo and the host's change. take() empties the log, so a step sees just its own
// signals.
void tst_PropertyItemModel::values()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, edited);
    QFETCH(QVariant, byHost);
    QFETCH(QString, shownBefore);
    QFETCH(QString, shownEdited);

    PropertyFixture f;
    // One plain index serves the whole test, which works because no step adds or removes rows.
    const QModelIndex index = f.value(property);
    QVERIFY(index.isValid());
    const QVariant before = index.data(Qt::EditRole);
    const auto shown = [&] { return index.data(Qt::DisplayRole).toString(); };
    // What the object itself gives, independent of the model.
    const auto actual = [&]() -> QVariant {
        if (property == "name")
            return f.gadget->name();
        // color() gives a QRgb; fromRgba() keeps its alpha, which fromRgb() would drop, and the
        // half transparent blue would no longer match.
        if (property == "color")
            return QColor::fromRgba(f.gadget->color());
        const QVariant value = f.gadget->property(property.constData());
        // The property gives a variant of type Shape. It is reduced to an int so that it compares
        // equal to what the model gives for editing.
        return property == "shape" ? QVariant(value.toInt()) : value;
    };
    QCOMPARE(before, actual());
    if (!shownBefore.isEmpty())
        QCOMPARE(shown(), shownBefore);

    QVERIFY(f.model->setData(index, edited));
    const QVariant after = actual();
    // Guards the data: an edited value equal to the starting one would make the rest of the test
    // meaningless.
    QVERIFY(after != before);
    QCOMPARE(index.data(Qt::EditRole), after);
    if (!shownEdited.isEmpty())
        QCOMPARE(shown(), shownEdited);
    QCOMPARE(f.log->take(), QStringList {f.changed(property)});
    QCOMPARE(f.stack()->count(), 1);

    f.stack()->undo();
    QCOMPARE(actual(), before);
    QCOMPARE(index.data(Qt::EditRole), before);
    QCOMPARE(f.log->take(), QStringList {f.changed(property)});

    f.stack()->redo();
    QCOMPARE(index.data(Qt::EditRole), after);
    QCOMPARE(f.log->take(), QStringList {f.changed(property)});

    // The host edits the object itself, as a panel of its own or a script would.
    if (property == "name")
        f.gadget->setName(byHost.toString());
    else if (property == "color")
        f.gadget->setColor(byHost.value<QColor>().rgba());
    else
        QVERIFY(f.gadget->setProperty(property.constData(), byHost));
    QCOMPARE(index.data(Qt::EditRole), actual());
    QVERIFY(actual() != after);
    QCOMPARE(f.log->take(), QStringList {f.changed(property)});
    // The redo put the first entry back in force, so the host's change is added after it: 2
    // entries. After an undo it would have replaced the undone one.
    QCOMPARE(f.stack()->count(), 2);

    if (property == "color") {
        QCOMPARE(index.data(Qt::DecorationRole).value<QColor>(), QColor(0, 0, 255, 128));
        QCOMPARE(shown(), QStringLiteral("#800000ff"));
    }
}

// Rows that setData() must turn down, one reason at a time: property, value, column or role. The
// values would change something if accepted, such as 5 for a serial of 0.
void tst_PropertyItemModel::refusedEdits_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("read-only") << QByteArray("serial") << 1 << int(Qt::EditRole) << QVariant(5);
    QTest::newRow("unknown key") << QByteArray("shape") << 1 << int(Qt::EditRole)
                                 << QVariant(QStringLiteral("Hexagon"));
    QTest::newRow("no colour") << QByteArray("color") << 1 << int(Qt::EditRole)
                               << QVariant(QStringLiteral("no such colour"));
    // count itself is editable, so the refusal here comes from column 0 alone.
    QTest::newRow("name column") << QByteArray("count") << 0 << int(Qt::EditRole) << QVariant(5);
    QTest::newRow("display role") << QByteArray("count") << 1 << int(Qt::DisplayRole)
                                  << QVariant(5);
    QTest::newRow("no point") << QByteArray("position") << 1 << int(Qt::EditRole)
                              << QVariant(QStringLiteral("here"));
}

// A refusal has four parts: setData() returns false, the value stays, the log is empty and the
// stack gets no entry.
void tst_PropertyItemModel::refusedEdits()
{
    QFETCH(QByteArray, property);
    QFETCH(int, column);
    QFETCH(int, role);
    QFETCH(QVariant, value);

    PropertyFixture f;
    const QModelIndex index = f.model->index(f.model->rowOf(property), column);
    const QVariant before = index.data(Qt::EditRole);
    QVERIFY(!f.model->setData(index, value, role));
    QCOMPARE(index.data(Qt::EditRole), before);
    QCOMPARE(f.log->take(), QStringList());
    QCOMPARE(f.stack()->count(), 0);
}

// Changes that leave the object's values as they are announce nothing: its child's and its
// sibling's edits, a host's notify...() without a change, and an edit undone inside one group.
void tst_PropertyItemModel::changesElsewhere()
{
    PropertyFixture f;
    f.child->setName(QStringLiteral("C2"));
    f.child->setColor(qRgb(1, 2, 3));
    f.sibling->setName(QStringLiteral("S2"));
    // The notification arrives although nothing differs, so the model has to compare values and
    // cannot pass a notification on as a change.
    f.gadget->notifyPropertyChanged();
    f.gadget->notifyGeometryChanged();
    f.gadget->addReference(f.sibling, nullptr);
    // A child comes, goes and is brought back by the undo. The model shows properties, not
    // children, and keeps its 10 rows.
    auto *added = new CNodeA(QStringLiteral("N"));
    added->insertInto(f.gadget, nullptr);
    added->destroy();
    f.stack()->undo();
    QCOMPARE(f.log->take(), QStringList());
    QCOMPARE(f.model->rowCount(), 10);

    {
        // The group ends with the block, and its two edits become one entry. The log is read after
        // that and has count, row 2, before ratio, row 3.
        COperation group(f.gadget, QStringLiteral("Two"));
        f.gadget->setCount(5);
        f.gadget->setRatio(9);
    }
    QCOMPARE(f.log->take(), (QStringList {f.changed("count"), f.changed("ratio")}));
    f.stack()->undo();
    // One undo takes back both edits. Just the number of signals is checked here, not their order.
    QCOMPARE(f.log->take().size(), 2);
    QCOMPARE(f.value("count").data().toInt(), 1);
    QCOMPARE(f.value("ratio").data().toDouble(), 0.5);
}

// bumpSerial() skips notifyPropertyChanged(), so the single dataChanged() shows that the model
// listens to the NOTIFY signal.
void tst_PropertyItemModel::notifySignal()
{
    PropertyFixture f;
    f.gadget->bumpSerial();
    QCOMPARE(f.value("serial").data().toInt(), 1);
    QCOMPARE(f.log->take(), QStringList {f.changed("serial")});
}

// However the object goes, the rows go with it as one removal, and nothing is read from it.
void tst_PropertyItemModel::deletion_data()
{
    // The numbers select the branches of the switch in deletion(); 3 is its default.
    QTest::addColumn<int>("how");
    QTest::newRow("destroy()") << 0;
    QTest::newRow("parent destroyed") << 1;
    QTest::newRow("document closed") << 2;
    QTest::newRow("plain delete, detached") << 3;
}

void tst_PropertyItemModel::deletion()
{
    QFETCH(int, how);

    // On the heap because closing it ends its life in case 2. The other cases dispose of it at the
    // end of the test.
    auto *document = new CTestDocument;
    document->newDocument();
    document->operationStack()->setEnabled(true);
    auto *parent = new CNodeA(QStringLiteral("P"));
    parent->insertInto(document, nullptr);
    QPointer<CGadget> gadget = new CGadget;
    // In case 3 the gadget belongs to no parent and no document, so a plain delete is in order.
    if (how != 3)
        gadget->insertInto(parent, nullptr);
    CPropertyItemModel model(gadget);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Declared after the model, as is the tester, so both are destroyed before the object they
    // watch.
    CItemModelSignalLog log(&model, CItemModelSignalLog::ByRow);

    switch (how) {
    case 0:
        gadget->destroy();
        break;
    case 1:
        parent->destroy();
        break;
    case 2:
        document->close();
        // Nulled after close(), so that the block at the end does not touch a document that is
        // gone.
        document = nullptr;
        break;
    default:
        delete gadget;
        break;
    }
    QVERIFY(gadget.isNull());
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.object(), nullptr);
    // Ten rows leave in one step, 0 to 9, and no dataChanged() is mixed in.
    QCOMPARE(log.take(),
             (QStringList {QStringLiteral("rowsAboutToBeRemoved(root,0,9)"),
                           QStringLiteral("rowsRemoved(root,0,9)")}));
    if (document) {
        // An undone deletion brings back another object, which the model does not follow.
        document->operationStack()->undo();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(log.take(), QStringList());
        CTestDocument::dispose(document);
    }
}

// A change of object is a reset, not a removal and an insertion, even though the row count drops
// from 10 to 2, the name and color of the sibling.
void tst_PropertyItemModel::setObject()
{
    PropertyFixture f;
    f.model->setObject(f.sibling);
    QCOMPARE(f.log->take(),
             (QStringList {QStringLiteral("modelAboutToBeReset"), QStringLiteral("modelReset")}));
    QCOMPARE(f.model->rowCount(), 2);
    QCOMPARE(f.model->index(0, 1).data().toString(), QStringLiteral("S"));
    // The gadget is no longer followed.
    f.gadget->setCount(3);
    QCOMPARE(f.log->take(), QStringList());
    f.model->setObject(nullptr);
    QCOMPARE(f.model->rowCount(), 0);
    QCOMPARE(f.model->object(), nullptr);
}

// No GUI application is needed: the test uses QColor as a value, but no pixmap or widget.
QTEST_GUILESS_MAIN(tst_PropertyItemModel)

#include "tst_propertyitemmodel.moc"
