// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_EDITOR_DRAWING_H
#define DOCMODEL_EDITOR_DRAWING_H

#include <docmodel/docmodel.h>

// The editor's document: layers that hold shapes, shapes with a width and a place on the canvas
// of their own.

class CLayer : public IModelObject
{
    Q_OBJECT
    Q_DISABLE_COPY(CLayer)

public:
    CLayer() = default;
};

// [guide:shape-class]
class CShape : public IModelObject
{
    Q_OBJECT
    Q_DISABLE_COPY(CShape)
    // What the properties panel shows and edits, through the undoable setters.
    Q_PROPERTY(int width READ width WRITE setWidth)
    Q_PROPERTY(int x READ x WRITE setX)
    Q_PROPERTY(int y READ y WRITE setY)

public:
    CShape() = default;

    qint32 width() const { return m_width; }
    // Undoable: one entry "Width \"name\"" of its own, or a record of the open operation.
    void setWidth(qint32 width);
    // The top left corner on the canvas; undoable as the width is ("Position \"name\"").
    qint32 x() const { return m_x; }
    qint32 y() const { return m_y; }
    void setX(qint32 x);
    void setY(qint32 y);

    void write(IModelStream *stream, IProgressBase *progress, bool recursive) override;
    void read(IModelStream *stream, const CStreamVersion &version,
              IProgressBase *progress) override;

private:
    qint32 m_width = 1;
    qint32 m_x = 0;
    qint32 m_y = 0;
};
// [guide:end]

// [guide:document-class]
class CDrawing : public CDocumentBase
{
    Q_OBJECT
    Q_DISABLE_COPY(CDrawing)

public:
    CDrawing();

    void initialize() override { }
    QString formatName() override { return QStringLiteral("Drawing"); }
    // 1.1 added the shapes' places; 1.0 files still open, their shapes at 0, 0.
    CStreamVersion fileVersion() override { return CStreamVersion(1, 1); }
};
// [guide:end]

// Creates the editor's classes by name while files are read and deletions undone. Its one
// instance is made by the first registerOnce() and lives as long as the program, as the registry
// needs.
// [guide:factory-class]
class CDrawingFactory : public IModelObjectFactory
{
public:
    static void registerOnce();

    IModelObject *createObject(const char *className) override;

private:
    CDrawingFactory() = default;
};
// [guide:end]

#endif // DOCMODEL_EDITOR_DRAWING_H
