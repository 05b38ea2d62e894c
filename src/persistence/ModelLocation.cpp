#include "ModelLocation.h"

#include "DocumentBase.h"
#include "IModelObject.h"
#include "IModelStream.h"
#include "ReadLimits.h"

#include <QtCore/QVarLengthArray>

CModelLocation::CModelLocation() = default;

namespace {

// Above a model object stand only model objects, up to the document.
const IModelObject *parentOf(const IModelObject *object)
{
    return static_cast<const IModelObject *>(object->parent());
}

// Appends the path of child, leaf first.
template<typename Indices>
void collectPath(const IModelObject *child, Indices &indices)
{
    for (const IModelObject *parent = parentOf(child); parent; parent = parentOf(parent)) {
        const int index = child->indexInParent();
        Q_ASSERT(index != -1);
        indices.append(index);
        child = parent;
    }
    // clang-format off
    Q_ASSERT(dynamic_cast<const CDocumentBase*>(child));
    // clang-format on
}

} // namespace

CModelLocation::CModelLocation(const IModelObject *child)
{
    // One walk up and one allocation of the exact size.
    QVarLengthArray<int, 32> indices;
    collectPath(child, indices);
    m_indices = QVector<int>(indices.cbegin(), indices.cend());
}

CModelLocation::~CModelLocation() = default;

void CModelLocation::write(IModelStream *stream) const
{
    *stream << qint32(m_indices.size());
    for (int index : m_indices)
        *stream << qint32(index);
}

void CModelLocation::write(IModelStream *stream, const IModelObject *object)
{
    QVarLengthArray<int, 32> indices;
    collectPath(object, indices);
    *stream << qint32(indices.size());
    for (int index : indices)
        *stream << qint32(index);
}

void CModelLocation::read(IModelStream *stream, const CStreamVersion &)
{
    qint32 count = 0;
    if (!DocModel::readCount(stream, count))
        return;
    // Grows with the data actually present, never with the count alone.
    for (qint32 i = 0; i < count && !stream->isFailed(); ++i) {
        qint32 index = 0;
        *stream >> index;
        if (!stream->isFailed())
            m_indices.append(index);
    }
}

IModelObject *CModelLocation::resolve(CDocumentBase *document) const
{
    IModelObject *object = document;
    for (int i = m_indices.size() - 1; i >= 0 && object; --i) {
        const int index = m_indices.at(i);
        object = index >= 0 && index < object->childSize() ? object->child(index) : nullptr;
    }
    return object;
}
