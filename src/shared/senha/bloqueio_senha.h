#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// Bounds the guessing of the four-digit settings password: after `tentativasLivres` wrong
// passwords in a row, input is refused for 30 s, doubling with each further wrong password up to
// 15 minutes. The count lives in a file of the data folder, so closing Quilora does not reset it;
// a right password does. Every refusal goes to the error log (never the digits).
class BloqueioSenha {
public:
    using Relogio = std::function<QDateTime()>;

    static constexpr int tentativasLivres = 5;
    static constexpr std::chrono::seconds primeiraEspera{30};
    static constexpr std::chrono::seconds esperaMaxima{15 * 60};

    // `arquivo`: where the count is kept (by default "bloqueio_senha.json" in the data folder);
    // `relogio`: the current time (tests inject their own).
    explicit BloqueioSenha(QString arquivo = {}, Relogio relogio = {});

    static QString arquivoPadrao();

    // How long input stays refused from now; none when a password may be typed.
    std::optional<std::chrono::seconds> restante() const;
    int falhasSeguidas() const { return m_falhas; }

    // A refused password: counts it, starts the wait when due, and logs the refusal.
    void registrarFalha();
    // A right password: the count starts again.
    void registrarSucesso();

    // The wait after the n-th wrong password in a row (zero below the free tries).
    static std::chrono::seconds esperaApos(int falhas);
    // "Muitas tentativas. Tente novamente em 0:30."
    static QString mensagem(std::chrono::seconds restante);

private:
    void carregar();
    void gravar() const;

    QString m_arquivo;
    Relogio m_relogio;
    int m_falhas = 0;
    std::optional<QDateTime> m_bloqueadoAte;
};
