/*
 * Writes a default IModelObject and compares the resulting record byte for byte; going through hex
 * makes a mismatch readable, and a change to the layout or a written default fails here.
 */
#include "fixtures.h"

#include <QtTest/QtTest>

class tst_Smoke : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void plainObjectRecord();
};

void tst_Smoke::plainObjectRecord()
{
    IModelObject object;
    IProgressBase progress;
    const QByteArray bytes
        = written([&](IModelStream &stream) { object.write(&stream, &progress, false); });
    QCOMPARE(bytes.toHex(), fromHex("00000000 00000000 00000002 FFFFFFFF 0000007A 0000007A"
                                    "0000007A 000000FF 00000000")
                                .toHex());
}

QTEST_GUILESS_MAIN(tst_Smoke)
#include "tst_smoke.moc"
