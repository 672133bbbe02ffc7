#pragma once
// A desktop where no browser takes an address: an xdg-open first on PATH
// that gives up as the real one does when it finds nothing to run.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

struct SemNavegador {
    QTemporaryDir bin;
    QByteArray pathAntes = qgetenv("PATH");
    SemNavegador() {
        QFile f(bin.filePath("xdg-open"));
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\nexit 3\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + pathAntes);
    }
    ~SemNavegador() { qputenv("PATH", pathAntes); }
    // Lets the opener run and end: true once ok holds (a loaded machine may take its time).
    static bool espera(const std::function<bool()> &ok) {
        QDeadlineTimer prazo(60000);
        while (!ok() && !prazo.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return ok();
    }
};
