/*
 * Runs a procedure's steps one by one and turns their exceptions into stored state: the failed
 * step, the error number and, outside Quiet mode, the answer from HandleError. Answer 0 lets later
 * steps run; any other sets m_leaving, after which further steps are skipped and report false.
 * ignoreErrors() is the bare form, which keeps no record of the error.
 */
#include "core/Trap.h"

#include "core/modErrorHandler.h"
#include "core/modPairweave.h"
#include "platform/runtime/VbError.h"

#include <new>

namespace core {

namespace {
// Errors from the standard library arrive as the runtime's nearest numbers.
vb::VbError fromStd(const std::exception &e)
{
    if (dynamic_cast<const std::bad_alloc *>(&e))
        return vb::VbError(vb::err::OutOfMemory);
    return vb::VbError(vb::err::InvalidCall, QString::fromLocal8Bit(e.what()));
}
} // namespace

Trap::Trap(QString module, QString procedure, Mode mode)
    : m_module(std::move(module)), m_procedure(std::move(procedure)), m_mode(mode)
{
}

bool Trap::operator()(int step, const std::function<void()> &fn)
{
    if (m_leaving)
        return false;
    try {
        fn();
        return true;
    } catch (const vb::VbError &e) {
        failed(step, e);
    } catch (const std::exception &e) {
        failed(step, fromStd(e));
    }
    return false;
}

void Trap::failed(int step, const vb::VbError &e)
{
    m_failedStep = step;
    m_errorNumber = e.number();
    if (m_mode == Mode::Quiet)
        return;
    m_answer = HandleError(m_module, m_procedure, e, step, m_mode == Mode::Silent);
    if (m_answer == 3) {
        // Set before ExitProgram(), so that a step tried through this trap during or after that
        // call is skipped.
        m_leaving = true;
        ExitProgram();
    } else if (m_answer != 0) {
        m_leaving = true;
    }
}

bool ignoreErrors(const std::function<void()> &fn)
{
    try {
        fn();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace core
