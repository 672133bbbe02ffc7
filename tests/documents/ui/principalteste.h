#pragma once
#include "esquema.h"
#include "foundation/support/sessao.h"
#include "documents/ui/cadastroscodigowindow.h"
#include "foundation/records/procurarbd.h"
#include "foundation/support/globais.h"
#include "shell/ui/principalwindow.h"
#include "shell/ui/registrojanelas.h"
#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>

// The main window shown with the documents' windows registered, a user with
// every right and its own settings folder: windows open from its actions.
class PrincipalTeste : public esquema::BancoTeste {
protected:
    void SetUp() override {
        BancoTeste::SetUp();
        m_xdg = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_cfg.path().toUtf8());
        SetDicionarioPadrao(dic());
        esquema::exec(c(), "INSERT INTO USUARIOS (USU_CODIGO, USU_NOME, USU_LOGIN, USU_SENHA, USU_ATIVO, GUS_CODIGO, "
                           "USU_EMAIL) VALUES (0, 'A', 'A', 'x', 'S', 0, '')");
        SessaoPrograma().CodUsuario = 0;   // group 0: every right
        RegistroJanelas::Limpa();
        RegistraJanelasDocumentos();
        principal = std::make_unique<TfrmPrincipal>();
        principal->show();
        QApplication::setActiveWindow(principal.get());
    }
    void TearDown() override {
        TProcurarBD::SetFabricaJanela(nullptr);
        principal.reset();
        RegistroJanelas::Limpa();
        SetDicionarioPadrao(nullptr);
        qputenv("XDG_CONFIG_HOME", m_xdg);
        BancoTeste::TearDown();
    }

    // A main-window action by name (also the hidden menu items, as the cities').
    QAction *acao(const QString &nome) {
        QAction *a = principal->Acao(nome);
        return a ? a : principal->findChild<QAction *>(nome);
    }
    // The window a main-window action opened: the last one in the MDI area.
    template <class T> T *abreJanela(const QString &nome) {
        QAction *a = acao(nome);
        if (!a) return nullptr;
        a->trigger();
        QApplication::processEvents();
        const auto janelas = principal->Area()->subWindowList();
        return janelas.isEmpty() ? nullptr : qobject_cast<T *>(janelas.last()->widget());
    }

    // A key typed where the focus is, as the user presses it; what it starts runs.
    static void teclaNoFoco(Qt::Key k) {
        QTest::keyClick(QApplication::focusWidget(), k);
        QApplication::processEvents();
    }

    testdb::TempHome m_home;
    QTemporaryDir m_cfg;
    QByteArray m_xdg;
    std::unique_ptr<TfrmPrincipal> principal;
};
