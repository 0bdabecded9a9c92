#pragma once

#include "receipt/comandos_impressora.h"
#include "receipt/comprovante_exception.h"
#include "receipt/enum_acentuacao.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

enum class ComprovanteAlignment { left, center, right };

// Named options of `text` (`c.text("x", {.alignment = ComprovanteAlignment::center})`).
struct ComprovanteTextoOpcoes {
    ComprovanteAlignment alignment = ComprovanteAlignment::left;
    bool bold = false;
    bool dobroAltura = false;
};

// Named options of `textLeftAndRight`.
struct ComprovanteFonteOpcoes {
    bool bold = false;
    bool dobroAltura = false;
};

// Operations of a receipt being built. Callers append in layout order and await `barCode` and
// `getBytes` before appending more, so the bytes keep the call order.
class IComprovante {
public:
    virtual ~IComprovante() = default;

    // Each "\n"-separated piece becomes one line: encoded as the builder's acentuação says
    // (accents folded to ASCII by default), wrapped and aligned by bytes, then a line feed.
    // Bold/double height switch the font before; the default font is restored after in every case.
    virtual void text(const QString &texto, const ComprovanteTextoOpcoes &opcoes = {}) = 0;
    // One line with `esquerda` on the left and `direita` on the right edge; the left text is cut
    // when both do not fit.
    virtual void textLeftAndRight(const QString &esquerda, const QString &direita,
                                  const ComprovanteFonteOpcoes &opcoes = {}) = 0;
    // Wraps one encoded line every `numeroColunas` bytes and aligns its last part.
    virtual void alinhamentoDoTexto(const QByteArray &linha, ComprovanteAlignment alignment) = 0;
    // `n` line feeds.
    virtual void line(int n = 1) = 0;
    // The first character of `texto` repeated over the whole line.
    virtual void hr(const QString &texto) = 0;
    // Five line feeds and the cut command.
    virtual void cut() = 0;
    // An EAN-13 symbol (12 digits, or 13 with a correct check digit) as bit-image bands. Fails
    // with `ComprovanteException` and appends nothing when the code is not a valid EAN-13.
    virtual QCoro::Task<> barCode(const QString &codigo) = 0;
    // The whole buffer so far; the buffer is kept.
    virtual QCoro::Task<QByteArray> getBytes() = 0;
};

class Comprovante : public IComprovante {
public:
    // Starts with the initialisation bytes of `config`, then the code page's selection.
    Comprovante(int numeroColunas, const ComandosImpressora &config,
                EnumAcentuacao acentuacao = EnumAcentuacao::semAcentos);

    int numeroColunas() const { return m_numeroColunas; }
    const ComandosImpressora &config() const { return m_config; }
    EnumAcentuacao acentuacao() const { return m_acentuacao; }
    // The bytes appended so far (what `getBytes` gives, without waiting).
    const QByteArray &bytes() const { return m_bytes; }

    void text(const QString &texto, const ComprovanteTextoOpcoes &opcoes = {}) override;
    void textLeftAndRight(const QString &esquerda, const QString &direita,
                          const ComprovanteFonteOpcoes &opcoes = {}) override;
    void alinhamentoDoTexto(const QByteArray &linha, ComprovanteAlignment alignment) override;
    void line(int n = 1) override;
    void hr(const QString &texto) override;
    void cut() override;
    QCoro::Task<> barCode(const QString &codigo) override;
    QCoro::Task<QByteArray> getBytes() override;

private:
    void initialize();

    QByteArray m_bytes;
    int m_numeroColunas;
    ComandosImpressora m_config;
    EnumAcentuacao m_acentuacao;
};
