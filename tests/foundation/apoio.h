#pragma once
// Pieces several foundation tests share.
#include "testdb.h"
#include "foundation/configbd.h"
#include "foundation/dmtemplateconexao.h"
#include "foundation/support/prompt.h"
#include "foundation/db/query.h"
#include "foundation/schema/reestrutura.h"
#include "foundation/ui/reestruturawindow.h"
#include <gtest/gtest.h>
#include <QApplication>
#include <QLayout>
#include <QPushButton>
#include <QTimer>
#include <memory>

namespace apoio {

// The statement's first column, as a number (counts, maxima).
inline int conta(TConexao &c, const QString &sql) {
    TQuery q(&c);
    q.SetText(sql);
    q.Open();
    return q.Field(0).toInt();
}

// A scripted prompt of its own for the object's life; the previous one comes back after.
struct PromptRoteiro {
    std::shared_ptr<ScriptedPrompt> p = std::make_shared<ScriptedPrompt>();
    std::shared_ptr<IPrompt> antigo = setPrompt(p);
    ~PromptRoteiro() { setPrompt(antigo); }
    int conta(const QString &kind) const {
        int n = 0;
        for (const auto &s : p->shown) n += s.kind == kind;
        return n;
    }
};

// The configuration that names the database of that connection.
inline void configuraPara(TConfigBD &cfg, TConexao &c) {
    cfg.FBancoDados = GetDescBancoDados(c.ServerType);
    cfg.FHost = c.Host();
    cfg.FCaminho = c.DatabasePath();
    cfg.FUser = c.UserName();
    cfg.FPassWord = c.Password();
}

// A module connected to the database, as the start-up leaves it.
struct ModuloConectado {
    TdmTemplateConexao m{QStringList{"vardomensal"}};
    explicit ModuloConectado(TConexao &origem) {
        origem.CloneTo(m.sdbConexao);
        m.sdbConexao.ReconnectTimeout = 0;
        m.sdbConexao.Open();
        m.FConectado = true;
    }
};

// The error-log table (the system never creates it); without LES_ERRO every insert fails.
inline void criaTabelaLog(TConexao &c, bool completa = true) {
    TQuery q(&c);
    const bool fb = c.ServerType == BD_FireBird;
    q.SetText(QString("CREATE TABLE LOGERROSISTEMA (LES_ID INTEGER NOT NULL PRIMARY KEY, LES_DATA TIMESTAMP, "
                      "LES_MAQUINA VARCHAR(100), USU_CODIGO INTEGER, MOD_CODIGO INTEGER, LES_MODULO VARCHAR(100), "
                      "LES_ERROINF %1%2)")
                  .arg(fb ? "BLOB SUB_TYPE TEXT" : "TEXT", completa ? ", LES_ERRO VARCHAR(250)" : ""));
    q.ExecSQL();
}

// Two tables: TABUM goes through, TABDOIS (a text column of negative size) fails.
inline void tabelasComFalha(TDicionarioClass &dic) {
    dic.SetNomeTabela("TABUM", "Um");
    dic.AdicionaCampos("TABUM", "UM_CODIGO", tc_Integer, 0, "", tc_Primary, 0, {}, true);
    dic.SetNomeTabela("TABDOIS", "Dois");
    dic.AdicionaCampos("TABDOIS", "DOIS_CODIGO", tc_Integer, 0, "", tc_Primary, 0, {}, true);
    dic.AdicionaCampos("TABDOIS", "DOIS_RUIM", TTypeCampo(tc_Char), -5, "", tc_Dados, 0, {}, false);
}

// A fresh database of the test's engine.
class BancoTest : public ::testing::TestWithParam<testdb::Engine> {
protected:
    void SetUp() override { db = std::make_unique<testdb::Fresh>(GetParam()); }
    TConexao &c() { return db->conn(); }
    int tipo() { return int(c().ServerType); }
    std::unique_ptr<testdb::Fresh> db;
};

// The installed restructure window (with its wait window) and a user who
// presses "&Prosseguir" in each one once its run has finished; vezes counts them.
struct JanelaReestrutura {
    int vezes = 0;
    QTimer usuario;
    JanelaReestrutura() {
        TfrmReestruturaBase::Instala();
        QObject::connect(&usuario, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *f = qobject_cast<TfrmReestruturaBase *>(w);
                if (!f || !f->isVisible() || f->property("visto").toBool()) continue;
                if (!f->Iniciado() || !f->btn_iniciar->isEnabled()) continue;
                f->setProperty("visto", true);
                ++vezes;
                f->bbProsseguir->click();
            }
        });
        usuario.start(5);
    }
    ~JanelaReestrutura() {
        TReestruturaBase::SetJanela({});
        TReestruturaBase::SetEspera({});
    }
};

// The visible widgets of a shown window that do not fit inside it (a strip cut
// off at its bottom or side), and the layout's own need when it exceeds the size.
inline QStringList cortados(QWidget &janela) {
    janela.show();
    QApplication::processEvents();
    QStringList r;
    if (janela.layout() && janela.layout()->minimumSize().height() > janela.height())
        r << QStringLiteral("layout %1 > %2").arg(janela.layout()->minimumSize().height()).arg(janela.height());
    for (QWidget *w : janela.findChildren<QWidget *>()) {
        if (!w->isVisible() || w->isWindow()) continue;
        // Children of scrolled views move inside their viewport by design.
        bool rolado = false;
        for (QWidget *p = w->parentWidget(); p && p != &janela; p = p->parentWidget())
            if (p->inherits("QAbstractScrollArea") || p->inherits("QTabBar")) rolado = true;
        if (rolado) continue;
        const QRect g(w->mapTo(&janela, QPoint(0, 0)), w->size());
        if (!janela.rect().contains(g))
            r << QStringLiteral("%1(%2) %3,%4 %5x%6")
                     .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
                     .arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
    }
    return r;
}

} // namespace apoio
