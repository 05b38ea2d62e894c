// SPDX-License-Identifier: MIT
#include "Drawing.h"

#include <docmodel/ValueUndo.h>

// [guide:undoable-field]
void CShape::setWidth(qint32 width)
{
    // An equal value leaves early, with neither an undo entry nor a notification.
    if (width == m_width)
        return;
    // Has to come before the assignment, as it is handed the old value.
    CValueEdit<CShape, qint32, &CShape::setWidth> edit(this, m_width, QT_TR_NOOP("Width \"%1\""));
    m_width = width;
    notifyGeometryChanged();
}
// [guide:end]

void CShape::setX(qint32 x)
{
    if (x == m_x)
        return;
    CValueEdit<CShape, qint32, &CShape::setX> edit(this, m_x, QT_TR_NOOP("Position \"%1\""));
    m_x = x;
    notifyGeometryChanged();
}

void CShape::setY(qint32 y)
{
    if (y == m_y)
        return;
    // Shares its text with setX(), as both coordinates make up one position.
    CValueEdit<CShape, qint32, &CShape::setY> edit(this, m_y, QT_TR_NOOP("Position \"%1\""));
    m_y = y;
    notifyGeometryChanged();
}

// [guide:shape-streaming]
void CShape::write(IModelStream *stream, IProgressBase *progress, bool recursive)
{
    // The order of the fields is the file format: read() must take them in the same order, after
    // the base class's part.
    IModelObject::write(stream, progress, recursive);
    *stream << m_width << m_x << m_y;
}

void CShape::read(IModelStream *stream, const CStreamVersion &version, IProgressBase *progress)
{
    IModelObject::read(stream, version, progress);
    *stream >> m_width;
    // A 1.0 stream holds no place here. Reading one would consume the data that follows, so x and
    // y keep their default of 0.
    if (version >= CStreamVersion(1, 1))
        *stream >> m_x >> m_y;
}
// [guide:end]

CDrawing::CDrawing()
    : CDocumentBase(QStringLiteral("Untitled"), QImage())
{ }

// [guide:factory]
void CDrawingFactory::registerOnce()
{
    // Constructed by the first call; later calls do nothing.
    static CDrawingFactory factory;
}

IModelObject *CDrawingFactory::createObject(const char *className)
{
    if (qstrcmp(className, "CLayer") == 0)
        return new CLayer;
    if (qstrcmp(className, "CShape") == 0)
        return new CShape;
    // Null for names that are not the editor's own.
    return nullptr;
}
// [guide:end]
