#pragma once

#include "utils/app_exception.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

// The device's hardware identity for the usage events. On Windows it comes from the management
// command line (`wmic`); elsewhere from files of the machine's own identity.
class WindowsDevice {
public:
    WindowsDevice() = delete;

    // Where the identity is read outside Windows. Each list is tried in order; the first file
    // that can be read and is not blank gives the value.
    struct Fontes {
        QStringList arquivosSerial;
        QStringList arquivosFabricante;
    };

    // Hardware UUID, or the BIOS serial number when the UUID is blank. Fails with
    // DispositivoException when neither can be read.
    static QCoro::Task<QString> serial();
    // Maker of the computer. Fails with DispositivoException when it cannot be read.
    static QCoro::Task<QString> manufacturer();

    // /sys/class/dmi/id (hardware UUID, BIOS serial, vendor), then /etc/machine-id for the serial.
    static Fontes fontesPadrao();
    // Replaces the sources of this process (tests); returns the previous ones.
    static Fontes definirFontes(Fontes fontes);

    // Runs `programa` with `argumentos` and returns its standard output decoded with the
    // system's code page. Fails when it cannot be started or does not end normally.
    static QCoro::Task<QString> executar(QString programa, QStringList argumentos);
    // Second line of a `wmic` output (the first is the column heading), trimmed. Fails when the
    // output has fewer than two lines; `comando` names the command in the error.
    static QString segundaLinha(const QString &saida, const QString &comando);
    // First readable, non-blank file of `arquivos`, trimmed; empty when there is none.
    static QString primeiroConteudo(const QStringList &arquivos);
};

class DispositivoException : public AppException {
public:
    using AppException::AppException;
};
