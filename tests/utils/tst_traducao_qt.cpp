/*
 * Provokes the same refused connection before and after the translation is installed and compares
 * the socket's error text, English first and Portuguese afterwards.
 */
#include "support/rede_teste.h"
#include "utils/traducao_qt.h"

#include <QFile>
#include <QTcpSocket>
#include <QtTest>

// Qt's own texts reach the cashier (a refused connection, a silent server): with its Brazilian
// Portuguese translation installed they are Portuguese.
class TstTraducaoQt : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void errosDeRedeEmPortugues();
};

void TstTraducaoQt::errosDeRedeEmPortugues() {
    // A missing translation is reported by its path, apart from a failed installation.
    QVERIFY2(QFile::exists(TraducaoQt::arquivo()),
             qPrintable(TraducaoQt::arquivo() + QStringLiteral(": run scripts/install-deps.sh")));
    const auto recusada = [] {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), portaFechadaTeste().toUShort());
        socket.waitForConnected(5000);
        return socket.errorString();
    };
    // Taken before the installation, it shows that the text really changes.
    const QString antes = recusada();
    QVERIFY2(antes.contains(QStringLiteral("refused"), Qt::CaseInsensitive), qPrintable(antes));

    QVERIFY(TraducaoQt::instalar(*QCoreApplication::instance()));
    const QString depois = recusada();
    // The stem matches both "recusada" and "recusado".
    QVERIFY2(depois.contains(QStringLiteral("recusad"), Qt::CaseInsensitive), qPrintable(depois));
}

QTEST_GUILESS_MAIN(TstTraducaoQt)
#include "tst_traducao_qt.moc"
