#pragma once

#include <QObject>

// Root-module singleton without state: creating it puts the window in full screen.
class AppController : public QObject {
    Q_OBJECT

public:
    explicit AppController(QObject *parent = nullptr);
};
