#include "Drawing.h"

#include <docmodel/ValueUndo.h>

void CShape::setWidth(qint32 width)
{
    if (width == m_width)
        return;
    CValueEdit<CShape, qint32, &CShape::setWidth> edit(this, m_width, QT_TR_NOOP("Width \"%1\""));
    m_width = width;
    notifyGeometryChanged();
}

void CShape::write(IModelStream *stream, IProgressBase *progress, bool recursive)
{
    IModelObject::write(stream, progress, recursive);
    *stream << m_width;
}

void CShape::read(IModelStream *stream, const CStreamVersion &version, IProgressBase *progress)
{
    IModelObject::read(stream, version, progress);
    *stream >> m_width;
}

CDrawing::CDrawing()
    : CDocumentBase(QStringLiteral("Untitled"), QImage())
{ }

void CDrawingFactory::registerOnce()
{
    static CDrawingFactory factory;
}

IModelObject *CDrawingFactory::createObject(const char *className)
{
    if (qstrcmp(className, "CLayer") == 0)
        return new CLayer;
    if (qstrcmp(className, "CShape") == 0)
        return new CShape;
    return nullptr;
}
