#include "montador_quadros.h"

#include <algorithm>

MontadorQuadros::MontadorQuadros(EnumModeloBalanca modelo)
    : m_modelo(modelo) {}

bool MontadorQuadros::fimDeQuadro(char byte) const {
    if (m_modelo.linhasUrano()) {
        // Urano answers in text lines.
        return byte == '\r' || byte == '\n';
    }
    // Toledo frames end with ETX (short frame) or CR (six characters).
    return byte == 0x03 || byte == 0x0D;
}

QByteArray MontadorQuadros::adicionar(const QByteArray &bytes) {
    m_pendente += bytes;
    const bool ilegivel = std::any_of(bytes.cbegin(), bytes.cend(), [](char byte) {
        return static_cast<unsigned char>(byte) > 0x7F;
    });
    if (ilegivel) {
        QByteArray tudo;
        tudo.swap(m_pendente);
        return tudo;
    }
    qsizetype fim = m_pendente.size() - 1;
    while (fim >= 0 && !fimDeQuadro(m_pendente.at(fim))) {
        --fim;
    }
    QByteArray completos;
    if (fim >= 0) {
        completos = m_pendente.left(fim + 1);
        m_pendente.remove(0, fim + 1);
    }
    // The LF of a CR LF that came on its own ends no frame.
    if (std::all_of(completos.cbegin(), completos.cend(),
                    [this](char byte) { return fimDeQuadro(byte); })) {
        completos.clear();
    }
    if (m_pendente.size() > limitePendente) {
        m_pendente.remove(0, m_pendente.size() - limitePendente);
    }
    return completos;
}
