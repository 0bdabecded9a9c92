#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <vector>

// Form-field validation. A value is a possibly absent text; a validator says whether it has an
// error and which message to show.
class Validator {
public:
    virtual ~Validator() = default;
    virtual bool hasError(const std::optional<QString> &value) const = 0;
    virtual QString getMessage() const = 0;
};

class RequiredValidator : public Validator {
public:
    bool hasError(const std::optional<QString> &value) const override;
    QString getMessage() const override { return QStringLiteral("Campo obrigatório"); }
};

// CPF, CNPJ and CPF/CNPJ report no error for an absent or empty value: emptiness is the
// required check's business.
class CpfValidator : public Validator {
public:
    bool hasError(const std::optional<QString> &value) const override;
    QString getMessage() const override { return QStringLiteral("CPF inválido"); }
};

class CnpjValidator : public Validator {
public:
    bool hasError(const std::optional<QString> &value) const override;
    QString getMessage() const override { return QStringLiteral("CNPJ inválido"); }
};

// CPF rule below 12 digits, CNPJ rule from 12 on; a value without any digit has no error.
class CnpjCpfValidator : public Validator {
public:
    bool hasError(const std::optional<QString> &value) const override;
    QString getMessage() const override { return QStringLiteral("CPF/CNPJ inválido"); }
};

// The check-digit rules on the digits of a text (punctuation is ignored).
namespace DocumentoFiscal {
bool cpfValido(const QString &texto);
bool cnpjValido(const QString &texto);
} // namespace DocumentoFiscal

// The address of a management server, as pairing data and the stored pairing give it.
namespace EnderecoServidor {
// A host name or an IPv4/IPv6 address: ASCII letters, digits, dots, hyphens and colons, at most
// 253 characters, not starting with a hyphen. libpq would read a comma as a list of hosts, a
// slash or an at sign as a Unix-domain socket folder, and a leading hyphen reads as an option.
bool hostValido(const QString &host);
// A port written in decimal digits only, from 1 to 65535; none for anything else.
std::optional<quint16> porta(const QString &texto);
} // namespace EnderecoServidor

// The validator of one form field: optional required check, then each validator in order.
class InputValidator {
public:
    explicit InputValidator(std::vector<std::shared_ptr<const Validator>> validators,
                            bool required = false,
                            std::optional<QString> messageError = std::nullopt);

    // The first error message, or none when the value is valid.
    std::optional<QString> validate(const std::optional<QString> &value) const;

    // `validate` of a field that is only required, with an optional message of its own.
    static std::optional<QString> required(const std::optional<QString> &value,
                                           std::optional<QString> messageError = std::nullopt);

    const std::vector<std::shared_ptr<const Validator>> &validators() const { return m_validators; }
    bool isRequired() const { return m_required; }
    const std::optional<QString> &messageError() const { return m_messageError; }

private:
    std::vector<std::shared_ptr<const Validator>> m_validators;
    bool m_required;
    std::optional<QString> m_messageError;
};
