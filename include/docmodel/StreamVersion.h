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
    CStreamVersion();
    CStreamVersion(int major, int minor, int patch);
    CStreamVersion(int major, int minor);
    CStreamVersion(const CStreamVersion &other) = default;
    CStreamVersion &operator=(const CStreamVersion &other) = default;
    virtual ~CStreamVersion();

    int majorVersion() const { return m_major; }
    int minorVersion() const { return m_minor; }
    int patchVersion() const { return m_patch; }

    void read(IModelStream *stream);
    void write(IModelStream *stream) const;
    /// "major.minor.patch"
    QString toString() const;

    bool operator==(const CStreamVersion &other) const;
    bool operator!=(const CStreamVersion &other) const;
    bool operator<(const CStreamVersion &other) const;
    bool operator>(const CStreamVersion &other) const;
    bool operator<=(const CStreamVersion &other) const;
    bool operator>=(const CStreamVersion &other) const;

private:
    qint32 m_major;
    qint32 m_minor;
    qint32 m_patch;
};

#endif // DOCMODEL_STREAMVERSION_H
