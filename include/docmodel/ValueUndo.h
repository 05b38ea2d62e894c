// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_VALUEUNDO_H
#define DOCMODEL_VALUEUNDO_H

#include <docmodel/EditScope.h>
#include <docmodel/IModelObject.h>
#include <docmodel/ModelOperation.h>
#include <docmodel/TrackedLocation.h>
#include <docmodel/UndoOperation.h>

#include <QtCore/QDataStream>
#include <QtCore/QString>

#include <typeinfo>

#include <type_traits>
#include <utility>

/// @cond internal
// Whether T goes through QDataStream both ways, so that a journal can keep a record of it.
namespace DocModel {
template<typename T, typename = void>
struct IsStreamable : std::false_type
{ };
template<typename T>
struct IsStreamable<
    T,
    std::void_t<decltype(std::declval<QDataStream &>() << std::declval<const T &>()),
                decltype(std::declval<QDataStream &>() >> std::declval<T &>())>> : std::true_type
{ };
} // namespace DocModel
/// @endcond

/// The record of one field of an object: it keeps the field's old value and gives it back through
/// the object's setter, which records the opposite record in turn. It finds its object through a
/// CTrackedLocation, so after any change of place, and after the object was deleted and the
/// deletion undone, it changes the very object it was made for; when that object is gone or has
/// left the document, apply() does nothing. The name and colour of every object are kept so.
///
/// Setter is a member function of Object (or a base) that takes a T: a virtual one is called
/// virtually. Hosts mostly use it through CValueEdit. Like every record it belongs to the operation
/// it is pushed into and then to the stack's entry.
template<typename Object, typename T, auto Setter>
class CValueUndo final : public CUndoOperation
{
public:
    /// object must stand in a document.
    CValueUndo(Object *object, const T &oldValue, QString text)
        : CUndoOperation(std::move(text))
        , m_location(object)
        , m_oldValue(oldValue)
    { }

    /// Calls Setter with the old value on the object when it stands in document and is an
    /// Object; does nothing otherwise.
    void apply(CDocumentBase *document) override
    {
        if (Object *object = target(document))
            (object->*Setter)(m_oldValue);
    }

    /// Its block, its text and the old value's data when T is a QString or a QByteArray; the
    /// tracked location is shared with the other records of the object and not counted.
    qint64 byteSize() const override
    {
        qint64 bytes = heapBlock(sizeof(*this)) + heapSize(text());
        if constexpr (std::is_same_v<T, QString> || std::is_same_v<T, QByteArray>)
            bytes += heapSize(m_oldValue);
        return bytes;
    }

    /// A newer record of the same field of the same object merges: this one keeps the oldest
    /// value, which undo then gives back.
    bool mergeWith(const CUndoOperation *newer) override
    {
        const auto *same = dynamic_cast<const CValueUndo *>(newer);
        return same && same->m_location == m_location && !m_location.isNull();
    }

    /// Kept by a journal when T has QDataStream operators: the object's place, the old value
    /// and the text; false otherwise.
    bool writeJournal(QDataStream &stream) const override
    {
        if constexpr (DocModel::IsStreamable<T>::value) {
            if (!s_registered)
                return false;
            IModelObject *object = m_location.object();
            if (!object)
                return false;
            stream << QByteArray(typeid(CValueUndo).name());
            writeJournalObject(stream, object);
            stream << m_oldValue << text();
            return true;
        } else {
            return false;
        }
    }

    /// The value apply() gives back.
    const T &oldValue() const { return m_oldValue; }
    /// How the record finds its object.
    const CTrackedLocation &location() const { return m_location; }

private:
    Object *target(CDocumentBase *document) const
    {
        IModelObject *object = m_location.resolve(document);
        if constexpr (std::is_same_v<Object, IModelObject>)
            return object;
        // Mostly the object is of exactly the class: a comparison of its type instead of the
        // search of a cast.
        else if (object && typeid(*object) == typeid(Object))
            return static_cast<Object *>(object);
        else
            return dynamic_cast<Object *>(object);
    }

    static CUndoOperation *readJournal(QDataStream &stream, CDocumentBase *document)
    {
        if constexpr (DocModel::IsStreamable<T>::value) {
            auto *object = dynamic_cast<Object *>(readJournalObject(stream, document));
            T value {};
            QString text;
            stream >> value >> text;
            if (!object || stream.status() != QDataStream::Ok)
                return nullptr;
            return new CValueUndo(object, value, text);
        } else {
            Q_UNUSED(stream)
            Q_UNUSED(document)
            return nullptr;
        }
    }
    static bool registerReader()
    {
        registerJournalReader(QByteArray(typeid(CValueUndo).name()), &readJournal);
        return true;
    }
    static inline const bool s_registered = registerReader();

    CTrackedLocation m_location;
    T m_oldValue;
};

/// Makes a field of a host class undoable with the guarantees of the library's own edits: one
/// record per edit inside the operation open at that moment (or an entry of its own), and an undo
/// text made like the library's, from an untranslated text in Object's translation context filled
/// with the object's name. Constructed at the top of the setter, before the field changes:
///
///     void CShape::setWidth(qint32 width)
///     {
///         if (width == m_width)
///             return;
///         CValueEdit<CShape, qint32, &CShape::setWidth> edit(this, m_width,
///                                                            QT_TR_NOOP("Width \"%1\""));
///         m_width = width;
///         notifyGeometryChanged();
///     }
///
/// Undo and redo call the setter again, which records the opposite edit. The operation ends with
/// the scope, after the change and its announcements.
template<typename Object, typename T, auto Setter>
class CValueEdit
{
public:
    /// Begins the operation on object and, when the stack records, pushes a CValueUndo with
    /// oldValue and textTemplate translated through Object::tr() and filled with the object's
    /// name; the text stays empty when an enclosing operation's own text names the entry. The
    /// operation owns the record. The operation is a CEditScope, as the library's own edits use.
    CValueEdit(Object *object, const T &oldValue, const char *textTemplate)
        : m_operation(object)
    {
        if (!m_operation.stackEnabled())
            return;
        QString text = m_operation.textShown()
            ? CEditScope::editText(&CValueEdit::translate, textTemplate, object->name())
            : QString();
        m_operation.push(new CValueUndo<Object, T, Setter>(object, oldValue, std::move(text)));
    }

private:
    Q_DISABLE_COPY(CValueEdit)

    static QString translate(const char *source) { return Object::tr(source); }

    CEditScope m_operation;
};

#endif // DOCMODEL_VALUEUNDO_H
