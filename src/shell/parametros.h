#pragma once
#include <QString>
#include <optional>

class TConexao;

// The single row of system parameters (PARAMETROS, no key column).
struct TPRT_DADOS {
    QString PRT_ENDERECONET;
    int PRT_PORTA = 0;
    QString PRT_CLIENTESDIVERSO;
    QString PRT_CHAVEVALIDACAO;
    QString PRT_BASE;
    QString PRT_LINKBOLETOSEFAZ;
    QString PRT_ENDERECODOWZENVO;
    QString PRT_OBRIGAATUALIZACAO;
    QString PRT_LINKMANUAL;
};

// Reads and writes that row. Every value is bound; the key is never traced.
class TParametrosBD {
public:
    explicit TParametrosBD(TConexao *db = nullptr) : m_db(db) {}
    // The row, or nothing when the table is empty.
    std::optional<TPRT_DADOS> Consultar() const;
    // Writes the columns the parameters window edits (address, port, key)
    // and what it shows back; the columns that come with the server tables
    // keep their stored values. Inserts the row when there is none.
    // With lido (the row as read), only the columns changed since are
    // written, and only while they still hold what was read: false, nothing
    // written, when another user changed one of them meanwhile.
    bool Gravar(const TPRT_DADOS &d, const TPRT_DADOS *lido = nullptr) const;

private:
    TConexao *m_db;
};

// What the parameters window typed, checked before it is saved. Empty: fine.
QString ValidaParametros(const QString &endereco, const QString &porta);
// The port as a number (1 to 65535); nothing when it is not one.
std::optional<int> PortaValida(const QString &texto);

namespace MsgParametros {
inline const QString EnderecoVazio = QStringLiteral("Obrigatório o preenchimento do campo: Endereço");
inline const QString EnderecoLongo = QStringLiteral("O endereço deve ter no máximo 80 caracteres.");
inline const QString PortaInvalida = QStringLiteral("Porta inválida: informe um número de 1 a 65535.");
inline const QString Gravado = QStringLiteral("Parâmetros gravados com sucesso.");
}
