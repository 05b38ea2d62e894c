// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_IMODELSTREAM_H
#define DOCMODEL_IMODELSTREAM_H

#include <docmodel/docmodel_export.h>

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QtGlobal>

/// The stream through which model data is written and read. Every integer the library stores is a
/// qint32; the other overloads serve derived classes that add fields of their own. An
/// implementation is deleted through its own type.
///
/// A reader that finds data it cannot take (a count that cannot be right, a class nobody creates,
/// data that ends early) marks the stream failed; once failed, a stream stays failed and readers
/// stop at the next check.
///
///     void CShape::read(IModelStream *s, const CStreamVersion &v, IProgressBase *p)
///     {
///         IModelObject::read(s, v, p);
///         qint32 width = 0;
///         *s >> width;
///         if (s->isFailed())
///             return;
///         if (width < 1) {
///             s->setFailed();                // a width no file of ours holds
///             return;
///         }
///         m_width = width;
///     }
class DOCMODEL_EXPORT IModelStream
{
public:
    /// Reads one value in the form that the operator<<() of the same type writes and returns the
    /// stream, so that reads chain. A read past the end of the data marks the stream failed.
    ///@{
    virtual IModelStream &operator>>(QByteArray &value) = 0;
    virtual IModelStream &operator>>(QString &value) = 0;
    /// Reads a character string. The array is new[]-allocated (null for a null string); the
    /// caller delete[]s it.
    virtual IModelStream &operator>>(char *&value) = 0;
    virtual IModelStream &operator>>(double &value) = 0;
    virtual IModelStream &operator>>(float &value) = 0;
    virtual IModelStream &operator>>(unsigned long &value) = 0;
    virtual IModelStream &operator>>(long &value) = 0;
    virtual IModelStream &operator>>(quint64 &value) = 0;
    virtual IModelStream &operator>>(qint64 &value) = 0;
    virtual IModelStream &operator>>(quint32 &value) = 0;
    virtual IModelStream &operator>>(qint32 &value) = 0;
    virtual IModelStream &operator>>(quint16 &value) = 0;
    virtual IModelStream &operator>>(qint16 &value) = 0;
    virtual IModelStream &operator>>(quint8 &value) = 0;
    virtual IModelStream &operator>>(qint8 &value) = 0;
    ///@}

    /// Writes one value and returns the stream, so that writes chain. A write that fails marks
    /// the stream failed.
    ///@{
    /// Travels as a Latin-1 string, up to the first zero byte.
    virtual IModelStream &operator<<(const QByteArray &value) = 0;
    virtual IModelStream &operator<<(const QString &value) = 0;
    virtual IModelStream &operator<<(const char *value) = 0;
    virtual IModelStream &operator<<(double value) = 0;
    /// Goes out widened to 8 bytes.
    virtual IModelStream &operator<<(float value) = 0;
    /// long and unsigned long go out as 32 bits, whatever their width on the platform.
    virtual IModelStream &operator<<(unsigned long value) = 0;
    /// Goes out as 32 bits, as unsigned long does.
    virtual IModelStream &operator<<(long value) = 0;
    virtual IModelStream &operator<<(quint64 value) = 0;
    virtual IModelStream &operator<<(qint64 value) = 0;
    virtual IModelStream &operator<<(quint32 value) = 0;
    /// bool takes this overload and goes out as a 32-bit 0 or 1.
    virtual IModelStream &operator<<(qint32 value) = 0;
    virtual IModelStream &operator<<(quint16 value) = 0;
    virtual IModelStream &operator<<(qint16 value) = 0;
    virtual IModelStream &operator<<(quint8 value) = 0;
    virtual IModelStream &operator<<(qint8 value) = 0;
    ///@}

    /// Exactly len bytes into data or out of it, with no length and no conversion; a read that
    /// finds fewer marks the stream failed.
    ///@{
    virtual IModelStream &readRawData(char *data, int len) = 0;
    virtual IModelStream &writeRawData(const char *data, int len) = 0;
    ///@}

    /// True once a read ran past the data, a write failed or a reader called setFailed().
    virtual bool isFailed() const;
    /// Marks the stream failed for good. A reader calls it for data it cannot take, so that every
    /// reader above it stops at its next check.
    virtual void setFailed();

protected:
    /// For implementations only: the interface holds nothing, and an implementation is deleted
    /// through its own type.
    ///@{
    IModelStream() = default;
    IModelStream(const IModelStream &) = default;
    IModelStream &operator=(const IModelStream &) = default;
    ~IModelStream() = default;
    ///@}
};

#endif // DOCMODEL_IMODELSTREAM_H
