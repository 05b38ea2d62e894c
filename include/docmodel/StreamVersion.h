// SPDX-License-Identifier: MIT
#ifndef DOCMODEL_STREAMVERSION_H
#define DOCMODEL_STREAMVERSION_H

#include <docmodel/docmodel_export.h>

#include <QtCore/QString>

class IModelStream;

/// A version triple, ordered number by number. The default -1.-1.-1 is below every version whose
/// numbers are not negative. Travels as three qint32.
class DOCMODEL_EXPORT CStreamVersion
{
public:
    /// The unset version -1.-1.-1.
    CStreamVersion();
    /// The version major.minor.patch.
    CStreamVersion(int major, int minor, int patch);
    /// The version major.minor.0.
    CStreamVersion(int major, int minor);
    /// Copies the three numbers.
    ///@{
    CStreamVersion(const CStreamVersion &other) = default;
    CStreamVersion &operator=(const CStreamVersion &other) = default;
    ///@}
    virtual ~CStreamVersion();

    /// The three numbers, as constructed or read.
    ///@{
    int majorVersion() const { return m_major; }
    int minorVersion() const { return m_minor; }
    int patchVersion() const { return m_patch; }
    ///@}

    /// Replaces all three numbers with three qint32 read from stream; a short stream gives what
    /// the stream yields past its end and marks it failed.
    void read(IModelStream *stream);
    /// Writes the three numbers as qint32, major first: 12 bytes.
    void write(IModelStream *stream) const;
    /// "major.minor.patch"
    QString toString() const;

    /// Compare number by number, major first, each as a signed number.
    ///@{
    bool operator==(const CStreamVersion &other) const;
    bool operator!=(const CStreamVersion &other) const;
    bool operator<(const CStreamVersion &other) const;
    bool operator>(const CStreamVersion &other) const;
    bool operator<=(const CStreamVersion &other) const;
    bool operator>=(const CStreamVersion &other) const;
    ///@}

private:
    qint32 m_major;
    qint32 m_minor;
    qint32 m_patch;
};

#endif // DOCMODEL_STREAMVERSION_H
