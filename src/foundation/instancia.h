#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLockFile;
class QLocalServer;

// One running program per program folder. The first instance holds a lock
// file in that folder and listens on a local socket; a later one on the same
// folder asks it to show its window and ends, saying why when the first one
// does not answer that its window came forward.
class TInstanciaUnica : public QObject {
    Q_OBJECT
public:
    // pasta: the folder guarded, where the lock file lives (empty: the
    // program folder); nome: the base name of the lock file and the socket.
    explicit TInstanciaUnica(QString pasta = QString(), QString nome = QStringLiteral("vardomensal"),
                             QObject *parent = nullptr);
    ~TInstanciaUnica() override;

    // True for the first instance (it then listens). A later instance sends
    // the request to show itself to the first one and gets false.
    bool Inicia();
    bool Primeira() const { return m_primeira; }
    // Inicia failed because the folder cannot be written (no other copy runs).
    bool SemGravacao() const { return m_semGravacao; }
    QString Pasta() const { return m_pasta; }
    // A later instance: the first one answered that its window came forward.
    bool Respondeu() const { return m_respondeu; }
    // A later instance: why it does not start, for the user; empty when the
    // first one's window came forward (that is the answer the user sees).
    QString MotivoRecusa() const;

    // The first instance: whether it has a window to bring forward (unset:
    // it has). Asked before MostrarSolicitado; the answer goes back to the
    // instance that asked.
    std::function<bool()> TemJanela;

signals:
    // The first instance was asked by another to come forward.
    void MostrarSolicitado();

private:
    QString NomeSocket() const;
    QString m_pasta, m_nome;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    bool m_primeira = false;
    bool m_semGravacao = false;
    bool m_respondeu = false;
};
