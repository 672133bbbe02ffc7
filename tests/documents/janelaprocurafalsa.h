#pragma once
#include "foundation/records/procurarbd.h"
#include <QStringList>
#include <QVariantMap>

// A search window that runs the prepared search and confirms the first row
// whose column holds the wanted value; it remembers what it was asked.
class TJanelaProcuraFalsa : public IJanelaProcura {
public:
    struct Pedido { QString tabela, condicao; QVariantMap params; };
    static inline QList<Pedido> pedidos;
    static inline QString coluna, valor;

    // Installs the fake for every search object (uninstall with nullptr).
    static void Instala() {
        pedidos.clear();
        TProcurarBD::SetFabricaJanela([] { return std::make_unique<TJanelaProcuraFalsa>(); });
    }
    static void Escolhe(const QString &c, const QString &v) {
        coluna = c;
        valor = v;
    }

    bool Executa(TProcurarBD &p) override {
        pedidos.append({p.Tabela, p.CondicaoFixa, p.ParamsFixos});
        if (!p.MontaSqlProcura()) return false;
        TResultadoProcura &r = p.QyProcura;
        for (int i = 0; r.GoTo(i); ++i)
            if (r.AsString(coluna).trimmed() == valor) return true;
        return false;
    }
};
