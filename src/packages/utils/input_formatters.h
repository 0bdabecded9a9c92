#pragma once

#include <QString>

#include <memory>

// The state of a text field: its text and its selection. A collapsed selection (base == extent)
// is the caret; -1 means no selection at all.
struct TextEditingValue {
    QString text;
    int selectionBase = -1;
    int selectionExtent = -1;

    static TextEditingValue comCursor(QString texto, int posicao) {
        return {std::move(texto), posicao, posicao};
    }
    static TextEditingValue comCursorNoFim(QString texto) {
        const auto fim = static_cast<int>(texto.size());
        return {std::move(texto), fim, fim};
    }
    bool operator==(const TextEditingValue &) const = default;
};

// Rewrites each edit of a text field: given the value before and after the user's edit,
// returns the value the field shows. Attach one to a QLineEdit with LineEditFormatter.
class TextInputFormatter {
public:
    virtual ~TextInputFormatter() = default;
    virtual TextEditingValue formatEditUpdate(const TextEditingValue &oldValue,
                                              const TextEditingValue &newValue) = 0;
};

// Number with fixed decimals that fills from the right: typing 1, 2, 3, 4 shows 0,001, 0,012,
// 0,123, 1,234 (with 3 decimals). An edit that leaves something other than digits is refused.
class DecimalInputFormatter : public TextInputFormatter {
public:
    explicit DecimalInputFormatter(int casasDecimais);

    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue,
                                      const TextEditingValue &newValue) override;
    int casasDecimais() const { return m_casasDecimais; }

private:
    int m_casasDecimais;
};

// A digits mask: "#" is one digit, any other character is inserted by the formatter, just
// before the digit that follows it. Digits beyond the mask are dropped; deleting a mask
// character deletes the digit next to it, so the caret never gets stuck on a separator.
class MaskTextInputFormatter : public TextInputFormatter {
public:
    explicit MaskTextInputFormatter(QString mask);

    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue,
                                      const TextEditingValue &newValue) override;

    // Replaces the mask and reformats the digits held so far under it.
    TextEditingValue updateMask(const QString &mask);

    const QString &getMask() const { return m_mask; }
    const QString &getMaskedText() const { return m_maskedText; }
    const QString &getUnmaskedText() const { return m_unmaskedText; }

    // `digitos` laid into `mask` (only as many as fit).
    static QString aplicarMascara(const QString &mask, const QString &digitos);

private:
    QString m_mask;
    QString m_maskedText;
    QString m_unmaskedText;
};

// CPF or CNPJ: the CPF mask up to 11 digits, the CNPJ mask from the 12th on. The CPF mask has a
// twelfth place so the twelfth digit can be typed and trigger the switch.
class CpfCnpjTextInputFormatter : public MaskTextInputFormatter {
public:
    static inline const QString mascaraCpf = QStringLiteral("###.###.###-###");
    static inline const QString mascaraCnpj = QStringLiteral("##.###.###/####-##");

    CpfCnpjTextInputFormatter();

    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue,
                                      const TextEditingValue &newValue) override;

private:
    // Set while the mask is being replaced: updateMask reformats through formatEditUpdate.
    bool m_trocandoMascara = false;
};

class InputMasked {
public:
    InputMasked() = delete;
    static std::unique_ptr<DecimalInputFormatter> decimal();
    static std::unique_ptr<CpfCnpjTextInputFormatter> cnpjCpf();
};
