// SPDX-License-Identifier: MIT
// The life of a document: a host document class with two object classes and their factory,
// a tree with references, undo and redo, save, open into a new document, close.

#include <docmodel/docmodel.h>

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDataStream>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>

#include <cstdio>

namespace {

// Builds a small drawing, edits it, steps back and forth through its history, then saves it and
// opens the file in a second document. main drives the sequence on one document and its operation
// stack, and show prints the tree and the stack texts after a step. Recording is switched on
// before the build, so the build itself can be undone. The exit code is 0 when both the save and
// the open succeeded.
class CLayer : public IModelObject
{
    Q_OBJECT

public:
    CLayer() = default;
};

// A shape keeps a line width of its own, which it writes after the base record. Changing it is
// an undoable edit like the library's own ("Width \"Wheel\"").
class CShape : public IModelObject
{
    Q_OBJECT

public:
    CShape() = default;

    qint32 width() const { return m_width; }
    void setWidth(qint32 width)
    {
        if (width == m_width)
            return;
        // Constructed before the assignment, so it is handed the old width: going from 3 to 5 it
        // receives 3. It stays in scope until the function returns.
        CValueEdit<CShape, qint32, &CShape::setWidth> edit(this, m_width,
                                                           QT_TR_NOOP("Width \"%1\""));
        m_width = width;
        notifyGeometryChanged();
    }

    void write(IModelStream *stream, IProgressBase *progress, bool recursive) override
    {
        IModelObject::write(stream, progress, recursive);
        *stream << m_width;
    }
    void read(IModelStream *stream, const CStreamVersion &version, IProgressBase *progress) override
    {
        // Fields come back in the order write() put them, base record first. The width is stored
        // directly, not through setWidth(), so loading creates no width edit.
        IModelObject::read(stream, version, progress);
        *stream >> m_width;
    }

private:
    qint32 m_width = 1;
};

class CDrawing : public CDocumentBase
{
    Q_OBJECT

public:
    CDrawing()
        : CDocumentBase(QStringLiteral("Untitled"), QImage())
    { }

    // Nothing is added to a new drawing, so the layer built in main becomes child 0.
    void initialize() override { }
    QString formatName() override { return QStringLiteral("Drawing"); }
    CStreamVersion fileVersion() override { return CStreamVersion(1, 0); }
};

class CDrawingFactory : public IModelObjectFactory
{
public:
    IModelObject *createObject(const char *className) override
    {
        if (qstrcmp(className, "CLayer") == 0)
            return new CLayer;
        if (qstrcmp(className, "CShape") == 0)
            return new CShape;
        // An unknown class name gives null, so each further object class needs its own branch
        // above.
        return nullptr;
    }
};

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

void printTree(const IModelObject *object, int depth)
{
    // Two spaces per level: the document at depth 1 gets two, a shape at depth 3 six. The colour
    // prints with its alpha, so qRgb(0xc0, 0x30, 0x30) shows as ffc03030.
    out() << QString(depth * 2, QLatin1Char(' ')) << object->metaObject()->className() << " \""
          << object->name() << "\" #" << QString::number(object->color(), 16);
    if (auto shape = qobject_cast<const CShape *>(object))
        out() << " width " << shape->width();
    const IModelObject *self = object;
    // References are printed by name and not followed, so objects referring to each other cannot
    // cause endless recursion.
    if (self->referenceSize() > 0) {
        out() << " ->";
        for (int i = 0; i < self->referenceSize(); ++i)
            out() << " \"" << const_cast<IModelObject *>(self)->reference(i)->name() << '"';
    }
    out() << '\n';
    for (int i = 0; i < object->childSize(); ++i)
        printTree(object->child(i), depth + 1);
}

void printStack(CDocumentBase *document)
{
    const CModelOperationStack *stack = document->operationStack();
    out() << "  undo: \"" << stack->undoText() << "\"  redo: \"" << stack->redoText()
          << "\"  modified: " << (document->isModified() ? "yes" : "no") << '\n';
}

// The state after a step: its title, the tree and the stack.
void show(const char *title, CDocumentBase *document)
{
    out() << title << ":\n";
    printTree(document, 1);
    printStack(document);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    CDrawingFactory factory;

    // [guide:document-life]
    auto *drawing = new CDrawing;
    drawing->newDocument();
    CModelOperationStack *stack = drawing->operationStack();
    stack->setEnabled(true);

    // Build: one layer with two shapes, the second referring to the first.
    {
        // Everything up to the closing brace lands as one undo entry. Without this scope the later
        // edits would join the same group.
        COperation group(drawing);
        auto *layer = new CLayer;
        layer->insertInto(drawing, nullptr);
        layer->setName(QStringLiteral("Layer"));
        auto *wheel = new CShape;
        wheel->insertInto(layer, nullptr);
        wheel->setName(QStringLiteral("Wheel"));
        wheel->setWidth(3);
        auto *axle = new CShape;
        axle->insertInto(layer, nullptr);
        axle->setName(QStringLiteral("Axle"));
        // Both shapes must already be in the same tree, since a reference across trees is refused.
        axle->addReference(wheel, nullptr);
    }
    // [guide:end]
    show("built", drawing);

    IModelObject *layer = drawing->child(0);
    layer->child(0)->setColor(qRgb(0xc0, 0x30, 0x30));
    layer->child(1)->setName(QStringLiteral("Spindle"));
    // No group is open, so recolour, rename and delete are three entries, and the first undo
    // brings back only the deleted Wheel.
    layer->child(0)->destroy();
    show("edited (recolour, rename, delete)", drawing);

    stack->undo();
    show("undo", drawing);
    stack->undo();
    stack->redo();
    show("undo, redo", drawing);

    // Looked up again because Wheel has been destroyed and restored since it was built.
    auto *wheel = qobject_cast<CShape *>(layer->child(0));
    // The delete could still be redone up to here; this new edit discards it. The undo that
    // follows returns the width from 5 to 3.
    wheel->setWidth(5);
    show("width 5", drawing);
    stack->undo();
    show("undo", drawing);

    // One object record, as the undo records keep it.
    QByteArray bytes;
    {
        QDataStream data(&bytes, QIODevice::WriteOnly);
        CQtDataStream stream(&data);
        IProgressBase progress;
        layer->child(0)->write(&stream, &progress, false);
    }
    out() << "record of \"" << layer->child(0)->name() << "\": " << bytes.toHex(' ') << '\n';

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("car.drawing"));
    // [guide:save-open]
    IProgressBase progress;
    const bool saved = drawing->save(path, &progress);
    out() << "save " << QDir::toNativeSeparators(QFileInfo(path).fileName()) << ": "
          << (saved ? "ok" : "failed") << ", document named \"" << drawing->name() << "\"\n";
    // Saving marks the current state clean but keeps the history, so undo remains available.
    printStack(drawing);

    auto *copy = new CDrawing;
    const bool opened = copy->open(path, &progress);
    out() << "open into a new document: " << (opened ? "ok" : "failed") << '\n';
    printTree(copy, 1);
    printStack(copy);
    // [guide:end]

    copy->close();
    drawing->close();
    out().flush();
    return saved && opened ? 0 : 1;
}

#include "main.moc"
