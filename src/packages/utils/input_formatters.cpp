/*
 * Reformats an edit field's text after a change and decides where the caret goes. The decimal
 * formatter reads the digits as a whole number and shifts the decimal point; the mask formatter
 * spreads them over a pattern and places the caret by counting digits rather than characters. The
 * CPF/CNPJ formatter picks its mask by digit count before its base class does the work.
 */
#include "utils/input_formatters.h"

#include "utils/format_utils.h"
#include "utils/text_utils.h"

#include <QtMath>

#include <algorithm>

namespace {

int contarDigitos(const QString &texto, qsizetype ate) {
    int n = 0;
    ate = std::clamp<qsizetype>(ate, 0, texto.size());
    for (qsizetype i = 0; i < ate; ++i) {
        // isDigit alone would also count the digits of other scripts.
        if (texto.at(i).isDigit() && texto.at(i).unicode() < 128) {
            ++n;
        }
    }
    return n;
}

// Position in `mascarado` just after its n-th digit (0 for n == 0).
int posicaoAposDigito(const QString &mascarado, int n) {
    // In "123.456", n = 3 gives 3, before the dot, and n = 4 gives 5; an n beyond the last digit
    // gives the end.
    if (n <= 0) {
        return 0;
    }
    int vistos = 0;
    for (qsizetype i = 0; i < mascarado.size(); ++i) {
        if (mascarado.at(i).isDigit() && ++vistos == n) {
            return static_cast<int>(i + 1);
        }
    }
    return static_cast<int>(mascarado.size());
}

int caretDe(const TextEditingValue &valor) {
    // A negative extent is taken as a caret at the end.
    if (valor.selectionExtent < 0) {
        return static_cast<int>(valor.text.size());
    }
    return std::min(valor.selectionExtent, static_cast<int>(valor.text.size()));
}

} // namespace

DecimalInputFormatter::DecimalInputFormatter(int casasDecimais)
    : m_casasDecimais(casasDecimais) {}

TextEditingValue DecimalInputFormatter::formatEditUpdate(const TextEditingValue &oldValue,
                                                         const TextEditingValue &newValue) {
    // An emptied field with its caret at 0 leaves here too; further down it would fail to parse
    // and get its old text back.
    if (newValue.selectionBase == 0) {
        return newValue;
    }
    QString digitos = newValue.text;
    digitos.remove(u'.');
    digitos.remove(u',');
    double valor = 0;
    try {
        valor = TextUtils::convertToDouble(digitos);
    } catch (const FormatoInvalidoException &) {
        // A letter or a blank field with the caret elsewhere: keep what was there.
        return oldValue;
    }
    // With three decimals, typing 5 after "1,234" gives 12345, shown as "12,345".
    valor /= qPow(10.0, m_casasDecimais);
    return TextEditingValue::comCursorNoFim(FormatUtils::numberFormat(valor, m_casasDecimais));
}

MaskTextInputFormatter::MaskTextInputFormatter(QString mask)
    : m_mask(std::move(mask)) {}

QString MaskTextInputFormatter::aplicarMascara(const QString &mask, const QString &digitos) {
    QString resultado;
    qsizetype usados = 0;
    for (const QChar m : mask) {
        // Tested before each mask character, so no separator trails: "###.###" turns "123" into
        // "123" and "1234" into "123.4".
        if (usados == digitos.size()) {
            break;
        }
        resultado.append(m == u'#' ? digitos.at(usados++) : m);
    }
    return resultado;
}

TextEditingValue MaskTextInputFormatter::formatEditUpdate(const TextEditingValue &oldValue,
                                                          const TextEditingValue &newValue) {
    QString digitos = TextUtils::extractNumbers(newValue.text);
    int digitosAntesDoCaret = contarDigitos(newValue.text, caretDe(newValue));

    // Only mask characters removed: the user meant the digit beside them.
    const qsizetype removidos = oldValue.text.size() - newValue.text.size();
    const int posicao = caretDe(newValue);
    // Backspace after the dot of "123.4" leaves "1234" with the caret at 3: the digits are
    // unchanged, antes is 3, so the 3 goes and "124" remains.
    if (removidos > 0 && digitos == TextUtils::extractNumbers(oldValue.text) &&
        newValue.text == oldValue.text.left(posicao) + oldValue.text.mid(posicao + removidos)) {
        const int antes = contarDigitos(oldValue.text, posicao);
        // Backspace starts with the caret after the removed run, Delete before it; a removed
        // selection follows the Delete branch.
        const bool backspace = oldValue.selectionBase == oldValue.selectionExtent &&
                               caretDe(oldValue) == posicao + removidos;
        if (backspace && antes > 0) {
            digitos.remove(antes - 1, 1);
            digitosAntesDoCaret = antes - 1;
        } else if (!backspace && antes < digitos.size()) {
            digitos.remove(antes, 1);
            digitosAntesDoCaret = antes;
        }
    }

    const auto capacidade = m_mask.count(u'#');
    digitos.truncate(capacidade);
    // Must follow the truncation, or the caret could count digits that were dropped.
    digitosAntesDoCaret = std::min<int>(digitosAntesDoCaret, static_cast<int>(digitos.size()));

    m_unmaskedText = digitos;
    m_maskedText = aplicarMascara(m_mask, digitos);
    return TextEditingValue::comCursor(m_maskedText,
                                       posicaoAposDigito(m_maskedText, digitosAntesDoCaret));
}

TextEditingValue MaskTextInputFormatter::updateMask(const QString &mask) {
    m_mask = mask;
    // The empty old value makes removidos zero or negative, so no digit is taken out as a
    // deletion.
    return formatEditUpdate(TextEditingValue{}, TextEditingValue::comCursorNoFim(m_maskedText));
}

CpfCnpjTextInputFormatter::CpfCnpjTextInputFormatter()
    : MaskTextInputFormatter(mascaraCpf) {}

TextEditingValue CpfCnpjTextInputFormatter::formatEditUpdate(const TextEditingValue &oldValue,
                                                             const TextEditingValue &newValue) {
    // updateMask calls formatEditUpdate; if that lands back here, the flag sends it straight to
    // the base formatting.
    if (!m_trocandoMascara) {
        m_trocandoMascara = true;
        const QString &desejada =
            TextUtils::extractNumbers(newValue.text).size() < 12 ? mascaraCpf : mascaraCnpj;
        try {
            if (getMask() != desejada) {
                updateMask(desejada);
            }
        } catch (...) {
            // Left set, the flag would stop later mask changes.
            m_trocandoMascara = false;
            throw;
        }
        m_trocandoMascara = false;
    }
    // Comes last so that the stored texts reflect newValue, not the previous text updateMask
    // reformatted.
    return MaskTextInputFormatter::formatEditUpdate(oldValue, newValue);
}

std::unique_ptr<DecimalInputFormatter> InputMasked::decimal() {
    return std::make_unique<DecimalInputFormatter>(3);
}

std::unique_ptr<CpfCnpjTextInputFormatter> InputMasked::cnpjCpf() {
    return std::make_unique<CpfCnpjTextInputFormatter>();
}
