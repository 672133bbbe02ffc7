#pragma once
#include <QList>
#include <QString>
#include <functional>

class CityHallExchange;
class TConexao;

// One received note of the month in the withholding-receipt list.
struct TLinhaRecibo {
    QString Enviar = QStringLiteral("N");   // "S" selected
    int Numero = 0;                         // the server's receipt number, 0 when none
    QString PdtCnpjCpf, RazSocial, Serie;
    qint64 NumeroNF = 0;
    QString Status;                         // "Enviado", "Não enviado" or the server's text
    QString CadCnpjCpf;
};

// The withholding receipts of a taxpayer's received notes: provisional
// negative numbers first, then the city hall server's numbers, one exchange
// per note. The window shows the list and collects the selection.
class TReciboRetencao {
public:
    TReciboRetencao(CityHallExchange &troca, TConexao *db = nullptr);

    QString CnpjCpf;
    int Mes = 0, Ano = 0;
    QList<TLinhaRecibo> Notas;

    // Lists the month's received notes; false (with its message) when the
    // taxpayer is missing or has none.
    enum class Busca { SemContribuinte, SemNotas, Listadas };
    Busca BuscaNotas();
    // Both passes over the selected rows; progresso(posição, máximo) after each row.
    void GeraRecibos(const std::function<void(int, int)> &progresso = nullptr);
    // Gives the selected numbered receipts new provisional numbers and reloads.
    void ReemiteRecibos();

    static QString StatusEnviado() { return QStringLiteral("Enviado"); }
    static QString StatusNaoEnviado() { return QStringLiteral("Não enviado"); }

private:
    bool temRecibo(const TLinhaRecibo &l);
    void criaProvisorio(const TLinhaRecibo &l);
    void envia(TLinhaRecibo &l);
    CityHallExchange &m_troca;
    TConexao *m_db;
};
