#pragma once
#include <QString>
#include <memory>

class QProgressDialog;
class QWidget;
class TEntradaPermitida;
class TLeituraCancelavel;

// A wait window for work the caller's thread waits on: a window-modal
// progress dialog with "Cancelar", shown only once the work lasts longer
// than atrasoMs. While it lives, it is the thread's wait scope (the
// database's statements started meanwhile stop in the engine at its cancel),
// and user input reaches only it: a click elsewhere is dropped. Its button
// and Esc cancel alike.
class TJanelaEspera {
public:
    TJanelaEspera(const QString &texto, QWidget *pai, int atrasoMs);
    ~TJanelaEspera();
    TJanelaEspera(const TJanelaEspera &) = delete;
    TJanelaEspera &operator=(const TJanelaEspera &) = delete;

    bool Cancelado() const;
    QProgressDialog *Dialogo() const { return m_dlg.get(); }

private:
    std::unique_ptr<TLeituraCancelavel> m_leitura;   // first made, last gone: the scope the wait follows
    std::unique_ptr<QProgressDialog> m_dlg;
    std::unique_ptr<TEntradaPermitida> m_entrada;
};
