/*
 * Compares QuiloraEncrypterAes with the openssl command line, run as a child process on the same
 * key, IV and text, and then checks the errors that bad settings give. Key and IV reach the cipher
 * either through the constructor or from environment variables read by DeploymentSettings, which
 * the tests reload after changing a variable. The environment is shared by the whole process, so
 * cleanup clears it between tests.
 */
#include "backends/quilora_encrypter_aes.h"
#include "utils/deployment_settings.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace {

// Exactly 32 and 16 ASCII characters, so as many bytes in UTF-8: the key and IV sizes of
// AES-256-CBC. The wrong-length rows cut or extend these texts by one, so a change here must keep
// both the lengths and the plain ASCII.
const QString kChave = QStringLiteral("Quilora-chave-de-teste-32-bytes!");
const QString kIv = QStringLiteral("iv-de-teste-16b!");

// What the openssl command line gives for the same key, IV and text.
QString cifrarComOpenssl(const QString &chave, const QString &iv, const QByteArray &texto) {
    QProcess openssl;
    // -K and -iv take hex and use the key as it is, with no password derivation and no salt header
    // in the output. -a with -A gives base64 on a single line, and openssl adds PKCS7 padding by
    // default.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("enc"), QStringLiteral("-aes-256-cbc"), QStringLiteral("-K"),
                   QString::fromLatin1(chave.toUtf8().toHex()), QStringLiteral("-iv"),
                   QString::fromLatin1(iv.toUtf8().toHex()), QStringLiteral("-a"),
                   QStringLiteral("-A")});
    if (!openssl.waitForStarted()) {
        // The failure texts contain "<", which base64 never does, so they cannot match a cipher
        // text and the failed comparison shows the cause.
        return QStringLiteral("<openssl não iniciou>");
    }
    openssl.write(texto);
    // openssl reads until the end of its input. With the channel left open it would keep waiting
    // and waitForFinished would time out.
    openssl.closeWriteChannel();
    if (!openssl.waitForFinished() || openssl.exitCode() != 0) {
        return QStringLiteral("<openssl falhou: %1>")
            .arg(QString::fromUtf8(openssl.readAllStandardError()));
    }
    return QString::fromLatin1(openssl.readAllStandardOutput()).trimmed();
}

// An empty optional removes the variable, while a blank text leaves it set to blanks. The invalid
// settings rows need both cases.
void definirAmbiente(const char *nome, const std::optional<QString> &valor) {
    if (valor) {
        qputenv(nome, valor->toUtf8());
    } else {
        qunsetenv(nome);
    }
}

} // namespace

class TstQuiloraEncrypterAes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // When initTestCase fails, Qt Test skips the test functions, so a missing tool gives this one
    // message instead of a failure in each comparison.
    void initTestCase() {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty(),
                 "the openssl command line is needed to cross-check the cipher");
    }

    // Qt Test calls this after each data row too, so a bad key from one row cannot reach the next.
    // The reload comes last, once both variables are gone.
    void cleanup() {
        qunsetenv("QUILORA_AES_CHAVE");
        qunsetenv("QUILORA_AES_IV");
        DeploymentSettings::recarregar();
    }

    void igualAoOpenssl_data() {
        QTest::addColumn<QString>("chave");
        QTest::addColumn<QString>("iv");
        QTest::addColumn<QString>("texto");
        QTest::newRow("senha de 4 digitos") << kChave << kIv << QStringLiteral("1234");
        // No text at all still gives one block, made of padding only.
        QTest::newRow("texto vazio") << kChave << kIv << QString();
        // A full block gets a second one of padding: 16 bytes become 32.
        QTest::newRow("um bloco exato") << kChave << kIv << QStringLiteral("0123456789abcdef");
        // 10 characters but 17 bytes in UTF-8, so the result takes two blocks. Counting characters
        // would give one.
        QTest::newRow("acentos em utf-8") << kChave << kIv << QStringLiteral("ação çãé €");
        QTest::newRow("varios blocos")
            << kChave << kIv << QStringLiteral("uma senha bem mais longa que um bloco, 48+ chars");
        QTest::newRow("outra chave e iv")
            << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345")
            << QStringLiteral("0000000000000000") << QStringLiteral("9876");
    }
    void igualAoOpenssl() {
        QFETCH(QString, chave);
        QFETCH(QString, iv);
        QFETCH(QString, texto);
        const QString cifrado = QuiloraEncrypterAes(chave, iv).encrypt(texto);
        QCOMPARE(cifrado, cifrarComOpenssl(chave, iv, texto.toUtf8()));
        // Whole 16-byte blocks, PKCS7 always adds at least one byte.
        const QByteArray bytes = QByteArray::fromBase64(cifrado.toLatin1());
        // Integer division drops the partial block: 4 bytes give (0 + 1) * 16 = 16, and 16 bytes
        // give (1 + 1) * 16 = 32.
        QCOMPARE(bytes.size(), (texto.toUtf8().size() / 16 + 1) * 16);
    }

    void mesmaSenhaMesmoTexto() {
        const QuiloraEncrypterAes aes(kChave, kIv);
        const QString primeira = aes.encrypt(QStringLiteral("4321"));
        // A second call on the same object must start again from the original IV. If the chaining
        // state carried over, the same text would encrypt differently.
        QCOMPARE(aes.encrypt(QStringLiteral("4321")), primeira);
        QCOMPARE(QuiloraEncrypterAes(kChave, kIv).encrypt(QStringLiteral("4321")), primeira);
        QVERIFY(aes.encrypt(QStringLiteral("4322")) != primeira);
        // This IV differs from kIv in its last character only.
        QVERIFY(QuiloraEncrypterAes(kChave, QStringLiteral("iv-de-teste-16b?"))
                    .encrypt(QStringLiteral("4321")) != primeira);
    }

    void senhaDeQuatroDigitos_data() {
        QTest::addColumn<QString>("senha");
        QTest::newRow("0000") << QStringLiteral("0000");
        QTest::newRow("1234") << QStringLiteral("1234");
        QTest::newRow("9999") << QStringLiteral("9999");
    }
    void senhaDeQuatroDigitos() {
        QFETCH(QString, senha);
        const QString cifrado = QuiloraEncrypterAes(kChave, kIv).encrypt(senha);
        // Four digits are padded to 16 bytes. In base64, 15 of them take 20 characters and the
        // last one takes two more plus "==", which makes 24.
        QCOMPARE(cifrado.size(), 24);
        QVERIFY(cifrado.endsWith(QStringLiteral("==")));
        QCOMPARE(QByteArray::fromBase64(cifrado.toLatin1()).size(), 16);
    }

    void chaveEIvDasConfiguracoes() {
        qputenv("QUILORA_AES_CHAVE", kChave.toUtf8());
        qputenv("QUILORA_AES_IV", kIv.toUtf8());
        DeploymentSettings::recarregar();
        const QString cifrado = QuiloraEncrypterAes().encrypt(QStringLiteral("2580"));
        QCOMPARE(cifrado, cifrarComOpenssl(kChave, kIv, "2580"));
        // Read at every call: a new setting takes effect without a new object.
        const QuiloraEncrypterAes aes;
        qputenv("QUILORA_AES_IV", QByteArrayLiteral("outro-iv-16bytes"));
        DeploymentSettings::recarregar();
        QCOMPARE(aes.encrypt(QStringLiteral("2580")),
                 cifrarComOpenssl(kChave, QStringLiteral("outro-iv-16bytes"), "2580"));
    }

    void configuracaoInvalida_data() {
        QTest::addColumn<std::optional<QString>>("chave");
        QTest::addColumn<std::optional<QString>>("iv");
        QTest::addColumn<QString>("mensagem");
        // The text for a missing setting is taken from the exception itself, while the text for a
        // wrong length is spelled out in tamanho below. Rewording the length message in the
        // encrypter means changing it here too.
        const QString ausenteChave =
            ConfiguracaoAusenteException(DeploymentSettings::Chave::AesChave).message();
        const QString ausenteIv =
            ConfiguracaoAusenteException(DeploymentSettings::Chave::AesIv).message();
        const QString nomeChave =
            DeploymentSettings::descricao(DeploymentSettings::Chave::AesChave);
        const QString nomeIv = DeploymentSettings::descricao(DeploymentSettings::Chave::AesIv);
        const auto tamanho = [](const QString &nome, int esperado, int tem) {
            return QStringLiteral("A configuração \"%1\" deve ter %2 bytes, mas tem %3.")
                .arg(nome)
                .arg(esperado)
                .arg(tem);
        };
        using Opt = std::optional<QString>;
        QTest::newRow("sem chave") << Opt() << Opt(kIv) << ausenteChave;
        // Three blanks count as a missing key, not as a key of 3 bytes.
        QTest::newRow("chave em branco") << Opt(QStringLiteral("   ")) << Opt(kIv) << ausenteChave;
        QTest::newRow("sem iv") << Opt(kChave) << Opt() << ausenteIv;
        QTest::newRow("chave de 31 bytes")
            << Opt(kChave.left(31)) << Opt(kIv) << tamanho(nomeChave, 32, 31);
        QTest::newRow("chave de 33 bytes")
            << Opt(kChave + QLatin1Char('x')) << Opt(kIv) << tamanho(nomeChave, 32, 33);
        // 32 characters, but "á" takes two bytes in UTF-8.
        QTest::newRow("chave de 32 caracteres nao ascii")
            << Opt(kChave.left(31) + QStringLiteral("á")) << Opt(kIv) << tamanho(nomeChave, 32, 33);
        QTest::newRow("iv de 15 bytes")
            << Opt(kChave) << Opt(kIv.left(15)) << tamanho(nomeIv, 16, 15);
        QTest::newRow("iv de 17 bytes")
            << Opt(kChave) << Opt(kIv + QLatin1Char('x')) << tamanho(nomeIv, 16, 17);
    }
    void configuracaoInvalida() {
        QFETCH(std::optional<QString>, chave);
        QFETCH(std::optional<QString>, iv);
        QFETCH(QString, mensagem);
        definirAmbiente("QUILORA_AES_CHAVE", chave);
        definirAmbiente("QUILORA_AES_IV", iv);
        DeploymentSettings::recarregar();
        try {
            QuiloraEncrypterAes().encrypt(QStringLiteral("1234"));
            // QFAIL leaves the function, so a row where nothing is thrown ends here and never
            // reaches the fixed-text check below.
            QFAIL("encrypt should have failed");
        } catch (const AppException &erro) {
            QCOMPARE(erro.message(), mensagem);
            // The secret itself never appears in the message.
            if (chave && chave->trimmed().size() > 3) {
                QVERIFY(!erro.message().contains(*chave));
            }
        }
        // The same rule for an object built with fixed texts.
        if (chave && iv && !chave->trimmed().isEmpty()) {
            // Only the five wrong-length rows get here, since a missing or blank value is a matter
            // of settings. The whole expression is covered, so the exception may come from the
            // constructor or from encrypt.
            QVERIFY_THROWS_EXCEPTION(CriptografiaException,
                                     QuiloraEncrypterAes(*chave, *iv).encrypt(QStringLiteral("1")));
        }
    }
};

QTEST_GUILESS_MAIN(TstQuiloraEncrypterAes)
#include "tst_quilora_encrypter_aes.moc"
