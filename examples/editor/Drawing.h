#ifndef DOCMODEL_EDITOR_DRAWING_H
#define DOCMODEL_EDITOR_DRAWING_H

#include <docmodel/docmodel.h>

// The editor's document: layers that hold shapes, shapes with a line width of their own.

class CLayer : public IModelObject
{
    Q_OBJECT
    Q_DISABLE_COPY(CLayer)

public:
    CLayer() = default;
};

class CShape : public IModelObject
{
    Q_OBJECT
    Q_DISABLE_COPY(CShape)

public:
    CShape() = default;

    qint32 width() const { return m_width; }
    // Undoable: one entry "Width \"name\"" of its own, or a record of the open operation.
    void setWidth(qint32 width);

    void write(IModelStream *stream, IProgressBase *progress, bool recursive) override;
    void read(IModelStream *stream, const CStreamVersion &version,
              IProgressBase *progress) override;

private:
    qint32 m_width = 1;
};

class CDrawing : public CDocumentBase
{
    Q_OBJECT
    Q_DISABLE_COPY(CDrawing)

public:
    CDrawing();

    void initialize() override { }
    QString formatName() override { return QStringLiteral("Drawing"); }
    CStreamVersion fileVersion() override { return CStreamVersion(1, 0); }
};

// Creates the editor's classes by name while files are read and deletions undone. Its one
// instance is made by the first registerOnce() and lives as long as the program, as the registry
// needs.
class CDrawingFactory : public IModelObjectFactory
{
public:
    static void registerOnce();

    IModelObject *createObject(const char *className) override;

private:
    CDrawingFactory() = default;
};

#endif // DOCMODEL_EDITOR_DRAWING_H
