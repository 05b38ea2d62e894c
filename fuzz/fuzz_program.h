// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_FUZZ_PROGRAM_H
#define DOCMODEL_FUZZ_PROGRAM_H

// The byte form of an edit program, read front to back: each step is one op byte (taken modulo
// EDIT_OP_COUNT) followed by the argument bytes that op reads. Object arguments pick among the
// document's objects in pre-order (the document first), "before" arguments are 0 for none or
// 1 + an index, names index a fixed list, words are four bytes big-endian. Bytes past the end
// read as 0.
//
//   OP_INSERT             parent, class, before, name, host field (word)
//   OP_DESTROY            object (not the document)
//   OP_REMOVE_ALL         object
//   OP_SET_NAME           object (not the document), name
//   OP_SET_COLOR          object, colour (word)
//   OP_ADD_REFERENCE      object, target, before
//   OP_REMOVE_REFERENCE   object, index      (by index)
//   OP_REMOVE_REFERENCE_OF object, index     (by the object at that index)
//   OP_MOVE               object (not the document), parent, recorded (low bit), before
//   OP_SORT               object, recorded (low bit)
//   OP_BEGIN_GROUP        object             (a COperation on it)
//   OP_END_GROUP, OP_UNDO, OP_REDO, OP_SET_CLEAN, OP_SAVE
//   OP_OPEN               take over (low bit): save, open into a second document, compare
//   OP_DETACH             object (not the document): moveTo(nullptr, nullptr), kept aside
//   OP_MOVE_AWAY          object (not the document), parent, before: into the other document
//   OP_BRING_BACK         object (of the other document or kept aside), parent, before
//   OP_AWAY_REFERENCE     object, target: among the other document's objects and those kept
//                         aside, within one tree or (refused) across two

#include <QtCore/QtGlobal>

#include <cstddef>
#include <cstdint>

enum EditOp {
    OP_INSERT,
    OP_DESTROY,
    OP_REMOVE_ALL,
    OP_SET_NAME,
    OP_SET_COLOR,
    OP_ADD_REFERENCE,
    OP_REMOVE_REFERENCE,
    OP_REMOVE_REFERENCE_OF,
    OP_MOVE,
    OP_SORT,
    OP_BEGIN_GROUP,
    OP_END_GROUP,
    OP_UNDO,
    OP_REDO,
    OP_SET_CLEAN,
    OP_SAVE,
    OP_OPEN,
    OP_DETACH,
    OP_MOVE_AWAY,
    OP_BRING_BACK,
    OP_AWAY_REFERENCE,
    EDIT_OP_COUNT
};

class CProgram
{
public:
    CProgram(const std::uint8_t *data, std::size_t size)
        : m_data(data)
        , m_size(size)
    { }

    bool atEnd() const { return m_position >= m_size; }
    int next() { return m_position < m_size ? m_data[m_position++] : 0; }
    quint32 word()
    {
        quint32 value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | quint32(next());
        return value;
    }
    // One of count choices; 0 when there are none, and the byte is consumed either way.
    int pick(int count)
    {
        const int byte = next();
        return count > 0 ? byte % count : 0;
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

#endif // DOCMODEL_FUZZ_PROGRAM_H
