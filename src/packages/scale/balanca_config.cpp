#include "balanca_config.h"

namespace {

template <typename E> std::optional<E> procurarPorValor(const QList<E> &valores, int value) {
    for (const E &valor : valores) {
        if (valor.value() == value) {
            return valor;
        }
    }
    return std::nullopt;
}

} // namespace

QString EnumModeloBalanca::displayText() const {
    switch (m_valor) {
    case toledo:
        return QStringLiteral("Toledo");
    case upx:
        return QStringLiteral("UPX");
    case elgin:
        return QStringLiteral("Elgin");
    case filizola:
        return QStringLiteral("Filizola");
    case urano:
        return QStringLiteral("Urano");
    }
    return {};
}

const QList<EnumModeloBalanca> &EnumModeloBalanca::values() {
    static const QList<EnumModeloBalanca> valores{toledo, upx, elgin, filizola, urano};
    return valores;
}

std::optional<EnumModeloBalanca> EnumModeloBalanca::getByValue(int value) {
    return procurarPorValor(values(), value);
}

QString EnumParity::displayText() const {
    switch (m_valor) {
    case none:
        return QStringLiteral("None");
    case odd:
        return QStringLiteral("Odd");
    case even:
        return QStringLiteral("Even");
    case mark:
        return QStringLiteral("Mark");
    case space:
        return QStringLiteral("Space");
    }
    return {};
}

QString EnumParity::descricao() const {
    switch (m_valor) {
    case none:
        return QStringLiteral("Nenhuma verificação de paridade ocorre.");
    case odd:
        return QStringLiteral("Define o bit de paridade de modo que a contagem de bits definida "
                              "seja um número ímpar.");
    case even:
        return QStringLiteral("Define o bit de paridade de modo que a contagem de bits definida "
                              "seja um número par.");
    case mark:
        return QStringLiteral("Deixa o bit de paridade definido como 1.");
    case space:
        return QStringLiteral("Deixa o bit de paridade definido como 0.");
    }
    return {};
}

const QList<EnumParity> &EnumParity::values() {
    static const QList<EnumParity> valores{none, odd, even, mark, space};
    return valores;
}

std::optional<EnumParity> EnumParity::getByValue(int value) {
    return procurarPorValor(values(), value);
}

QString EnumStopBits::displayText() const {
    switch (m_valor) {
    case none:
        return QStringLiteral("None");
    case one:
        return QStringLiteral("One");
    case onePointFive:
        return QStringLiteral("OnePointFive");
    case two:
        return QStringLiteral("Two");
    }
    return {};
}

QString EnumStopBits::descricao() const {
    switch (m_valor) {
    case none:
        return QStringLiteral("Os bits de parada não são usados. Este valor não tem o suporte "
                              "desta propriedade StopBits.");
    case one:
        return QStringLiteral("Um bit de parada é usado.");
    case onePointFive:
        return QStringLiteral("1.5 bits de parada são usados.");
    case two:
        return QStringLiteral("Dois bits de parada são usados.");
    }
    return {};
}

const QList<EnumStopBits> &EnumStopBits::values() {
    static const QList<EnumStopBits> valores{none, one, onePointFive, two};
    return valores;
}

std::optional<EnumStopBits> EnumStopBits::getByValue(int value) {
    return procurarPorValor(values(), value);
}
