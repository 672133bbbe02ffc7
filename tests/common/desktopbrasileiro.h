#pragma once
#include <QLocale>
#include <clocale>
#include <string>

// The desktop's locale set for the C library and for Qt, as the running
// program has it under a Brazilian desktop; put back when the object goes.
class DesktopBrasileiro {
    std::string m_antes = setlocale(LC_ALL, nullptr);
    QLocale m_qt;

public:
    DesktopBrasileiro() {
        ok = setlocale(LC_ALL, "pt_BR.UTF-8") != nullptr;
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    }
    ~DesktopBrasileiro() {
        setlocale(LC_ALL, m_antes.c_str());
        QLocale::setDefault(m_qt);
    }
    DesktopBrasileiro(const DesktopBrasileiro &) = delete;
    DesktopBrasileiro &operator=(const DesktopBrasileiro &) = delete;
    bool ok = false;
};
