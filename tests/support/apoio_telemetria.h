#pragma once

#include "support/ambiente_teste.h"

#include <QString>
#include <QTemporaryFile>

// Everything written to the console while it lives: Qt messages (through a message handler) and
// the process's standard error (redirected to a file), e.g. the detached-task guard's lines.
class CapturaConsole {
public:
    CapturaConsole();
    ~CapturaConsole();
    CapturaConsole(const CapturaConsole &) = delete;
    CapturaConsole &operator=(const CapturaConsole &) = delete;

    // What was written so far.
    QString texto();

private:
    void restaurar();

    QTemporaryFile m_arquivo;
    int m_stderrOriginal = -1;
};
