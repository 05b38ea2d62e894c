// SPDX-License-Identifier: MIT
#include <docmodel/ModelLocation.h>

#include "persistence/LocationPath.h"

#include <docmodel/DocumentBase.h>
#include <docmodel/IModelObject.h>
#include <docmodel/IModelStream.h>

#include <QtCore/QVarLengthArray>

#include <algorithm>
#include <array>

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
    QVarLengthArray<int, 32> indices;
    collectPath(child, indices);
    // Locations made close together mostly name a few places (an edit, its undo and its redo;
    // the deletions of siblings, which all record their parent): they share one copy of each.
    thread_local std::array<QVector<int>, 4> t_recent;
    for (std::size_t i = 0; i < t_recent.size(); ++i) {
        const QVector<int> &recent = t_recent[i];
        if (recent.size() == indices.size()
            && std::equal(indices.cbegin(), indices.cend(), recent.cbegin())) {
            m_indices = recent;
            std::rotate(t_recent.begin(), t_recent.begin() + i, t_recent.begin() + i + 1);
            return;
        }
    }
    m_indices = QVector<int>(indices.cbegin(), indices.cend());
    std::rotate(t_recent.begin(), t_recent.end() - 1, t_recent.end());
    t_recent.front() = m_indices;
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
    DocModel::readLocationPath(stream, m_indices);
}

IModelObject *CModelLocation::resolve(CDocumentBase *document) const
{
    return DocModel::resolveLocationPath(document, m_indices.constData(), int(m_indices.size()));
}

IModelObject *DocModel::resolveLocationPath(CDocumentBase *document, const int *indices, int count)
{
    IModelObject *object = document;
    for (int i = count - 1; i >= 0 && object; --i) {
        const int index = indices[i];
        object = index >= 0 && index < object->childSize() ? object->child(index) : nullptr;
    }
    return object;
}
