#pragma once
#include "paginador.h"
#include <QString>

// A device's file is written beside its final name and put in place only
// when complete: a failed or cancelled run leaves the older file as it was
// and no half-written one.
class TArquivoSaida {
public:
    explicit TArquivoSaida(const QString &destino);
    ~TArquivoSaida();                      // removes the partial file when not concluded
    QString Temporario() const { return m_tmp; }
    void Conclui();                        // throws ERelatorio when it cannot be put in place
private:
    QString m_destino, m_tmp;
    bool m_concluido = false;
};

// Throws ETarefaCancelada when the callback answers false.
void AvancaProgresso(const TProgresso &progresso, int pagina, int total);
[[noreturn]] void ErroGravacao(const QString &arquivo, const QString &detalhe = {});
