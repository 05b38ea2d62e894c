// SPDX-License-Identifier: MIT
#include <docmodel/TrackedLocation.h>

#include "model/TrackedLocationData.h"

#include <docmodel/DocumentBase.h>
#include <docmodel/IModelObject.h>

CTrackedLocation::CTrackedLocation()
    : m_data(nullptr)
{ }

// Locations of one object share a single record and its count. Only the first creates it, with a
// count of 1; later ones find it through the object.
CTrackedLocation::CTrackedLocation(IModelObject *object)
    : m_data(nullptr)
{
    Q_ASSERT(object);
    if (!object)
        return;
    if (object->m_bookkeeping.tracking) {
        m_data = object->m_bookkeeping.tracking;
        ++m_data->references;
        return;
    }
    m_data = new Data {object, 1};
    object->m_bookkeeping.tracking = m_data;
}

CTrackedLocation::CTrackedLocation(const CTrackedLocation &other)
    : m_data(other.m_data)
{
    if (m_data)
        ++m_data->references;
}

CTrackedLocation &CTrackedLocation::operator=(const CTrackedLocation &other)
{
    // Counting the new record before releasing the old one keeps self-assignment harmless: a count
    // of 1 goes to 2 and back to 1 instead of reaching 0.
    if (other.m_data)
        ++other.m_data->references;
    // Takes over the previous reference, and its destructor drops it on return.
    CTrackedLocation old;
    old.m_data = m_data;
    m_data = other.m_data;
    return *this;
}

CTrackedLocation::~CTrackedLocation()
{
    if (!m_data || --m_data->references > 0)
        return;
    // Without this, the next location made for the object would share a deleted record.
    if (m_data->object)
        m_data->object->m_bookkeeping.tracking = nullptr;
    delete m_data;
}

IModelObject *CTrackedLocation::resolve(const CDocumentBase *document) const
{
    IModelObject *object = m_data ? m_data->object : nullptr;
    return object && document && object->document() == document ? object : nullptr;
}

IModelObject *CTrackedLocation::object() const
{
    return m_data ? m_data->object : nullptr;
}

// Unlike the constructor, creates no record: an untracked or null object gives an empty location.
CTrackedLocation CTrackedLocation::find(const IModelObject *object)
{
    CTrackedLocation location;
    if (object && object->m_bookkeeping.tracking) {
        location.m_data = object->m_bookkeeping.tracking;
        ++location.m_data->references;
    }
    return location;
}

// Gives a record that has lost its object a new one, for all the copies sharing it. An object with
// a record of its own is refused.
void CTrackedLocation::bind(IModelObject *object)
{
    if (!m_data || m_data->object || !object || object->m_bookkeeping.tracking)
        return;
    m_data->object = object;
    object->m_bookkeeping.tracking = m_data;
}
