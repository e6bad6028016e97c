#pragma once

#include <QString>
#include <functional>

namespace vb {
class VbError;
}

// The one error trap of a procedure. A trapped procedure runs as numbered
// steps; a step that throws goes to the error reporter, and its answer is
// followed: 0 goes on with the next step, 2 leaves, 3 ends the program and
// leaves. Once the procedure is leaving, later steps do not run.
//
//     core::Trap trap(QStringLiteral("clsDAO"), QStringLiteral("OpenDB"));
//     trap(1, [&] { db = workspace.OpenDatabase(path, ...); });
//     trap(2, [&] { ... });
//     if (trap.leaving()) return {};
//
// The quiet form reports nothing: a failing step is skipped and the next
// one runs (the shut-down routines, layout code and menu dispatchers).
namespace core {

class Trap {
public:
    enum class Mode { Report, Silent, Quiet };

    Trap(QString module, QString procedure, Mode mode = Mode::Report);
    static Trap quiet() { return Trap({}, {}, Mode::Quiet); }
    static Trap silent(QString module, QString procedure) { return Trap(std::move(module), std::move(procedure), Mode::Silent); }

    // Runs one step. Returns true when the step ran to its end.
    bool operator()(int step, const std::function<void()> &fn);

    // The procedure must leave (answer 2 or 3 was given).
    bool leaving() const { return m_leaving; }
    // The last answer the reporter gave (0 when nothing failed).
    int answer() const { return m_answer; }
    // Number of the last failed step, 0 when none failed.
    int failedStep() const { return m_failedStep; }
    // Number of the last error, 0 when none.
    int errorNumber() const { return m_errorNumber; }
    // Leave at once from here on (a procedure's own early exit).
    void leave() { m_leaving = true; }

private:
    void failed(int step, const vb::VbError &e);

    QString m_module;
    QString m_procedure;
    Mode m_mode;
    bool m_leaving = false;
    int m_answer = 0;
    int m_failedStep = 0;
    int m_errorNumber = 0;
};

// Runs fn and ignores any error it raises; true when it succeeded.
bool ignoreErrors(const std::function<void()> &fn);

} // namespace core
