/*
 * Lets handles follow a model object without owning it and notice its deletion. Handles to one
 * object share a counted entry, which a table per thread finds by the object's address; the
 * object's m_tracked flag tells whether to look there. Deletion clears the entry through
 * forgetTracked(), and its handles then yield null until bind() gives the entry another object.
 * The last handle frees the entry, and an empty table goes with it. Neither counts nor table are
 * locked, so an object and its handles belong on one thread.
 */
#include <docmodel/TrackedLocation.h>

#include "TrackedLocationRegistry.h"

#include <docmodel/DocumentBase.h>
#include <docmodel/IModelObject.h>

#include <QtCore/QHash>

struct CTrackedLocation::Data
{
    IModelObject *object;
    qint32 references;
};

namespace {

// The entries of the objects that records hold, by object. An object knows that it has one
// (IModelObject::m_tracked), so only those objects look here when they are deleted. The table
// exists only while it holds entries: a thread that ends with none leaves nothing behind.
struct CRegistry
{
    QHash<const IModelObject *, CTrackedLocation::Data *> entries;
};

thread_local CRegistry *t_registry = nullptr;

CTrackedLocation::Data *lookup(const IModelObject *object)
{
    return t_registry ? t_registry->entries.value(object, nullptr) : nullptr;
}

} // namespace

namespace DocModel {

void forgetTracked(const IModelObject *object)
{
    if (!t_registry)
        return;
    // The entry has to leave the table now, as a new object may get the same address. The handles
    // still own the entry itself.
    if (CTrackedLocation::Data *data = t_registry->entries.take(object))
        data->object = nullptr;
}

} // namespace DocModel

CTrackedLocation::CTrackedLocation()
    : m_data(nullptr)
{ }

CTrackedLocation::CTrackedLocation(IModelObject *object)
    : m_data(nullptr)
{
    Q_ASSERT(object);
    if (!object)
        return;
    if (object->m_tracked) {
        m_data = lookup(object);
        Q_ASSERT(m_data);
        ++m_data->references;
        return;
    }
    if (!t_registry)
        t_registry = new CRegistry;
    m_data = new Data{object, 1};
    t_registry->entries.insert(object, m_data);
    object->m_tracked = true;
}

CTrackedLocation::CTrackedLocation(const CTrackedLocation &other)
    : m_data(other.m_data)
{
    if (m_data)
        ++m_data->references;
}

CTrackedLocation &CTrackedLocation::operator=(const CTrackedLocation &other)
{
    // Counting the new entry before the old one is released keeps a self-assignment from dropping
    // the count to 0.
    if (other.m_data)
        ++other.m_data->references;
    // Takes over the former entry and releases it in its destructor on return.
    CTrackedLocation old;
    old.m_data = m_data;
    m_data = other.m_data;
    return *this;
}

CTrackedLocation::~CTrackedLocation()
{
    if (!m_data || --m_data->references > 0)
        return;
    if (IModelObject *object = m_data->object) {
        object->m_tracked = false;
        t_registry->entries.remove(object);
    }
    delete m_data;
    if (t_registry && t_registry->entries.isEmpty()) {
        delete t_registry;
        t_registry = nullptr;
    }
}

IModelObject *CTrackedLocation::resolve(const CDocumentBase *document) const
{
    IModelObject *object = m_data ? m_data->object : nullptr;
    // An object that is alive but belongs to another document, or to none, is not found.
    return object && document && object->document() == document ? object : nullptr;
}

IModelObject *CTrackedLocation::object() const
{
    return m_data ? m_data->object : nullptr;
}

CTrackedLocation CTrackedLocation::find(const IModelObject *object)
{
    CTrackedLocation location;
    if (object && object->m_tracked) {
        location.m_data = lookup(object);
        if (location.m_data)
            ++location.m_data->references;
    }
    return location;
}

void CTrackedLocation::bind(IModelObject *object)
{
    // An entry takes a new object only after losing its own, and an object has at most one entry.
    if (!m_data || m_data->object || !object || object->m_tracked)
        return;
    if (!t_registry)
        t_registry = new CRegistry;
    m_data->object = object;
    t_registry->entries.insert(object, m_data);
    object->m_tracked = true;
}
